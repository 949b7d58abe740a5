// The daily backup's three stages on a real data folder: when it runs, what the set holds,
// what it records, and a manual backup made while its set is written.
#include "backup/daily_backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/clock.h"
#include "store/data_folder.h"
#include "store/load.h"
#include "store/plan_record.h"
#include "store/time_text.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;

// Drives the daily backup through the real file system and a fake clock. Tests that call
// run_daily_backup look at one check from outside: its return value, the sets left on disk, the
// stored lastBackupAt and the text sent to diagnostics. One test calls prepare_daily_backup,
// write_daily_backup and record_daily_backup itself, in that order, to fit another backup in
// between. The return value tells three outcomes apart: nullopt when no backup was attempted, ok
// false when writing failed, ok true with the set's name.
constexpr std::int64_t kMinute = 60000;
constexpr std::int64_t kDay = 86400000;

// A data folder loaded into a store, with the clock at 2025-06-15T12:00:00Z.
class DailyBackupFixture {
 public:
  // Loading prints to a local stream, so diagnostics starts empty and tests can compare its whole
  // text with what the backup alone wrote.
  DailyBackupFixture() : clock(1749988800000), scoped_clock(clock), store(std::make_shared<GuardedStore>()) {
    std::ostringstream load_lines;
    store->store = load_store(load_lines);
  }

  // Stands still until a test advances the fake clock, so a time recorded during a run equals
  // now() read after it.
  std::int64_t now() const { return now_ms(); }

  // A pending plan due `offset_ms` from now.
  Json plan(std::string id, std::int64_t offset_ms) const {
    return Json{{"id", std::move(id)}, {"status", "pending"}, {"remindAt", format_ms_iso(now() + offset_ms)}};
  }
  // Changes the store in memory and writes no file itself. reindex_plans comes after the last push
  // and under the same lock, so no other holder of the mutex meets the new plans before it has
  // run.
  void add_plans(std::vector<Json> plans) {
    std::lock_guard lock(store->mutex);
    for (Json& plan : plans) store->store.plans.push_back(std::move(plan));
    reindex_plans(store->store);
  }
  void set_setting(const char* key, Json value) {
    std::lock_guard lock(store->mutex);
    store->store.settings[key] = std::move(value);
  }
  // Returns a copy made under the lock. A missing key and a stored null both come back as null,
  // which is why tests compare with nullptr for "never recorded".
  Json setting(const char* key) {
    std::lock_guard lock(store->mutex);
    const Json* value = find_key(store->store.settings, key);
    return value == nullptr ? Json() : *value;
  }
  // A backups path that is missing or is not a folder gives an empty list, because the error code
  // swallows the failure to open it. Sorting is needed since directory order is unspecified.
  std::vector<std::string> backup_sets() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(backups_dir(), error)) {
      if (entry.is_directory()) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Declaration order matters here: the temporary data home must exist before the constructor body
  // loads the store, and the clock must be built before scoped_clock, which takes it, and be
  // destroyed after it.
  testing::TempDataHome data_home;
  FakeClock clock;
  ScopedClock scoped_clock;
  StorePtr store;
  std::ostringstream diagnostics;
};

