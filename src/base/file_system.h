// The file-system seams, in the manner of LevelDB's Env: every step of a durable write goes
// through the current FileSystem so that tests can fail or hold a chosen step, and every read
// of a whole file through the current FileReads (base/file_read.h), so that a harness can keep
// the files in memory. Calls follow POSIX: -1 (or a short count) with errno set on failure.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <string_view>
#include <filesystem>
#include <map>
#include <optional>
#include <mutex>
#include <string>

#include "base/mutex.h"

namespace vaskel {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int open(const char* path, int flags, mode_t mode) = 0;
  virtual ssize_t write(int fd, const void* data, std::size_t size) = 0;
  virtual int fsync(int fd) = 0;
  virtual int close(int fd) = 0;
  virtual int rename(const char* from, const char* to) = 0;
  virtual int unlink(const char* path) = 0;
  virtual int fchmod(int fd, mode_t mode) = 0;
};

// The reads of the one reader of whole files. Apart from FileSystem, so that the faults a
// test injects into writes leave the reads alone.
class FileReads {
 public:
  virtual ~FileReads() = default;
  virtual int open(const char* path, int flags) = 0;
  virtual int fstat(int fd, struct stat* info) = 0;
  virtual ssize_t read(int fd, void* data, std::size_t size) = 0;
  virtual int close(int fd) = 0;
};

// Plain system calls (EINTR is retried by the callers).
class PosixFileSystem : public FileSystem {
 public:
  int open(const char* path, int flags, mode_t mode) override;
  ssize_t write(int fd, const void* data, std::size_t size) override;
  int fsync(int fd) override;
  int close(int fd) override;
  int rename(const char* from, const char* to) override;
  int unlink(const char* path) override;
  int fchmod(int fd, mode_t mode) override;
};

enum class FileStep { kOpen, kWrite, kFsync, kClose, kRename, kUnlink };

// The POSIX file system with faults on demand, for tests of every failure path (they run as
// root, where permissions block nothing): fail a chosen step, or hold it as a slow disk would.
// Thread-safe.
class FaultInjectingFileSystem : public PosixFileSystem {
 public:
  int open(const char* path, int flags, mode_t mode) override;
  ssize_t write(int fd, const void* data, std::size_t size) override;
  int fsync(int fd) override;
  int close(int fd) override;
  int rename(const char* from, const char* to) override;
  int unlink(const char* path) override;

  // Calls of `step` after the first `skip` ones fail with `error`, until clear_faults().
  void fail(FileStep step, int error, int skip = 0);
  void clear_faults();
  // Calls of `step` wait until release(); wait_until_held reports one waiting.
  void hold(FileStep step);
  void release();
  bool wait_until_held(std::chrono::milliseconds timeout);

  // Successful renames onto `target` so far, and a wait for a given count.
  int renames_onto(const std::filesystem::path& target) const;
  bool wait_for_renames(const std::filesystem::path& target, int count,
                        std::chrono::milliseconds timeout);

 private:
  // True when this call of `step` must fail; sets errno. Waits first while the step is held.
  bool before(FileStep step);

  struct Fault {
    int error = 0;
    int skip = 0;
  };
  mutable Mutex mutex_;
  std::condition_variable changed_;
  std::map<FileStep, Fault> faults_ VASKEL_GUARDED_BY(mutex_);
  std::optional<FileStep> held_ VASKEL_GUARDED_BY(mutex_);
  int waiting_ VASKEL_GUARDED_BY(mutex_) = 0;
  std::map<std::string, int> renames_ VASKEL_GUARDED_BY(mutex_);
};

// The current file system: the POSIX one unless a test installed another. Thread-safe; an
// installed file system must outlive every write that may use it.
FileSystem& file_system();
void set_file_system(FileSystem* file_system);  // nullptr restores the POSIX one

// The current reads: plain system calls unless a test installed others. As file_system().
FileReads& file_reads();
void set_file_reads(FileReads* file_reads);  // nullptr restores the system's

// Makes `folder` and each missing parent with mode 0700 whatever the umask, and narrows
// `folder` itself to 0700 when it exists already as a real folder of this user (older copies
// made it 0755). Parents that exist are left as they are: they are not ours. 0 or the errno.
int make_private_folder(const std::filesystem::path& folder);

// Writes every byte through `files`; 0 or the errno of the failure (ENOSPC for a write that
// makes no progress). Interrupted writes are retried.
int write_all(FileSystem& files, int fd, std::string_view bytes);

class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& file_system) { set_file_system(&file_system); }
  ~ScopedFileSystem() { set_file_system(nullptr); }
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;
};

}  // namespace vaskel
