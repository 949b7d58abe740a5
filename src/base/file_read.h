// The one reader of whole regular files. It opens without blocking and refuses anything that
// is not a regular file, so a named pipe or a device put in a file's place cannot freeze the
// caller; an optional limit keeps an oversized file out of memory. It reads through
// file_reads() (base/file_system.h). Any thread; no state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "base/result.h"

namespace vaskel {

inline constexpr std::uintmax_t kNoByteLimit = std::numeric_limits<std::uintmax_t>::max();

// The text of the refusal of a named pipe, a device or a socket.
inline constexpr const char* kNotARegularFileText = "不是普通文件";

// The whole content of the regular file at `path` (a link is followed). Errors: kNotFound
// when nothing is there; kTooLarge ("文件过大") past `max_bytes`, also for a file that grows
// past it while it is read; kIo for a folder, a file that is not a regular file
// (kNotARegularFileText) or a read the system refused (the system's text).
Result<std::string> read_regular_file(const std::filesystem::path& path, std::uintmax_t max_bytes = kNoByteLimit);
// The same; on a kTooLarge refusal `seen_size` holds the size found over the limit: the
// file's size, or the bytes read so far when it grew while it was read.
Result<std::string> read_regular_file(const std::filesystem::path& path, std::uintmax_t max_bytes,
                                      std::uintmax_t& seen_size);

}  // namespace vaskel
