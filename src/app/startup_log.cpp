/*
 * Composes the message for a failed start and stores it in the first folder that can be prepared.
 * The caller builds the text first and passes it to the writer, so the same bytes can also be
 * printed. Failures come back as an empty result.
 */
#include "app/startup_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/file_system.h"
#include "reminders/ring_files.h"
#include "store/data_folder.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;

bool write_whole_file(const fs::path& path, std::string_view bytes) {
  int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return false;
  bool ok = true;
  // A write may take only part of the bytes: if 60 of 100 are taken, the next round starts at the
  // remaining 40. A result of zero counts as failure, since retrying might never end.
  while (!bytes.empty()) {
    ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ok = false;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // Some file systems report a failed write only on close, so its result counts too.
  if (::close(descriptor) != 0) ok = false;
  return ok;
}

// The data folder, created with its parents; else this user's private temporary folder.
std::optional<fs::path> log_folder() {
  const fs::path data = data_dir();
  if (make_private_folder(data) == 0) return data;
  // The temporary folder of the ring files: this user's own, never a shared /tmp name.
  Result<fs::path> private_temp = prepare_ring_temp_folder();
  if (private_temp) return *private_temp;
  return std::nullopt;
}

}  // namespace

std::string startup_failure_message(std::string_view shell_name, std::string_view build_error) {
  std::string message = "[Vaskel] 启动失败：无法构建";
  message += shell_name;
  message += " 应用：";
  message += build_error;
  message += "\n";
  return message;
}

std::optional<fs::path> write_startup_error_log(std::string_view message) {
  std::optional<fs::path> folder = log_folder();
  if (!folder) return std::nullopt;
  fs::path path = *folder / kStartupErrorLogName;
  // The fallback folder is chosen only when the data folder cannot be prepared; a failed write is
  // not retried elsewhere.
  if (!write_whole_file(path, message)) return std::nullopt;
  return path;
}

}  // namespace vaskel
