// Files kept in memory behind both file-system seams (the durable writes and the reads of
// whole files), so that a harness's runs make no system call for its data files. Folders are
// the ones named with add_folder; everything else is a file, created by an open with O_CREAT
// or by put(). Paths are compared as written. A file can stand for a named pipe or report a size it does not hold, for the
// reader's refusals. One thread.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "base/file_system.h"

namespace vaskel::fuzzing {

class MemoryFiles final : public FileSystem, public FileReads {
 public:
  struct File {
    std::string bytes;
    mode_t type = S_IFREG;  // S_IFREG or S_IFIFO
    off_t reported_size = -1;  // when >= 0, what fstat says instead of the true size
  };

  void add_folder(const std::filesystem::path& folder) { folders_.insert(key(folder)); }
  void put(const std::filesystem::path& path, File file) {
    files_[key(path)] = std::make_shared<File>(std::move(file));
  }
  // The file at `path`, or null.
  const File* find(const std::filesystem::path& path) const {
    auto found = files_.find(key(path));
    return found == files_.end() ? nullptr : found->second.get();
  }
  bool any_name_ending(std::string_view suffix) const {
    return std::any_of(files_.begin(), files_.end(), [&](const auto& entry) {
      return entry.first.size() >= suffix.size() &&
             entry.first.compare(entry.first.size() - suffix.size(), suffix.size(), suffix) == 0;
    });
  }
  void clear_files() {
    files_.clear();
    open_.clear();
  }

  int open(const char* path, int flags, mode_t) override {
    const std::string name = key(path);
    if (folders_.count(name) != 0) return remember({nullptr, 0});
    if ((flags & O_DIRECTORY) != 0) return fail(ENOTDIR);
    auto found = files_.find(name);
    if (found == files_.end()) {
      if ((flags & O_CREAT) == 0) return fail(ENOENT);
      found = files_.emplace(name, std::make_shared<File>()).first;
    } else if ((flags & O_TRUNC) != 0) {
      found->second->bytes.clear();
    }
    return remember({found->second, 0});
  }
  int open(const char* path, int flags) override { return open(path, flags, 0); }
  ssize_t write(int fd, const void* data, std::size_t size) override {
    Open* opened = lookup(fd);
    if (opened == nullptr || !opened->file) return fail(EBADF);
    opened->file->bytes.append(static_cast<const char*>(data), size);
    return static_cast<ssize_t>(size);
  }
  ssize_t read(int fd, void* data, std::size_t size) override {
    Open* opened = lookup(fd);
    if (opened == nullptr) return fail(EBADF);
    if (!opened->file) return fail(EISDIR);
    const std::string& bytes = opened->file->bytes;
    const std::size_t count = std::min(size, bytes.size() - std::min(bytes.size(), opened->offset));
    std::memcpy(data, bytes.data() + opened->offset, count);
    opened->offset += count;
    return static_cast<ssize_t>(count);
  }
  int fstat(int fd, struct stat* info) override {
    Open* opened = lookup(fd);
    if (opened == nullptr) return fail(EBADF);
    *info = {};
    if (!opened->file) {
      info->st_mode = S_IFDIR | 0700;
      return 0;
    }
    info->st_mode = opened->file->type | 0600;
    info->st_size = opened->file->reported_size >= 0 ? opened->file->reported_size
                                                     : static_cast<off_t>(opened->file->bytes.size());
    return 0;
  }
  int fsync(int fd) override { return lookup(fd) != nullptr ? 0 : fail(EBADF); }
  int fchmod(int fd, mode_t) override { return lookup(fd) != nullptr ? 0 : fail(EBADF); }
  int close(int fd) override { return open_.erase(fd) != 0 ? 0 : fail(EBADF); }
  int rename(const char* from, const char* to) override {
    auto found = files_.find(key(from));
    if (found == files_.end()) return fail(ENOENT);
    std::shared_ptr<File> file = found->second;
    files_.erase(found);
    files_[key(to)] = std::move(file);
    return 0;
  }
  int unlink(const char* path) override { return files_.erase(key(path)) != 0 ? 0 : fail(ENOENT); }

 private:
  struct Open {
    std::shared_ptr<File> file;  // null: a folder
    std::size_t offset = 0;
  };

  // The program builds every path of the data folder the same way, so the text is the key
  // (a normal form would cost most of a run).
  static std::string key(const std::filesystem::path& path) {
    std::string text = path.string();
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
  }
  static int fail(int error) {
    errno = error;
    return -1;
  }
  int remember(Open opened) {
    const int fd = next_fd_++;
    open_.emplace(fd, std::move(opened));
    return fd;
  }
  Open* lookup(int fd) {
    auto found = open_.find(fd);
    return found == open_.end() ? nullptr : &found->second;
  }

  std::set<std::string> folders_;
  std::map<std::string, std::shared_ptr<File>> files_;
  std::map<int, Open> open_;
  int next_fd_ = 1 << 20;
};

}  // namespace vaskel::fuzzing