TEST(DailyBackup, RunsOnlyWhenBackupEnabledIsTrue) {
  struct Row {
    const char* name;
    std::optional<Json> enabled;  // none: key removed
    bool backs_up;
  };
  const std::vector<Row> rows = {{"true", Json(true), true},
                                 {"false", Json(false), false},
                                 {"text true", Json("true"), false},
                                 {"number 1", Json(1), false},
                                 {"missing", std::nullopt, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DailyBackupFixture fixture;
    {
      // The inner block releases the mutex before run_daily_backup receives the same guarded
      // store.
      std::lock_guard lock(fixture.store->mutex);
      if (row.enabled) fixture.store->store.settings["backupEnabled"] = *row.enabled;
      else fixture.store->store.settings.erase("backupEnabled");
    }
    const std::optional<Json> result = run_daily_backup(*fixture.store, fixture.diagnostics);
    EXPECT_EQ(result.has_value(), row.backs_up);
    EXPECT_EQ(fixture.backup_sets().size(), row.backs_up ? 1u : 0u);
    EXPECT_EQ(fixture.diagnostics.str(), "");
  }
}

TEST(DailyBackup, RunsOnceADayHasPassedAndRecordsTheTime) {
  // The limit is strict. With the clock at 12:00:00.000 on June 15, a last backup at 12:00:00.000
  // on June 14 is exactly 86400000 ms old and not yet due; one at 11:59:59.999 is due.
  for (const std::int64_t age : {kDay, kDay + 1}) {
    SCOPED_TRACE(age);
    DailyBackupFixture fixture;
    const std::int64_t last = fixture.now() - age;
    fixture.set_setting("lastBackupAt", format_ms_iso(last));
    // One plan of each kind shows the split by status: the pending one must land in plans.json,
    // the done one in plans-archive.json.
    Json done = fixture.plan("d", -kMinute);
    done["status"] = "done";
    fixture.add_plans({fixture.plan("p", kMinute), done});

    const std::optional<Json> result = run_daily_backup(*fixture.store, fixture.diagnostics);
    if (age == kDay) {
      EXPECT_EQ(result, std::nullopt);
      EXPECT_TRUE(fixture.backup_sets().empty());
      EXPECT_EQ(fixture.setting("lastBackupAt"), format_ms_iso(last));
      continue;
    }
    ASSERT_TRUE(result.has_value());
    const std::vector<std::string> sets = fixture.backup_sets();
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(*result, (Json{{"name", sets[0]}, {"ok", true}, {"lastSeen", last}}));
    // An unprefixed set: the local stamp alone.
    EXPECT_EQ(sets[0].size(), 15u);
    const fs::path set = backups_dir() / sets[0];
    const Json pending = Json::parse(*testing::read_file(set / "plans.json"));
    const Json archive = Json::parse(*testing::read_file(set / "plans-archive.json"));
    ASSERT_EQ(pending.at("plans").size(), 1u);
    EXPECT_EQ(pending.at("plans")[0].at("id"), "p");
    ASSERT_EQ(archive.at("plans").size(), 1u);
    EXPECT_EQ(archive.at("plans")[0].at("id"), "d");
    // Recorded in memory and in settings.json at once.
    EXPECT_EQ(fixture.setting("lastBackupAt"), format_ms_iso(fixture.now()));
    const Json on_disk = Json::parse(*testing::read_file(settings_path()));
    EXPECT_EQ(on_disk.at("lastBackupAt"), format_ms_iso(fixture.now()));
  }
}

TEST(DailyBackup, ALastBackupInTheFutureCountsAsNever) {
  DailyBackupFixture fixture;
  const std::int64_t future = fixture.now() + kDay;
  fixture.set_setting("lastBackupAt", format_ms_iso(future));
  const std::optional<Json> result = run_daily_backup(*fixture.store, fixture.diagnostics);
  EXPECT_EQ(fixture.diagnostics.str(), "[backup] lastBackupAt 在未来(" + std::to_string(future) + " > " +
                                           std::to_string(fixture.now()) + ")，按从未备份处理\n");
  ASSERT_TRUE(result.has_value());
  // The result reports the stored time unchanged, 1750075200000, while the setting moves back to
  // 1749988800000. Recording that simply kept the later of two times would fail here.
  EXPECT_EQ(result->at("lastSeen"), future);
  EXPECT_EQ(fixture.backup_sets().size(), 1u);
  EXPECT_EQ(fixture.setting("lastBackupAt"), format_ms_iso(fixture.now()));
}

TEST(DailyBackup, AnUnreadableSettingsFileSkipsTheCheck) {
  DailyBackupFixture fixture;
  fs::remove(settings_path());
  // Something exists at the path but cannot be read as a file. That differs from a missing file,
  // with which the backup still runs.
  fs::create_directories(settings_path());  // a folder where the file should be
  EXPECT_EQ(run_daily_backup(*fixture.store, fixture.diagnostics), std::nullopt);
  EXPECT_EQ(fixture.diagnostics.str(), "[backup] 跳过本次每日备份：读取 settings.json 失败\n");
  EXPECT_TRUE(fixture.backup_sets().empty());
  EXPECT_EQ(fixture.setting("lastBackupAt"), nullptr);
}

TEST(DailyBackup, WithoutSettingsFileTheSetHasNone) {
  DailyBackupFixture fixture;
  fs::remove(settings_path());
  ASSERT_TRUE(run_daily_backup(*fixture.store, fixture.diagnostics).has_value());
  const std::vector<std::string> sets = fixture.backup_sets();
  ASSERT_EQ(sets.size(), 1u);
  const Json manifest = Json::parse(*testing::read_file(backups_dir() / sets[0] / "manifest.json"));
  EXPECT_FALSE(manifest.contains("settings.json"));
  EXPECT_EQ(manifest.size(), 3u);
}

TEST(DailyBackup, AFailedWriteLeavesLastBackupAtForTheNextCheck) {
  DailyBackupFixture fixture;
  fs::remove_all(backups_dir());
  // A plain file in the folder's place makes creating it fail without relying on permissions,
  // which would not stop a root user.
  testing::write_file(backups_dir(), "not a folder");
  const std::optional<Json> result = run_daily_backup(*fixture.store, fixture.diagnostics);
  EXPECT_EQ(result, (Json{{"error", "无法创建备份目录"}, {"ok", false}}));
  EXPECT_EQ(fixture.setting("lastBackupAt"), nullptr);
  // The failure travels in the result alone; nothing is printed for it.
  EXPECT_EQ(fixture.diagnostics.str(), "");
}

TEST(DailyBackup, AManualBackupDuringTheWriteKeepsItsLaterTime) {
  DailyBackupFixture fixture;
  std::optional<DailyBackupPlan> plan = prepare_daily_backup(*fixture.store, fixture.diagnostics);
  ASSERT_TRUE(plan.has_value());
  const std::int64_t daily_now = fixture.now();

  // The user presses "立即备份" while the daily set is being written outside the store lock.
  fixture.clock.advance_ms(2000);
  {
    std::lock_guard lock(fixture.store->mutex);
    // make_backup takes the bare store, so the caller must hold the mutex, unlike the daily
    // functions that take the guarded one.
    const Json manual = make_backup(fixture.store->store, BackupPrune::kYes, BackupRecordTime::kYes);
    ASSERT_EQ(manual.at("ok"), true);
  }
  const std::string manual_time = format_ms_iso(fixture.now());
  // Guards the test itself: if both times were equal, the final comparison would pass whichever
  // one was kept.
  ASSERT_NE(manual_time, format_ms_iso(daily_now));

  // This stage gets the plan and not the store, so it needs no store lock. Recording then finds
  // 12:00:02 already stored and must not put the daily 12:00:00 over it.
  const Json result = write_daily_backup(*plan);
  ASSERT_EQ(result.at("ok"), true);
  record_daily_backup(*fixture.store, *plan, result);
  EXPECT_EQ(fixture.setting("lastBackupAt"), manual_time);
  EXPECT_EQ(fixture.backup_sets().size(), 2u);
}

TEST(DailyBackup, PrunesToBackupKeepCount) {
  DailyBackupFixture fixture;
  fixture.set_setting("backupKeepCount", 2);
  // Uses the file system's own clock, because the new set's folder gets a real modification time
  // that the fake clock does not affect.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
  for (const char* name : {"20250101-000000", "20250102-000000", "20250103-000000", "startup-20250101-000000"}) {
    fs::create_directories(backups_dir() / name);
    testing::write_file(backups_dir() / name / "plans.json", R"({"plans":[],"version":1})");
  }
  int hours = 0;
  // A second pass, since writing plans.json into a folder updates that folder's time. The sets end
  // up 47, 46, 45 and 44 hours old, so names and times rank the dated ones alike.
  for (const char* name : {"20250101-000000", "20250102-000000", "20250103-000000", "startup-20250101-000000"}) {
    fs::last_write_time(backups_dir() / name, old_time + std::chrono::hours(++hours));
  }
  const std::optional<Json> result = run_daily_backup(*fixture.store, fixture.diagnostics);
  ASSERT_TRUE(result.has_value());
  const std::string made = result->at("name").get<std::string>();
  // Of four unprefixed sets the two newest stay. The startup set must not count: it is newer by
  // time than 20250103-000000 and would otherwise push it out.
  std::vector<std::string> expected = {"20250103-000000", made, "startup-20250101-000000"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(fixture.backup_sets(), expected);
}

}  // namespace
}  // namespace vaskel
