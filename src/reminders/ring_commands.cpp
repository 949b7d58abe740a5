/*
 * Carries out the ring requests of the pages and keeps the custom ring, a single WAV file in the
 * data folder. A play request is narrowed to a known ring name; that ring's bytes are loaded,
 * scaled, written to a temporary file and handed to the process's player. Import replaces the
 * custom file after checking it, and playback reads and checks it afresh each time.
 */
#include "reminders/ring_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iostream>
#include <system_error>

#include "base/atomic_writer.h"
#include "base/file_read.h"
#include "base/utf8.h"
#include "reminders/ring_files.h"
#include "reminders/ring_wave.h"
#include "sound/builtin_rings.h"
#include "sound/gstreamer_ring_player.h"
#include "store/data_folder.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;

// Null selects the desktop player, which is built on first use.
std::atomic<RingPlayer*> installed_player{nullptr};

std::string system_text(int error) { return std::system_category().message(error); }

Json failure(std::string text) { return Json{{"ok", false}, {"error", std::move(text)}}; }

}  // namespace

RingPlayer& ring_player() {
  // A single load serves both the test and the use, so a change in between cannot yield a null
  // reference.
  if (RingPlayer* player = installed_player.load()) return *player;
  // Lives until the process ends; its destructor silences a ring still playing then.
  static GstreamerRingPlayer desktop_player;
  return desktop_player;
}

void set_ring_player(RingPlayer* player) { installed_player.store(player); }

fs::path custom_ring_path() { return data_dir() / "custom-sound.wav"; }

// Returns views of literals, so the result outlives the request text. It also means that the
// requested text itself never becomes part of a temporary file name.
std::string_view ring_name_for(std::string_view requested) {
  if (requested == "Ring02") return "Ring02";
  if (requested == "custom") return "custom";
  return "Ring01";
}

std::string ring_bytes(std::string_view name) {
  if (name == "Ring02") return std::string(builtin_ring02());
  if (name == "custom") {
    // A custom file larger than any import could have made is not read into memory.
    Result<std::string> custom = read_regular_file(custom_ring_path(), kCustomRingMaxBytes);
    // Checked again at play time because the file may have changed since its import; a failure
    // falls through to Ring01.
    if (custom && is_pcm16_wav(*custom)) return std::move(*custom);
  }
  return std::string(builtin_ring01());
}

Json play_sound(std::string_view file, double volume) { return play_sound(file, volume, std::cerr); }

Json play_sound(std::string_view file, double volume, std::ostream& diagnostics) {
  const std::string_view name = ring_name_for(file);
  const std::string bytes = ring_with_volume(ring_bytes(name), volume);
  Result<fs::path> written = write_ring_temp_file(name, bytes);
  if (!written) {
    diagnostics << "play_sound: 写临时铃声文件失败: " << written.error() << '\n';
    return nullptr;
  }
  ring_player().play_file(*written);
  return nullptr;
}

Json stop_sound() {
  ring_player().stop();
  return nullptr;
}

Json import_custom_sound(const std::optional<fs::path>& chosen) {
  if (!chosen) return Json{{"ok", false}, {"canceled", true}};
  // The reader checks the size before it reads, so a huge file is refused unread.
  Result<std::string> bytes = read_regular_file(*chosen, kCustomRingMaxBytes);
  if (!bytes) {
    if (bytes.error_code() == ErrorCode::kTooLarge) return failure("文件超过 5MB，请换一个较短的 WAV");
    return failure("读取失败：" + bytes.error());
  }
  if (!is_pcm16_wav(*bytes)) return failure("仅支持 16-bit PCM 的 .wav 文件（mp3 等格式请先转换）");
  (void)prepare_data_folder();
  // A failed folder preparation is not reported by itself; the outcome of this write decides the
  // answer.
  if (Status saved = write_file_atomic(custom_ring_path(), *bytes); !saved) {
    return failure("保存失败：" + saved.error());
  }
  return Json{{"ok", true}, {"name", lossy_utf8(chosen->filename().string())}, {"size", bytes->size()}};
}

Json clear_custom_sound() {
  const fs::path path = custom_ring_path();
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return failure(system_text(errno));
  }
  return Json{{"ok", true}};
}

Json custom_sound_info() {
  std::error_code error;
  const fs::path path = custom_ring_path();
  if (fs::is_regular_file(path, error)) {
    const std::uintmax_t size = fs::file_size(path, error);
    // A file that vanishes between the two calls sets the error and is reported as absent.
    if (!error) return Json{{"exists", true}, {"size", size}};
  }
  return Json{{"exists", false}, {"size", 0}};
}

void stop_ring_and_delete_own_files() {
  // The player is told to stop before the file it may be playing is deleted.
  ring_player().stop();
  delete_own_ring_files();
}

}  // namespace vaskel
