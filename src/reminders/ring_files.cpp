/*
 * Places the scaled rings in a per-user folder under names that carry the process id, and removes
 * them again. Writing first prepares the folder, then fills a ".tmp" file and renames it over the
 * target, so the final name does not show a half-written ring. Deletion finds its files by prefix
 * and process id alone, so it needs no list of what was written.
 */
#include "reminders/ring_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "base/file_system.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;

std::string system_text(int error) { return std::system_category().message(error); }

bool names_a_folder(const char* text) {
  // An unset variable or a relative path counts as no folder.
  if (!text || text[0] != '/') return false;
  struct stat info {};
  return ::stat(text, &info) == 0 && S_ISDIR(info.st_mode);
}

// The leading dash keeps ids apart: "-12.wav" does not match the end of "tarn-Ring01-412.wav".
std::string own_suffix() { return "-" + std::to_string(static_cast<long>(::getpid())) + ".wav"; }

}  // namespace

std::string ring_temp_file_name(std::string_view ring, long process_id) {
  return "tarn-" + std::string(ring) + "-" + std::to_string(process_id) + ".wav";
}

fs::path ring_temp_folder_path() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (names_a_folder(runtime)) return fs::path(runtime);
  std::error_code error;
  fs::path base = fs::temp_directory_path(error);
  if (error) base = "/tmp";
  return base / ("vaskel-" + std::to_string(static_cast<unsigned long>(::geteuid())));
}

Result<fs::path> prepare_ring_temp_folder() {
  const fs::path folder = ring_temp_folder_path();
  // The runtime folder is used as found; the creation and the checks below concern only the
  // fallback.
  if (names_a_folder(std::getenv("XDG_RUNTIME_DIR"))) return folder;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return make_error("无法创建临时铃声目录 " + folder.string() + ": " + system_text(errno));
  }
  struct stat info {};
  // lstat does not follow a link, so a link to a folder fails the S_ISDIR test below. The check
  // matters because EEXIST was accepted above.
  if (::lstat(folder.c_str(), &info) != 0) {
    return make_error("无法读取临时铃声目录 " + folder.string() + ": " + system_text(errno));
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    return make_error("临时铃声目录 " + folder.string() + " 不是本用户的目录");
  }
  // Any group or other bit triggers the change: 0755 & 077 is 055, while 0700 gives 0 and is left
  // alone.
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return make_error("无法收紧临时铃声目录 " + folder.string() + ": " + system_text(errno));
  }
  return folder;
}

Result<fs::path> write_ring_temp_file(std::string_view ring, std::string_view bytes) {
  Result<fs::path> folder = prepare_ring_temp_folder();
  if (!folder) return std::move(folder).take_error();
  const fs::path target = *folder / ring_temp_file_name(ring, static_cast<long>(::getpid()));
  const std::string temporary = target.string() + ".tmp";
  FileSystem& files = file_system();
  // A leftover from a crash, or anything planted under the name, goes first: unlink removes a
  // link itself, and O_EXCL then refuses to open through whatever appears in its place.
  files.unlink(temporary.c_str());
  int fd;
  do {
    fd = files.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return make_error("创建临时文件失败: " + system_text(errno));
  if (const int error = write_all(files, fd, bytes); error != 0) {
    files.close(fd);
    files.unlink(temporary.c_str());
    return make_error("写入临时文件失败: " + system_text(error));
  }
  files.close(fd);
  if (files.rename(temporary.c_str(), target.c_str()) != 0) {
    // Saved first, because the unlink may overwrite errno.
    const int error = errno;
    files.unlink(temporary.c_str());
    return make_error("rename 失败: " + system_text(error));
  }
  return target;
}

void delete_own_ring_files() {
  // Only the path is worked out here, so a clean-up does not create the folder.
  const fs::path folder = ring_temp_folder_path();
  const std::string suffix = own_suffix();
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  // A failed increment turns the iterator into the end iterator, which ends the loop.
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    const std::string name = entries->path().filename().string();
    // The length test stops prefix and suffix from sharing a dash: for process 12, "tarn-12.wav"
    // has 11 characters but 5 + 7 are needed, so it stays.
    if (name.size() >= 5 + suffix.size() && name.starts_with("tarn-") && name.ends_with(suffix)) {
      ::unlink(entries->path().c_str());
    }
  }
}

}  // namespace vaskel
