/*
 * Checks that write_file_atomic replaces a file as a whole or reports the step that failed. Most
 * tests set up real files, folders and links in a temporary folder; the parameterized ones install
 * a file system that fails one chosen step, for errors a real disk seldom gives on demand. An
 * expected error is the prefix of the step joined to the system's text for the errno, so changing
 * a prefix in the writer means changing it here.
 */
#include "base/atomic_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/file_system.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

class AtomicWriterTest : public ::testing::Test {
 protected:
  // Must stay declared before the two paths, which are built from it in declaration order.
  TempDir folder_{"vaskel-writer"};
  fs::path target_ = folder_ / "plans.json";
  // The writer derives this name itself from the target. Tests plant files, folders and links
  // here, and would miss their aim if the writer's suffix changed.
  fs::path temporary_ = folder_ / "plans.json.tmp";
};

TEST_F(AtomicWriterTest, ReplacesTheTargetAndLeavesNoTemporaryFile) {
  write_file(target_, "old");
  // Being longer than "new", the stale file would leave its tail behind the three new bytes if the
  // writer reused it without truncating.
  write_file(temporary_, "a stale temporary file from a crash, longer than the new bytes");
  ASSERT_TRUE(write_file_atomic(target_, "new").ok());
  EXPECT_EQ(read_file(target_), "new");
  EXPECT_FALSE(fs::exists(temporary_));

  // Empty content is a real write: the target ends up empty instead of keeping "new".
  ASSERT_TRUE(write_file_atomic(target_, "").ok());
  EXPECT_EQ(read_file(target_), "");
}

TEST_F(AtomicWriterTest, WritesCompactSortedJson) {
  ASSERT_TRUE(write_json_atomic(target_, Json{{"version", 1}, {"plans", {"计划"}}}).ok());
  EXPECT_EQ(read_file(target_), R"({"plans":["计划"],"version":1})");
}

TEST_F(AtomicWriterTest, CreationFailsOnAFolderAtTheTemporaryName) {
  write_file(target_, "old");
  fs::create_directory(temporary_);
  const Status status = write_file_atomic(target_, "new");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), std::string("创建临时文件失败: ") + std::strerror(EISDIR));
  EXPECT_EQ(read_file(target_), "old");
  EXPECT_TRUE(fs::is_directory(temporary_)) << "not ours to remove";
}

TEST_F(AtomicWriterTest, ALinkAtTheTemporaryNameIsNotFollowed) {
  const fs::path victim = folder_ / "elsewhere.txt";
  write_file(victim, "must stay");
  // The link leads to an existing file, so an open that followed it would overwrite that file.
  // ELOOP is what open gives for a link when told not to follow one.
  fs::create_symlink(victim, temporary_);
  const Status status = write_file_atomic(target_, "new");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), std::string("创建临时文件失败: ") + std::strerror(ELOOP));
  EXPECT_EQ(read_file(victim), "must stay");
  EXPECT_FALSE(fs::exists(target_));
}

TEST_F(AtomicWriterTest, MissingFolderIsACreationError) {
  // The writer does not create missing parent folders.
  const Status status = write_file_atomic(folder_ / "absent" / "plans.json", "x");
  EXPECT_EQ(status.error(), std::string("创建临时文件失败: ") + std::strerror(ENOENT));
}

TEST_F(AtomicWriterTest, RenameFailsOntoAFolderAndTheTemporaryIsRemoved) {
  fs::create_directories(target_ / "inside");  // a non-empty folder cannot be replaced
  const Status status = write_file_atomic(target_, "new");
  ASSERT_FALSE(status.ok());
  EXPECT_TRUE(status.error().starts_with("rename 失败: ")) << status.error();
  EXPECT_EQ(status.error(), std::string("rename 失败: ") + std::strerror(EISDIR));
  // When the rename fails the temporary file is already complete, so the writer has to delete it
  // on this path too.
  EXPECT_FALSE(fs::exists(temporary_));
}

struct FaultCase {
  const char* name;
  FileStep step;
  int error;
  int skip;  // earlier calls of the step that succeed
  const char* expected_prefix;
  // True only for a failure after the rename, when the old content can no longer be kept.
  bool target_replaced;
};

// The base is already a gtest Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class AtomicWriterFaultTest : public AtomicWriterTest,
                              public ::testing::WithParamInterface<FaultCase> {};

TEST_P(AtomicWriterFaultTest, ReportsTheStepAndKeepsTheOldFile) {
  const FaultCase& row = GetParam();
  write_file(target_, "old");
  FaultInjectingFileSystem files;
  // The skip counts calls of the same step: with kFsync and 1, the fsync of the temporary file
  // succeeds and the next one, of the folder, fails.
  files.fail(row.step, row.error, row.skip);
  ScopedFileSystem installed(files);

  const Status status = write_file_atomic(target_, "new bytes");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), std::string(row.expected_prefix) + std::strerror(row.error));
  EXPECT_EQ(status.error_code(), ErrorCode::kIo);
  EXPECT_EQ(read_file(target_), row.target_replaced ? "new bytes" : "old");
  EXPECT_FALSE(fs::exists(temporary_));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AtomicWriterFaultTest,
    ::testing::Values(
        FaultCase{"Create", FileStep::kOpen, EACCES, 0, "创建临时文件失败: ", false},
        FaultCase{"Write", FileStep::kWrite, ENOSPC, 0, "写入临时文件失败: ", false},
        FaultCase{"Fsync", FileStep::kFsync, EIO, 0, "fsync 失败: ", false},
        FaultCase{"Close", FileStep::kClose, EIO, 0, "写入临时文件失败: ", false},
        FaultCase{"Rename", FileStep::kRename, EXDEV, 0, "rename 失败: ", false},
        // The folder sync after the rename: the new file is in place but not yet durable,
        // so the write is not reported as done, and the text says the file was replaced.
        FaultCase{"FolderFsync", FileStep::kFsync, EIO, 1, "目录 fsync 失败（新文件已替换旧文件）: ", true}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A file system that writes one byte at a time, as a pipe or a signal-interrupted write may.
class TrickleFileSystem : public PosixFileSystem {
 public:
  // Calls alternate between EINTR and a single byte, so the 24 bytes of the test below need 48
  // calls. The writer passes only if it retries after EINTR and resumes after the count returned,
  // even in the middle of a UTF-8 character.
  ssize_t write(int fd, const void* data, std::size_t size) override {
    if (interrupt_next_) {
      interrupt_next_ = false;
      errno = EINTR;
      return -1;
    }
    interrupt_next_ = true;
    // A size of zero is passed on as zero, so no byte is read from an empty buffer.
    return PosixFileSystem::write(fd, data, size > 0 ? 1 : 0);
  }

 private:
  bool interrupt_next_ = true;
};

TEST_F(AtomicWriterTest, ShortAndInterruptedWritesStillWriteEveryByte) {
  TrickleFileSystem files;
  ScopedFileSystem installed(files);
  ASSERT_TRUE(write_file_atomic(target_, "every byte, 每个字节").ok());
  EXPECT_EQ(read_file(target_), "every byte, 每个字节");
}

}  // namespace
}  // namespace vaskel
