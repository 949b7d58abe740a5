/*
 * Forwards file calls to POSIX through two replaceable objects, one for writes and one for
 * whole-file reads, each held in an atomic pointer where null selects a process-wide default. The
 * fault-injecting variant passes each of its six overridden calls through before(), which may
 * wait, then may set errno and make the call return -1. Its faults, held step, waiter count and
 * rename counts share one mutex and one condition variable. Folder creation uses the system calls
 * directly, not the replaceable objects.
 */
#include "base/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/mutex.h"

namespace vaskel {
namespace {

// A parent: made privately when missing, never changed when it exists.
int make_private_folder_missing_only(const std::filesystem::path& folder) {
  struct stat info {};
  // stat follows links, so a parent that is a link to a folder is accepted, while the lstat in
  // make_private_folder refuses a link as the final folder.
  if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  const std::filesystem::path parent = folder.parent_path();
  // The outermost missing folder is made first: for /a/b/c with only /a present, /a is accepted,
  // /a/b is made here, and make_private_folder then makes /a/b/c. The recursion ends at an empty
  // parent or at a root, which is its own parent.
  if (!parent.empty() && parent != folder) {
    if (const int error = make_private_folder_missing_only(parent); error != 0) return error;
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return ::chmod(folder.c_str(), 0700) == 0 ? 0 : errno;
}

}  // namespace

int PosixFileSystem::open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
ssize_t PosixFileSystem::write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}
int PosixFileSystem::fsync(int fd) { return ::fsync(fd); }
int PosixFileSystem::close(int fd) { return ::close(fd); }
int PosixFileSystem::rename(const char* from, const char* to) { return ::rename(from, to); }
int PosixFileSystem::unlink(const char* path) { return ::unlink(path); }
int PosixFileSystem::fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int make_private_folder(const std::filesystem::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) == 0) {
    if (!S_ISDIR(info.st_mode)) return ENOTDIR;
    // A folder of another user gives 0 with its mode untouched. The mask 07777 takes in the sticky
    // and set-id bits, so a mode of 01700 counts as different from 0700 and is reset.
    if (info.st_uid != ::geteuid() || (info.st_mode & 07777) == 0700) return 0;
    return ::chmod(folder.c_str(), 0700) == 0 ? 0 : errno;
  }
  if (errno != ENOENT) return errno;
  const std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder) {
    if (const int error = make_private_folder_missing_only(parent); error != 0) return error;
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  // The umask may have taken bits away from 0700 (a umask of 0277 leaves 0500).
  return ::chmod(folder.c_str(), 0700) == 0 ? 0 : errno;
}

bool FaultInjectingFileSystem::before(FileStep step) {
  MutexLock lock(mutex_);
  if (held_ == step) {
    ++waiting_;
    changed_.notify_all();
    lock.wait(changed_, [&]() VASKEL_REQUIRES(mutex_) { return held_ != step; });
    --waiting_;
  }
  // Faults are looked up after the wait, so a fault set while this call was held still applies to
  // it.
  auto fault = faults_.find(step);
  if (fault == faults_.end()) return false;
  // With skip 2, the first two calls lower it to 1 and 0 and go through; the third and later ones
  // fail until the fault is replaced or cleared.
  if (fault->second.skip > 0) {
    --fault->second.skip;
    return false;
  }
  errno = fault->second.error;
  return true;
}

