#include "base/file_read.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// What a read came to: the bytes, or the kind and text of its error.
struct Outcome {
  std::optional<std::string> bytes;
  ErrorCode code = ErrorCode::kFailed;
  std::string text;
};

Outcome read(const fs::path& path, std::uintmax_t limit = kNoByteLimit) {
  Result<std::string> result = read_regular_file(path, limit);
  if (result) return {*result};
  return {std::nullopt, result.error_code(), result.error()};
}

TEST(ReadRegularFile, RefusesFoldersPipesAndMissingFilesByKind) {
  TempDir folder;
  write_file(folder / "a", std::string("x\0y", 3));
  EXPECT_EQ(read(folder / "a").bytes, std::string("x\0y", 3));

  const Outcome directory = read(folder.path());
  EXPECT_EQ(directory.code, ErrorCode::kIo);
  EXPECT_EQ(directory.text, std::strerror(EISDIR));
  const Outcome missing = read(folder / "b");
  EXPECT_EQ(missing.code, ErrorCode::kNotFound);
  EXPECT_EQ(missing.text, std::strerror(ENOENT));
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  const Outcome pipe = read(folder / "pipe");  // returns, never blocks
  EXPECT_EQ(pipe.code, ErrorCode::kIo);
  EXPECT_EQ(pipe.text, kNotARegularFileText);
}

// The limit is inclusive, and a file longer than the read buffer is read whole.
TEST(ReadRegularFile, ReadsUpToTheLimitAndRefusesOneByteMore) {
  TempDir folder;
  const std::string bytes(200000, 'w');
  write_file(folder / "ring.wav", bytes);
  struct Case {
    std::uintmax_t limit;
    bool read;
  } cases[] = {
      {kNoByteLimit, true},
      {bytes.size() + 1, true},
      {bytes.size(), true},
      {bytes.size() - 1, false},
      {0, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.limit);
    const Outcome outcome = read(folder / "ring.wav", test.limit);
    if (test.read) {
      EXPECT_EQ(outcome.bytes, bytes);
    } else {
      EXPECT_EQ(outcome.bytes, std::nullopt);
      EXPECT_EQ(outcome.code, ErrorCode::kTooLarge);
      EXPECT_EQ(outcome.text, "文件过大");
    }
  }
  write_file(folder / "empty", "");
  EXPECT_EQ(read(folder / "empty", 0).bytes, std::string());
}

// A link is followed to its target; a link to a folder is refused as the folder is.
TEST(ReadRegularFile, FollowsLinks) {
  TempDir folder;
  write_file(folder / "target", "content");
  fs::create_symlink(folder / "target", folder / "link");
  fs::create_directory_symlink(folder.path(), folder / "folder-link");
  EXPECT_EQ(read(folder / "link").bytes, "content");
  EXPECT_EQ(read(folder / "folder-link").text, std::strerror(EISDIR));
}

// Reads as a script says: the size fstat reports, then each read's chunk (an empty chunk is
// the end) or errno; the system is never asked.
class ScriptedReads final : public FileReads {
 public:
  struct Step {
    std::string chunk;
    int error = 0;
  };
  ScriptedReads(off_t size, std::vector<Step> steps, int open_interruptions = 0)
      : size_(size), steps_(std::move(steps)), open_interruptions_(open_interruptions) {}

  int open(const char*, int) override {
    if (open_interruptions_ > 0) {
      --open_interruptions_;
      errno = EINTR;
      return -1;
    }
    ++open_;
    return 7;
  }
  int fstat(int, struct stat* info) override {
    *info = {};
    info->st_mode = S_IFREG | 0600;
    info->st_size = size_;
    return 0;
  }
  ssize_t read(int, void* data, std::size_t size) override {
    if (next_ == steps_.size()) return 0;
    const Step& step = steps_[next_++];
    if (step.error != 0) {
      errno = step.error;
      return -1;
    }
    const std::size_t count = std::min(size, step.chunk.size());
    std::memcpy(data, step.chunk.data(), count);
    return static_cast<ssize_t>(count);
  }
  int close(int) override {
    ++closed_;
    return 0;
  }
  int open_ = 0;
  int closed_ = 0;

 private:
  off_t size_;
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  int open_interruptions_;
};

class ScopedFileReads {
 public:
  explicit ScopedFileReads(FileReads& reads) { set_file_reads(&reads); }
  ~ScopedFileReads() { set_file_reads(nullptr); }
};

// What the installed reads deliver is what the reader judges: interruptions retried, a file
// that grows past the limit while it is read refused with the size seen, a failing read
// refused with the system's text; the descriptor closed on every way out.
TEST(ReadRegularFile, ReadsThroughTheInstalledReads) {
  using Step = ScriptedReads::Step;
  struct Case {
    const char* name;
    off_t size;
    std::vector<Step> steps;
    std::uintmax_t limit;
    std::optional<std::string> bytes;
    ErrorCode code;
    std::string text;
    std::uintmax_t seen;
  } cases[] = {
      {"interrupted", 6, {{"abc"}, {"", EINTR}, {"def"}}, 6, "abcdef", ErrorCode::kFailed, "", 0},
      {"grows past the limit", 4, {{"abcd"}, {"efgh"}}, 6, std::nullopt, ErrorCode::kTooLarge, "文件过大", 8},
      {"read fails", 6, {{"abc"}, {"", EIO}}, kNoByteLimit, std::nullopt, ErrorCode::kIo, std::strerror(EIO), 0},
      {"said too large", 9, {}, 6, std::nullopt, ErrorCode::kTooLarge, "文件过大", 9},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScriptedReads reads(test.size, test.steps, /*open_interruptions=*/1);
    ScopedFileReads installed(reads);
    std::uintmax_t seen = 0;
    Result<std::string> result = read_regular_file("/nowhere/plans.json", test.limit, seen);
    if (test.bytes) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(*result, *test.bytes);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error_code(), test.code);
      EXPECT_EQ(result.error(), test.text);
      EXPECT_EQ(seen, test.seen);
    }
    EXPECT_EQ(reads.open_, 1);
    EXPECT_EQ(reads.closed_, 1);
  }
}

}  // namespace
}  // namespace vaskel
