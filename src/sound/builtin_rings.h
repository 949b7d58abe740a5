// The two rings built into the program (the files pages/sounds/Ring01.wav and Ring02.wav):
// 16-bit PCM WAV, 2 channels, 22,050 samples per second. Read-only, alive for the process.
#pragma once

#include <string_view>

namespace vaskel {

std::string_view builtin_ring01();  // 308,744 bytes
std::string_view builtin_ring02();  // 273,464 bytes

}  // namespace vaskel
