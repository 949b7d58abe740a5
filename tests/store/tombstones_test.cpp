// Tombstone records: the upsert rule and the write of tombstones.json.
#include "store/tombstones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "store/data_folder.h"
#include "store/saver.h"
#include "store/store.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

// Both times are the same here, so a case that changes only one of them would show up in the
// comparison.
Json tomb(const char* id, const char* updated_at) {
  return Json{{"id", id}, {"deletedAt", updated_at}, {"updatedAt", updated_at}};
}

struct UpsertCase {
  const char* name;
  std::vector<Json> before;
  const char* updated_at;  // of the new deletion of id "a"
  std::vector<Json> after;
};

TEST(TombstonesTest, UpsertKeepsTheLatestDeletionPerId) {
  const char* earlier = "2024-03-01T08:00:00.000Z";
  const char* later = "2024-03-02T08:00:00.000Z";
  // "D" is no time at all: it shows that deletedAt is stored as given, while updatedAt alone
  // decides which deletion is later.
  const Json refreshed{{"id", "a"}, {"deletedAt", "D"}, {"updatedAt", later}};
  // Times are compared as instants, and only a strictly later one wins: 16:00+08:00 equals 08:00Z,
  // so that entry keeps its own spelling. An empty updatedAt sorts before any digit, so the new
  // deletion replaces it.
  const UpsertCase cases[] = {
      {"unknown id is appended", {tomb("b", earlier)}, later, {tomb("b", earlier), refreshed}},
      {"a later deletion replaces both times", {tomb("a", earlier)}, later, {refreshed}},
      {"an earlier deletion is ignored", {tomb("a", later)}, earlier, {tomb("a", later)}},
      {"an equal instant written differently is ignored", {tomb("a", "2024-03-02T16:00:00+08:00")}, later,
       {tomb("a", "2024-03-02T16:00:00+08:00")}},
      {"a missing updatedAt counts as the empty text", {Json{{"id", "a"}}}, later, {refreshed}},
      {"only the first entry with the id is touched", {tomb("a", earlier), tomb("a", earlier)}, later,
       {refreshed, tomb("a", earlier)}},
      {"non-objects are passed over", {Json(5), tomb("a", earlier)}, later, {Json(5), refreshed}},
  };
  for (const UpsertCase& c : cases) {
    SCOPED_TRACE(c.name);
    // upsert_tombstone edits the list in place, so it gets a copy. Comparing whole lists
    // afterwards also checks the order and the entries that should stay untouched.
    std::vector<Json> tombstones = c.before;
    upsert_tombstone(tombstones, "a", "D", c.updated_at);
    EXPECT_EQ(tombstones, c.after);
  }
}

TEST(TombstonesTest, SaveWritesTheTombstoneDocument) {
  // Declared first so that the data folder already points at the temporary one when the save runs.
  testing::TempDataHome home;
  Store store;
  store.tombstones = {tomb("a", "2024-03-01T08:00:00.000Z")};
  std::ostringstream diagnostics;
  EXPECT_TRUE(save_tombstones(store, diagnostics));
  // The exact bytes are expected: no spaces, and keys in alphabetical order whatever order tomb()
  // lists them in.
  EXPECT_EQ(testing::read_file(home / "tombstones.json"),
            "{\"tombstones\":[{\"deletedAt\":\"2024-03-01T08:00:00.000Z\",\"id\":\"a\","
            "\"updatedAt\":\"2024-03-01T08:00:00.000Z\"}],\"version\":1}");
  EXPECT_EQ(diagnostics.str(), "");
  EXPECT_FALSE(store.tombstones_dirty);
  EXPECT_EQ(store.last_save_error, std::nullopt);
}

// A failed tombstone write is a save failure: the user is told through the last save error,
// and the next flush of the store writes the file again and clears the error.
TEST(TombstonesTest, FailedSaveIsASaveFailureThatTheNextFlushRepairs) {
  testing::TempDataHome home;
  // A folder where the file should go: the writer's final rename fails.
  std::filesystem::create_directories(home / "tombstones.json" / "inside");
  Store store;
  store.tombstones = {tomb("a", "2024-03-01T08:00:00.000Z")};
  std::ostringstream diagnostics;
  EXPECT_FALSE(save_tombstones(store, diagnostics));
  const std::string line = diagnostics.str();
  // rfind from position 0 tests only the start of the line, since the rest is the system's own
  // error text.
  EXPECT_EQ(line.rfind("[store] 写入 tombstones.json 失败: rename 失败: ", 0), 0u) << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  // The records stay in memory after the failure; the later flush writes them from there.
  EXPECT_EQ(store.tombstones.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(home / "tombstones.json.tmp"));
  EXPECT_TRUE(store.tombstones_dirty);
  ASSERT_TRUE(store.last_save_error.has_value());
  EXPECT_EQ(store.last_save_error->rfind("tombstones.json 保存失败: rename 失败: ", 0), 0u) << *store.last_save_error;

  flush_store(store);  // still failing: the error stands
  EXPECT_TRUE(store.tombstones_dirty);
  EXPECT_TRUE(store.last_save_error.has_value());

  // With the folder gone the rename can succeed. The store is still marked dirty, so this flush
  // tries again without a new change.
  std::filesystem::remove_all(home / "tombstones.json");
  flush_store(store);
  EXPECT_FALSE(store.tombstones_dirty);
  EXPECT_EQ(store.last_save_error, std::nullopt);
  // A missing file reads as empty text here, so it fails this check instead of throwing.
  EXPECT_NE(testing::read_file(home / "tombstones.json").value_or("").find("\"id\":\"a\""), std::string::npos);
}

}  // namespace
}  // namespace vaskel
