/*
 * Checks which backup folders a prune removes. The fixture builds folders with chosen modification
 * times in a temporary data home, a prune runs, and the names that remain are compared. Unprefixed
 * sets are limited by the keep count, "startup-" and "exit-" sets share a limit of four, and
 * folders without plans.json are removed regardless. The last test covers the listing of
 * subfolders.
 */
#include "backup/backup_prune.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "backup/backup_sets.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::TempDataHome;
using testing::write_file;

// The folder must exist, since directory_iterator throws here when it cannot open it.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

class PruneTest : public ::testing::Test {
 protected:
  fs::path backups() const { return data_home_ / "backups"; }

  // A complete-looking set whose folder time is `age` minutes before a fixed moment; the
  // names deliberately sort differently from their times.
  void make_set(const std::string& name, int age, bool with_plans = true) {
    const fs::path folder = backups() / name;
    fs::create_directories(folder);
    if (with_plans) write_file(folder / "plans.json", R"({"plans":[],"version":1})");
    // This has to come last: creating plans.json changes the folder's modification time and would
    // overwrite the chosen age.
    fs::last_write_time(folder, base_ - std::chrono::minutes(age));
  }

  TempDataHome data_home_;
  // Read once per fixture, so the gaps between ages stay exact however long creating the folders
  // takes.
  const fs::file_time_type base_ = fs::file_time_type::clock::now();
};

TEST_F(PruneTest, KeepsTheNewestUnprefixedSetsByFolderTime) {
  // Names in reverse order of age: the name's own order would remove the wrong two.
  make_set("20250105-000000", 50);
  make_set("20250104-000000", 40);
  make_set("20250103-000000", 30);
  make_set("20250102-000000", 20);
  make_set("20250101-000000", 10);
  make_set("startup-20200101-000000", 500);
  make_set("exit-20200101-000000", 400);
  // With a count of 3, the ages 10, 20 and 30 stay and 40 and 50 go. The two automatic sets are
  // far older, yet remain because they fall under their own limit.
  prune_backups(3);
  EXPECT_EQ(names_in(backups()), (std::set<std::string>{"20250101-000000", "20250102-000000", "20250103-000000",
                                                        "startup-20200101-000000", "exit-20200101-000000"}));
}

TEST_F(PruneTest, KeepsFourAutomaticSetsWhateverTheirKind) {
  // The startup sets get ages 10 to 60. Merged with exit-a at 15 and exit-b at 65, the four
  // youngest are 10, 15, 20 and 30.
  for (int index = 0; index < 6; ++index) make_set("startup-2025010" + std::to_string(index), 10 * (index + 1));
  make_set("exit-a", 15);
  make_set("exit-b", 65);
  make_set("20250101-000000", 1000);  // unprefixed sets do not count against the four
  prune_backups(10);
  EXPECT_EQ(names_in(backups()), (std::set<std::string>{"startup-20250100", "exit-a", "startup-20250101",
                                                        "startup-20250102", "20250101-000000"}));
}

TEST_F(PruneTest, ImportSnapshotsAndOtherFoldersCountAsUnprefixed) {
  make_set("import-before-20250101-000000", 30);
  make_set("my-own-folder", 20);
  make_set("20250101-000000", 10);
  make_set("Startup-x", 5);  // the prefix is case-sensitive
  make_set("exit", 1);       // "exit-" needs its hyphen
  // All five folders compete for two places, so ages 1 and 5 stay and 10, 20 and 30 go.
  prune_backups(2);
  EXPECT_EQ(names_in(backups()), (std::set<std::string>{"Startup-x", "exit"}));
}

TEST_F(PruneTest, FoldersWithoutPlansJsonGoWhateverTheirName) {
  make_set("import-before-20250101-000000", 5, false);
  make_set("startup-20250101-000000", 5, false);
  make_set("20250101-000000", 5, false);
  make_set("20250102-000000", 5);
  fs::create_directories(backups() / "20250103-000000" / "plans.json");  // a folder counts as there
  fs::last_write_time(backups() / "20250103-000000", base_);
  write_file(backups() / "loose-file.json", "{}");  // not a folder: never touched
  // A count of 10 exceeds the number of folders, so only a missing plans.json can cause a removal
  // here.
  prune_backups(10);
  EXPECT_EQ(names_in(backups()), (std::set<std::string>{"20250102-000000", "20250103-000000", "loose-file.json"}));
}

TEST_F(PruneTest, KeepCountFromTheSettings) {
  struct Case {
    Json keep;  // null: key missing
    // Zero, a negative number and a missing key fall back to 10, the text "4" is read as a number,
    // and 99 is more than the 12 sets, so all of them stay.
    std::size_t remaining;
  } cases[] = {{Json(0), 10}, {Json(-5), 10}, {Json(nullptr), 10}, {Json(3), 3}, {Json("4"), 4}, {Json(99), 12}};
  for (const Case& test : cases) {
    // The previous case has already pruned, so each case starts again from 12 sets.
    fs::remove_all(backups());
    for (int index = 0; index < 12; ++index) make_set("set-" + std::to_string(index), index);
    Store store;
    if (!test.keep.is_null()) store.settings["backupKeepCount"] = test.keep;
    prune_backups_with_setting(store);
    const std::set<std::string> left = names_in(backups());
    EXPECT_EQ(left.size(), test.remaining) << test.keep;
    // The youngest (set-0) always stays, the oldest (set-11) goes first.
    EXPECT_TRUE(left.count("set-0")) << test.keep;
    EXPECT_EQ(left.count("set-11"), test.remaining == 12 ? 1u : 0u) << test.keep;
  }
}

TEST_F(PruneTest, AMissingBackupsFolderIsNothingToPrune) {
  // Pruning must not create the folder as a side effect.
  prune_backups(1);
  EXPECT_FALSE(fs::exists(backups()));
}

TEST(ListSubdirs, ListsFoldersAndLinksToFolders) {
  testing::TempDir folder;
  testing::TempDir elsewhere;
  fs::create_directory(folder / "a");
  fs::create_directory_symlink(elsewhere.path(), folder / "linked");
  // This link has no target, so it is not a folder and is left out of the list.
  fs::create_symlink(folder / "nowhere", folder / "dangling");
  write_file(folder / "file", "x");
  // The byte 0xFF is never valid in UTF-8; the folder is still listed, with U+FFFD in place of
  // that byte.
  fs::create_directory(folder / "bad\xff");
  const std::vector<std::string> names = list_subdirs(folder.path());
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"a", "linked", "bad\xEF\xBF\xBD"}));
  EXPECT_TRUE(list_subdirs(folder / "missing").empty());
}

}  // namespace
}  // namespace vaskel
