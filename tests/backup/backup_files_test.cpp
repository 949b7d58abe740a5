/*
 * Checks the helpers that work on single backup files: recognising a plans document, counting its
 * plans, reading the last backup time and replacing a file as a whole. Tables of good and
 * malformed input show that unusable content gives false, 0 or no value, while a failed write
 * returns an error text.
 */
#include "backup/backup_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A leading UTF-8 byte order mark is accepted, and the elements are not examined: [1] passes. In
// the object form "plans" has to be an array.
TEST(IsPlansDocument, AcceptsTheObjectAndTheBareArray) {
  struct Case {
    const char* bytes;
    bool expected;
  } cases[] = {
      {R"({"plans":[],"version":1})", true},
      {R"({"plans":[{"id":"a"}]})", true},
      {"[]", true},
      {"\xEF\xBB\xBF[1]", true},
      {R"({"plans":{}})", false},
      {R"({"plan":[]})", false},
      {R"("plans")", false},
      {"", false},
      {R"({"plans":[)", false},
  };
  for (const Case& test : cases) EXPECT_EQ(is_plans_document(test.bytes), test.expected) << test.bytes;
}

// The count is the length of the array, whatever its elements are: two objects and the number 7
// make 3.
TEST(BackupPlanCount, CountsOnlyTheObjectForm) {
  TempDir folder;
  struct Case {
    const char* bytes;
    std::size_t expected;
  } cases[] = {
      {R"({"plans":[{"id":"a"},{"id":"b"},7],"version":1})", 3},
      {R"({"plans":[]})", 0},
      {R"([{"id":"a"},{"id":"b"}])", 0},  // a bare array counts 0
      {"not json", 0},
      {R"({"plans":"x"})", 0},
  };
  for (const Case& test : cases) {
    write_file(folder / "plans.json", test.bytes);
    EXPECT_EQ(backup_plan_count(folder / "plans.json"), test.expected) << test.bytes;
  }
  EXPECT_EQ(backup_plan_count(folder / "missing.json"), 0u);
  fs::create_directory(folder / "folder.json");
  EXPECT_EQ(backup_plan_count(folder / "folder.json"), 0u);
}

// Only text is read as a time; the very number that the first case expects is refused when it is
// stored as a number.
TEST(LastBackupMs, ReadsTheTimeText) {
  struct Case {
    Json settings;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {Json{{"lastBackupAt", "2026-03-04T05:06:07.890Z"}}, 1772600767890},
      {Json{{"lastBackupAt", nullptr}}, std::nullopt},
      {Json::object(), std::nullopt},
      {Json{{"lastBackupAt", "昨天"}}, std::nullopt},
      {Json{{"lastBackupAt", 1772600767890}}, std::nullopt},
      {Json::array(), std::nullopt},
  };
  for (const Case& test : cases) EXPECT_EQ(last_backup_ms(test.settings), test.expected) << test.settings;
}

TEST(WriteFileSynced, WritesAndReplacesWholeFiles) {
  TempDir folder;
  // The first text is the longer one, so leftovers of it would show after the second write.
  ASSERT_TRUE(write_file_synced(folder / "plans.json", "first, longer text"));
  ASSERT_TRUE(write_file_synced(folder / "plans.json", "second"));
  EXPECT_EQ(read_file(folder / "plans.json"), "second");
  EXPECT_FALSE(fs::exists(folder / "plans.json.tmp"));
  const Status failed = write_file_synced(folder / "missing" / "plans.json", "x");
  ASSERT_FALSE(failed);
  // rfind with position 0 tests for a prefix, leaving open what follows it.
  EXPECT_EQ(failed.error().rfind("创建临时文件失败: ", 0), 0u) << failed.error();
}

}  // namespace
}  // namespace vaskel
