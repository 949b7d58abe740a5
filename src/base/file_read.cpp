/*
 * Reads a whole regular file into a string through the current FileReads: open, fstat, read until
 * end of file, close. The size limit is tested twice, against the size from fstat before memory is
 * reserved and against the bytes gathered after each chunk. The short overload calls the long one
 * and drops the size it reports.
 */
#include "base/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/diagnostics.h"
#include "base/file_system.h"

namespace vaskel {
namespace {

// Closes the descriptor on every way out of the reader.
class FileDescriptor {
 public:
  FileDescriptor(FileReads& reads, int fd) : reads_(reads), fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) reads_.close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  FileReads& reads_;
  int fd_;
};

}  // namespace

Result<std::string> read_regular_file(const std::filesystem::path& path, std::uintmax_t max_bytes) {
  std::uintmax_t ignored = 0;
  return read_regular_file(path, max_bytes, ignored);
}

Result<std::string> read_regular_file(const std::filesystem::path& path, std::uintmax_t max_bytes,
                                      std::uintmax_t& seen_size) {
  const auto system_error = [](int error) {
    return make_error(error == ENOENT ? ErrorCode::kNotFound : ErrorCode::kIo, os_error_text(error));
  };
  const auto too_large = [] { return make_error(ErrorCode::kTooLarge, "文件过大"); };
  FileReads& reads = file_reads();
  // O_NONBLOCK: opening a named pipe must not wait for a writer; it is refused below.
  int opened = -1;
  do {
    opened = reads.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) return system_error(errno);
  const FileDescriptor fd(reads, opened);
  struct stat info {};
  // errno is turned into the result before the destructor of fd runs close, so closing cannot
  // change the reported error.
  if (reads.fstat(fd.get(), &info) != 0) return system_error(errno);
  if (S_ISDIR(info.st_mode)) return system_error(EISDIR);
  if (!S_ISREG(info.st_mode)) return make_error(ErrorCode::kIo, kNotARegularFileText);
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  if (size > max_bytes) {
    seen_size = size;
    return too_large();
  }
  std::string bytes;
  // The size only saves reallocations: the loop reads to end of file, so content beyond the
  // reported size is still gathered, up to the limit.
  bytes.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  for (;;) {
    const ssize_t count = reads.read(fd.get(), buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    if (count == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
    // The file may have grown since fstat.
    if (bytes.size() > max_bytes) {
      // With max_bytes 100, a file of 80 bytes at fstat that then yields 130 in one read gives
      // seen_size 130.
      seen_size = bytes.size();
      return too_large();
    }
  }
  return bytes;
}

}  // namespace vaskel
