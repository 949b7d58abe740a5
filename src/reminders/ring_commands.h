// The five ring commands: "play_sound", "stop_sound", "pick_custom_sound",
// "clear_custom_sound" and "custom_sound_info", plus the tray quit's clean-up of the ring.
// All run on the UI thread; playback itself runs in the background on the process's
// RingPlayer, so "play_sound" returns as soon as the ring has started.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "sound/ring_player.h"

namespace vaskel {

// The largest custom ring accepted: 5 MiB.
inline constexpr std::uintmax_t kCustomRingMaxBytes = 5242880;

// The process's ring player: GStreamer on the desktop, unless a test installed another (the
// installed player must outlive its use).
RingPlayer& ring_player();
void set_ring_player(RingPlayer* player);  // nullptr restores the GStreamer player

class ScopedRingPlayer {
 public:
  explicit ScopedRingPlayer(RingPlayer& player) { set_ring_player(&player); }
  ~ScopedRingPlayer() { set_ring_player(nullptr); }
  ScopedRingPlayer(const ScopedRingPlayer&) = delete;
  ScopedRingPlayer& operator=(const ScopedRingPlayer&) = delete;
};

// data_dir()/custom-sound.wav.
std::filesystem::path custom_ring_path();

// The ring a play request names: "Ring02" and "custom" as given, "Ring01" for anything else.
std::string_view ring_name_for(std::string_view requested);

// The bytes of a ring by its name: the built-in rings, or the custom file when it can be read
// and is 16-bit PCM; Ring01 in every other case.
std::string ring_bytes(std::string_view name);

// "play_sound": writes the ring, scaled to `volume`, to its temporary file and starts it.
// A file that cannot be written plays nothing and prints
// "play_sound: 写临时铃声文件失败: {0}" on `diagnostics`. Answers null.
Json play_sound(std::string_view file, double volume);
Json play_sound(std::string_view file, double volume, std::ostream& diagnostics);

// "stop_sound": stops the ring. Answers null.
Json stop_sound();

// The part of "pick_custom_sound" after the file dialog: `chosen` is the picked file, none
// when the user cancelled. The size is checked before the file is read, so a huge file is
// refused without being loaded. Answers {ok, name, size}, {ok: false, canceled: true} or
// {ok: false, error}.
Json import_custom_sound(const std::optional<std::filesystem::path>& chosen);

// The file dialog of "pick_custom_sound".
inline constexpr std::string_view kCustomRingDialogTitle = "选择提醒铃声（WAV）";
inline constexpr std::string_view kCustomRingFilterName = "WAV 音频";
inline constexpr std::string_view kCustomRingFilterExtension = "wav";

// "clear_custom_sound": {ok: true} when the file is gone (also when it never existed), else
// {ok: false, error}.
Json clear_custom_sound();

// "custom_sound_info": {exists: true, size} for a regular file, else {exists: false, size: 0}.
Json custom_sound_info();

// The tray quit's part: stops the ring and deletes this process's temporary ring files.
void stop_ring_and_delete_own_files();

}  // namespace vaskel
