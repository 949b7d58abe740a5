/*
 * Keeps an exclusive flock on a data folder by leaving the lock file's descriptor open and
 * recording it in a process-wide map. One mutex covers the whole attempt, from the lookup to the
 * new entry, so two threads cannot both try the same folder. A failed attempt leaves the map
 * unchanged.
 */
#include "app/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "base/diagnostics.h"
#include "base/file_system.h"
#include "base/mutex.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;

Mutex& held_mutex() {
  static auto* mutex = new Mutex();
  return *mutex;
}

// The folders this process holds, with their descriptors; never closed, never destroyed.
std::map<std::string, int>& held_locks() {
  static auto* held = new std::map<std::string, int>();
  return *held;
}

Error lock_error(const fs::path& folder, int error) {
  return make_error("无法锁定数据目录 " + folder.string() + "：" + os_error_text(error));
}

}  // namespace

Status take_instance_lock(const fs::path& data_folder) {
  MutexLock lock(held_mutex());
  // flock belongs to the open file, not to the process: a second open here would meet our own lock
  // and report it as another process's.
  if (held_locks().contains(data_folder.string())) return {};
  if (const int error = make_private_folder(data_folder); error != 0) return lock_error(data_folder, error);
  const fs::path path = data_folder / kInstanceLockName;
  int fd;
  do {
    // O_CLOEXEC keeps an exec'd child from holding the lock after this process ends.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return lock_error(data_folder, errno);
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // Saved first, because close may change errno.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return make_error("另一个 Vaskel 正在使用数据目录 " + data_folder.string());
    return lock_error(data_folder, error);
  }
  held_locks().emplace(data_folder.string(), fd);
  return {};
}

std::string instance_lock_failure_message(std::string_view error) {
  return "[Vaskel] 启动失败：" + std::string(error) + "\n";
}

}  // namespace vaskel
