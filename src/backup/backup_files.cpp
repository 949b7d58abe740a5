#include "backup/backup_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/atomic_writer.h"
#include "store/time_text.h"

namespace vaskel {

std::optional<std::string> read_regular_file(const std::filesystem::path& path, int& error) {
  // O_NONBLOCK: a named pipe in place of the file must not block the reader; it is refused
  // below like any other file that is not regular.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = errno;
    ::close(fd);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      error = errno;
      ::close(fd);
      return std::nullopt;
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return bytes;
}

std::optional<std::int64_t> last_backup_ms(const Json& settings) {
  const std::optional<std::string_view> text = text_member(settings, "lastBackupAt");
  if (!text) return std::nullopt;
  return parse_time_ms(*text);
}

bool is_plans_document(std::string_view bytes) {
  const Result<Json> document = parse_json(bytes);
  if (!document) return false;
  if (document->is_array()) return true;
  const Json* plans = find_key(*document, "plans");
  return plans != nullptr && plans->is_array();
}

std::size_t backup_plan_count(const std::filesystem::path& path) {
  int error = 0;
  const std::optional<std::string> bytes = read_regular_file(path, error);
  if (!bytes) return 0;
  const Result<Json> document = parse_json(*bytes);
  if (!document) return 0;
  const Json* plans = find_key(*document, "plans");
  return plans != nullptr && plans->is_array() ? plans->size() : 0;
}

Status write_file_synced(const std::filesystem::path& path, std::string_view bytes) {
  return write_file_atomic(path, bytes);
}

}  // namespace vaskel
