/*
 * Replaces a file in one step, so that a reader finds either the old content or the new. The bytes
 * go to a neighbouring temporary file and are flushed, the rename swaps it in, and the folder is
 * flushed last; each step relies on the one before. The JSON variant only serializes and then
 * takes the same path.
 */
#include "base/atomic_writer.h"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "base/diagnostics.h"
#include "base/file_system.h"

namespace vaskel {
namespace {

Error failure(const char* what, int error) {
  return make_error(ErrorCode::kIo, std::string(what) + os_error_text(error));
}

int open_retrying(FileSystem& files, const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = files.open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int fsync_retrying(FileSystem& files, int fd) {
  int result;
  do {
    result = files.fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Makes the rename itself durable. File systems that cannot sync a folder say EINVAL.
int sync_folder(FileSystem& files, const std::filesystem::path& folder) {
  const int fd = open_retrying(files, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return errno;
  int error = 0;
  if (fsync_retrying(files, fd) != 0 && errno != EINVAL) error = errno;
  // The error number is already stored, because close may change errno.
  files.close(fd);
  return error;
}

}  // namespace

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes, FileAccess access) {
  FileSystem& files = file_system();
  const std::string temporary = target.string() + ".tmp";
  const bool private_file = access == FileAccess::kPrivate;
  // O_NOFOLLOW: a link planted at the temporary name must not redirect the write.
  const int fd = open_retrying(files, temporary.c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                               private_file ? 0600 : 0666);
  if (fd < 0) return failure("创建临时文件失败: ", errno);

  // `error` is passed by value, so errno is read before close and unlink can overwrite it.
  auto discard = [&](const char* what, int error) {
    files.close(fd);
    files.unlink(temporary.c_str());
    return failure(what, error);
  };
  // Also narrows a temporary file that an older copy left with a wider mode.
  if (private_file && files.fchmod(fd, 0600) != 0) return discard("创建临时文件失败: ", errno);
  if (const int error = write_all(files, fd, bytes); error != 0) {
    return discard("写入临时文件失败: ", error);
  }
  // Must come before the rename; otherwise a power cut could leave the target name on content that
  // had not reached the disk.
  if (fsync_retrying(files, fd) != 0) return discard("fsync 失败: ", errno);
  // An interrupted close counts as done: the data is already flushed, and on Linux the descriptor
  // is released even then, so a retry could close another thread's file.
  if (files.close(fd) != 0 && errno != EINTR) {
    const int error = errno;
    files.unlink(temporary.c_str());
    return failure("写入临时文件失败: ", error);
  }
  if (files.rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    files.unlink(temporary.c_str());
    return failure("rename 失败: ", error);
  }
  std::filesystem::path folder = target.parent_path();
  // A bare file name has an empty parent, which cannot be opened; "." stands for the current
  // folder.
  if (folder.empty()) folder = ".";
  // Nothing to unlink here, as the rename has used up the temporary name.
  if (const int error = sync_folder(files, folder); error != 0) {
    return failure("目录 fsync 失败（新文件已替换旧文件）: ", error);
  }
  return {};
}

Status write_json_atomic(const std::filesystem::path& target, const Json& value, FileAccess access) {
  return write_file_atomic(target, dump_compact(value), access);
}

}  // namespace vaskel