int FaultInjectingFileSystem::open(const char* path, int flags, mode_t mode) {
  return before(FileStep::kOpen) ? -1 : PosixFileSystem::open(path, flags, mode);
}
ssize_t FaultInjectingFileSystem::write(int fd, const void* data, std::size_t size) {
  return before(FileStep::kWrite) ? -1 : PosixFileSystem::write(fd, data, size);
}
int FaultInjectingFileSystem::fsync(int fd) {
  return before(FileStep::kFsync) ? -1 : PosixFileSystem::fsync(fd);
}
int FaultInjectingFileSystem::close(int fd) {
  if (before(FileStep::kClose)) {
    // The real close may change errno, so the injected error is kept aside and put back for the
    // caller.
    const int error = errno;
    PosixFileSystem::close(fd);  // a failed close still releases the descriptor
    errno = error;
    return -1;
  }
  return PosixFileSystem::close(fd);
}
int FaultInjectingFileSystem::rename(const char* from, const char* to) {
  if (before(FileStep::kRename)) return -1;
  const int result = PosixFileSystem::rename(from, to);
  if (result == 0) {
    MutexLock lock(mutex_);
    // Only renames that succeeded are counted, under the normalized target, so a/./b and a/b share
    // one count.
    ++renames_[std::filesystem::path(to).lexically_normal().string()];
    changed_.notify_all();
  }
  return result;
}
int FaultInjectingFileSystem::unlink(const char* path) {
  return before(FileStep::kUnlink) ? -1 : PosixFileSystem::unlink(path);
}

void FaultInjectingFileSystem::fail(FileStep step, int error, int skip) {
  MutexLock lock(mutex_);
  // Replaces an earlier fault of the same step, along with what was left of its skip count.
  faults_[step] = Fault{error, skip};
}

void FaultInjectingFileSystem::clear_faults() {
  MutexLock lock(mutex_);
  faults_.clear();
}

void FaultInjectingFileSystem::hold(FileStep step) {
  MutexLock lock(mutex_);
  held_ = step;
}

void FaultInjectingFileSystem::release() {
  MutexLock lock(mutex_);
  held_.reset();
  changed_.notify_all();
}

bool FaultInjectingFileSystem::wait_until_held(std::chrono::milliseconds timeout) {
  MutexLock lock(mutex_);
  return lock.wait_for(changed_, timeout, [&]() VASKEL_REQUIRES(mutex_) { return waiting_ > 0; });
}

int FaultInjectingFileSystem::renames_onto(const std::filesystem::path& target) const {
  MutexLock lock(mutex_);
  auto found = renames_.find(target.lexically_normal().string());
  return found == renames_.end() ? 0 : found->second;
}

bool FaultInjectingFileSystem::wait_for_renames(const std::filesystem::path& target, int count,
                                                std::chrono::milliseconds timeout) {
  const std::string key = target.lexically_normal().string();
  MutexLock lock(mutex_);
  return lock.wait_for(changed_, timeout, [&]() VASKEL_REQUIRES(mutex_) {
    auto found = renames_.find(key);
    return found != renames_.end() && found->second >= count;
  });
}

namespace {

// Never destroyed: the saver may still write while the process runs its exit handlers.
FileSystem& posix_file_system() {
  static auto* instance = new PosixFileSystem();
  return *instance;
}

std::atomic<FileSystem*> installed{nullptr};

class PosixFileReads final : public FileReads {
 public:
  int open(const char* path, int flags) override { return ::open(path, flags); }
  int fstat(int fd, struct stat* info) override { return ::fstat(fd, info); }
  ssize_t read(int fd, void* data, std::size_t size) override { return ::read(fd, data, size); }
  int close(int fd) override { return ::close(fd); }
};

FileReads& posix_file_reads() {
  static auto* instance = new PosixFileReads();
  return *instance;
}

std::atomic<FileReads*> installed_reads{nullptr};

}  // namespace

FileReads& file_reads() {
  // The acquire load pairs with the release store in set_file_reads, so a thread that sees a new
  // pointer also sees the object as it was built before being installed.
  FileReads* current = installed_reads.load(std::memory_order_acquire);
  return current != nullptr ? *current : posix_file_reads();
}

void set_file_reads(FileReads* file_reads) {
  installed_reads.store(file_reads, std::memory_order_release);
}

FileSystem& file_system() {
  FileSystem* current = installed.load(std::memory_order_acquire);
  return current != nullptr ? *current : posix_file_system();
}

void set_file_system(FileSystem* file_system) {
  installed.store(file_system, std::memory_order_release);
}

int write_all(FileSystem& files, int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A write may take fewer bytes than asked: if 4 of 10 are written, the next call starts at
    // offset 4 with 6 left.
    const ssize_t written = files.write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A zero count leaves done unchanged, so going on could repeat the same write without end.
    if (written == 0) return ENOSPC;
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace vaskel
