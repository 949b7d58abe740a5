#include "store/data_folder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "base/file_system.h"
#include "base/mutex.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> writes_paused{false};

// Serialises the folder move between threads. Never destroyed.
Mutex& move_mutex() {
  static auto* mutex = new Mutex();
  return *mutex;
}

std::optional<fs::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  fs::path path(value);
  // Relative values are invalid for XDG variables and are ignored.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

// A folder of our own that no other user can have prepared: a real directory (not a link),
// owned by us, with no access for group or others. Only a folder of our own making is
// tightened when someone loosened it.
enum class Loose { kRefuse, kTighten };
bool is_private_folder(const fs::path& folder, Loose loose) {
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  if ((info.st_mode & 077) == 0) return true;
  return loose == Loose::kTighten && chmod(folder.c_str(), 0700) == 0;
}

// The base when the system names no user data folder: $XDG_RUNTIME_DIR (private by
// definition, checked anyway), else "vaskel-<uid>" in the temporary folder, else a fresh
// private folder made once for the life of the process.
fs::path private_fallback_base() {
  if (auto runtime = absolute_env("XDG_RUNTIME_DIR");
      runtime && is_private_folder(*runtime, Loose::kRefuse)) {
    return *runtime;
  }
  std::error_code error;
  fs::path temporary = fs::temp_directory_path(error);
  if (error) temporary = "/tmp";
  const fs::path own = temporary / ("vaskel-" + std::to_string(geteuid()));
  mkdir(own.c_str(), 0700);
  if (is_private_folder(own, Loose::kTighten)) return own;

  // Our name was taken: a fresh folder, kept for the life of the process. Never destroyed.
  static Mutex* made_mutex = new Mutex();
  static fs::path* made = nullptr;  // guarded by made_mutex
  MutexLock lock(*made_mutex);
  if (made == nullptr) {
    std::string pattern = (temporary / "vaskel-XXXXXX").string();
    // Without a private folder there is nowhere safe to write: a path that cannot be created
    // makes every write fail with a clear error instead of landing in a folder of another.
    if (mkdtemp(pattern.data()) == nullptr) return "/proc/self/vaskel-no-private-folder";
    made = new fs::path(pattern);
  }
  return *made;
}

fs::path base_folder() {
  if (auto data_home = absolute_env("XDG_DATA_HOME")) return *data_home;
  if (auto home = absolute_env("HOME")) return *home / ".local" / "share";
  return private_fallback_base();
}

bool path_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

}  // namespace

fs::path data_dir() {
  const fs::path base = base_folder();
  const fs::path legacy = base / "Tarnwick";
  const fs::path current = base / "Vaskel";
  if (!path_exists(legacy / "data")) return current / "data";

  MutexLock lock(move_mutex());
  if (!path_exists(legacy / "data") || path_exists(current / "data")) return current / "data";
  std::error_code error;
  fs::rename(legacy, current, error);
  if (!error) return current / "data";
  (void)make_private_folder(current);
  fs::rename(legacy / "data", current / "data", error);
  if (!error) return current / "data";
  return legacy / "data";
}

bool prepare_data_folder() {
  const fs::path data = data_dir();
  if (make_private_folder(data) != 0) return false;
  (void)make_private_folder(data.parent_path());
  (void)make_private_folder(data / "backups");
  return true;
}

fs::path backups_dir() { return data_dir() / "backups"; }
fs::path plans_path() { return data_dir() / "plans.json"; }
fs::path archive_path() { return data_dir() / "plans-archive.json"; }
fs::path settings_path() { return data_dir() / "settings.json"; }
fs::path tombstones_path() { return data_dir() / "tombstones.json"; }

bool write_paused() { return writes_paused.load(); }
void set_write_paused() { writes_paused.store(true); }
void clear_write_paused() { writes_paused.store(false); }
void clear_write_paused_for_testing() { writes_paused.store(false); }

}  // namespace vaskel
