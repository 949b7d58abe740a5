#include "base/file_read.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

TEST(ReadRegularFile, RefusesFoldersAndMissingFiles) {
  TempDir folder;
  write_file(folder / "a", std::string("x\0y", 3));
  int error = 0;
  EXPECT_EQ(read_regular_file(folder / "a", error), std::string("x\0y", 3));
  EXPECT_EQ(read_regular_file(folder.path(), error), std::nullopt);
  EXPECT_EQ(error, EISDIR);
  EXPECT_EQ(read_regular_file(folder / "b", error), std::nullopt);
  EXPECT_EQ(error, ENOENT);
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(read_regular_file(folder / "pipe", error), std::nullopt);  // returns, never blocks
  EXPECT_EQ(error, EINVAL);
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
    int error = 0;
    const std::optional<std::string> read = read_regular_file(folder / "ring.wav", error, test.limit);
    if (test.read) {
      EXPECT_EQ(read, bytes);
      EXPECT_EQ(error, 0);
    } else {
      EXPECT_EQ(read, std::nullopt);
      EXPECT_EQ(error, EFBIG);
    }
  }
  write_file(folder / "empty", "");
  int error = 0;
  EXPECT_EQ(read_regular_file(folder / "empty", error, 0), std::string());
}

// A link is followed to its target; a link to a folder is refused as the folder is.
TEST(ReadRegularFile, FollowsLinks) {
  TempDir folder;
  write_file(folder / "target", "content");
  fs::create_symlink(folder / "target", folder / "link");
  fs::create_directory_symlink(folder.path(), folder / "folder-link");
  int error = 0;
  EXPECT_EQ(read_regular_file(folder / "link", error), "content");
  EXPECT_EQ(read_regular_file(folder / "folder-link", error), std::nullopt);
  EXPECT_EQ(error, EISDIR);
}

}  // namespace
}  // namespace vaskel
