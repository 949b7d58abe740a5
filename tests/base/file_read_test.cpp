#include "base/file_read.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace vaskel
