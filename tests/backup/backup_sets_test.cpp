/*
 * Checks how a backup set is named, written, recorded and, on failure, taken away again. The tests
 * run make_backup, auto_backup and the lower-level store_backup_set against a temporary data home,
 * with a fake clock and a fixed time zone so that folder names are predictable. Replacement file
 * systems make single writes fail or pause, which exposes the clean-up after an error and the lock
 * shared by writers and prunes. A set's contents are first collected from the store and then
 * written into a folder whose creation claims its name.
 */
#include "backup/backup_sets.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "backup/backup_prune.h"
#include "base/clock.h"
#include "base/file_system.h"
#include "store/data_folder.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDataHome;
using testing::write_file;

// 2026-03-04 05:06:07.890 UTC; the names below read it in UTC.
constexpr std::int64_t kNowMs = 1772600767890;
// kNowMs cut to whole seconds; the 890 ms do not appear in a folder name.
constexpr const char* kStamp = "20260304-050607";

// Only the exact status "done" sends a plan to the archive. "Done" and the bare number 7 stay in
// plans.json, so odd entries are kept and not dropped.
std::vector<Json> sample_plans() {
  return {Json{{"id", "a"}, {"status", "pending"}, {"title", "写周报"}},
          Json{{"id", "b"}, {"status", "done"}, {"title", "交材料"}},
          Json{{"id", "c"}, {"status", "Done"}},
          Json(7)};
}

// The error code turns a missing folder into an empty set instead of an exception, which lets
// tests check that no set was made.
std::set<std::string> folder_names(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename());
  return names;
}

class BackupSetsTest : public ::testing::Test {
 protected:
  BackupSetsTest() {
    store_.plans = sample_plans();
    store_.tombstones = {Json{{"deletedAt", "2026-01-01T00:00:00.000Z"}, {"id", "z"},
                              {"updatedAt", "2026-01-01T00:00:00.000Z"}}};
    // These settings exist only in memory. No settings.json is on disk until a test writes one or
    // a backup records its time.
    store_.settings = Json{{"backupEnabled", true}, {"backupKeepCount", 10}, {"lastBackupAt", nullptr}};
  }

  fs::path backups() const { return data_home_ / "backups"; }

  TempDataHome data_home_;
  // Folder names use local time, so the zone is fixed; otherwise kStamp would match only on
  // machines set to UTC.
  ScopedEnv zone_{"TZ", "UTC"};
  FakeClock clock_{kNowMs};
  // Must be declared after clock_, which it refers to: members are destroyed in reverse order, so
  // the fake clock is uninstalled before it goes away.
  ScopedClock installed_clock_{clock_};
  Store store_;
};

// Expected bytes, not just equal JSON: no spaces, keys in alphabetical order and the plans in
// their store order, with "b" left out.
const std::string kPlansJson =
    R"({"plans":[{"id":"a","status":"pending","title":"写周报"},{"id":"c","status":"Done"},7],"version":1})";
const std::string kArchiveJson = R"({"plans":[{"id":"b","status":"done","title":"交材料"}],"version":1})";
const std::string kTombstonesJson =
    R"({"tombstones":[{"deletedAt":"2026-01-01T00:00:00.000Z","id":"z","updatedAt":"2026-01-01T00:00:00.000Z"}],"version":1})";

// Maps each member's file name to its size in bytes. The manifest does not list itself.
std::string manifest_of(std::initializer_list<std::pair<const char*, std::size_t>> members) {
  Json manifest = Json::object();
  for (const auto& [name, size] : members) manifest[name] = size;
  return manifest.dump();
}

TEST_F(BackupSetsTest, ManualSetHoldsExactCopiesAndItsManifest) {
  // The bytes on disk, not the in-memory settings, go into the set.
  const std::string settings_on_disk = "{\"backupEnabled\":true,\"x\":\"磁盘上的\"}\n";
  // This text differs from the settings in memory by its "x" key and its final newline, so both a
  // fresh dump and a reformatted copy would be noticed.
  write_file(data_home_ / "settings.json", settings_on_disk);

  EXPECT_EQ(make_backup(store_, BackupPrune::kYes, BackupRecordTime::kYes),
            (Json{{"name", kStamp}, {"ok", true}}));
  const fs::path set = backups() / kStamp;
  EXPECT_EQ(folder_names(set), (std::set<std::string>{"manifest.json", "plans-archive.json", "plans.json",
                                                      "settings.json", "tombstones.json"}));
  EXPECT_EQ(read_file(set / "plans.json"), kPlansJson);
  EXPECT_EQ(read_file(set / "plans-archive.json"), kArchiveJson);
  EXPECT_EQ(read_file(set / "tombstones.json"), kTombstonesJson);
  // The set holds the settings as they were before the backup: the new lastBackupAt is written to
  // the live file and does not reach this copy.
  EXPECT_EQ(read_file(set / "settings.json"), settings_on_disk);
  // The sizes count bytes and not characters; the title 写周报, for example, adds 9 in UTF-8.
  EXPECT_EQ(read_file(set / "manifest.json"),
            manifest_of({{"plans-archive.json", kArchiveJson.size()}, {"plans.json", kPlansJson.size()},
                         {"settings.json", settings_on_disk.size()}, {"tombstones.json", kTombstonesJson.size()}}));
  // '-' sorts before '.', so plans-archive.json comes ahead of plans.json in the manifest.
  EXPECT_EQ(read_file(set / "manifest.json")->rfind("{\"plans-archive.json\":", 0), 0u);

  // Recorded in memory and on disk.
  EXPECT_EQ(store_.settings.at("lastBackupAt"), "2026-03-04T05:06:07.890Z");
  EXPECT_NE(read_file(data_home_ / "settings.json")->find("\"lastBackupAt\":\"2026-03-04T05:06:07.890Z\""),
            std::string::npos);
}

TEST_F(BackupSetsTest, WithoutSettingsFileTheSetHasThreeMembers) {
  const Json answer = auto_backup(store_, AutoBackupKind::kStartup);
  EXPECT_EQ(answer, (Json{{"name", std::string("startup-") + kStamp}, {"ok", true}}));
  const fs::path set = backups() / ("startup-" + std::string(kStamp));
  EXPECT_EQ(folder_names(set),
            (std::set<std::string>{"manifest.json", "plans-archive.json", "plans.json", "tombstones.json"}));
  // A member that was not there to copy is absent from the manifest too, not listed with size 0.
  EXPECT_EQ(read_file(set / "manifest.json"),
            manifest_of({{"plans-archive.json", kArchiveJson.size()}, {"plans.json", kPlansJson.size()},
                         {"tombstones.json", kTombstonesJson.size()}}));
  EXPECT_FALSE(fs::exists(data_home_ / "settings.json"));  // auto backups record nothing
  EXPECT_EQ(store_.settings.at("lastBackupAt"), nullptr);
}

TEST_F(BackupSetsTest, EmptyStoreStillWritesEveryDocument) {
  store_.plans.clear();
  store_.tombstones.clear();
  // Empty lists still give complete documents with an empty array, so a set has the same files
  // whether or not there is data.
  ASSERT_EQ(make_backup(store_, BackupPrune::kNo, BackupRecordTime::kNo).at("ok"), true);
  EXPECT_EQ(read_file(backups() / kStamp / "plans-archive.json"), R"({"plans":[],"version":1})");
  EXPECT_EQ(read_file(backups() / kStamp / "tombstones.json"), R"({"tombstones":[],"version":1})");
}

// Only the boolean true enables automatic sets; the text "true" and the number 1 do not. A skipped
// backup still answers ok, but without a name.
TEST_F(BackupSetsTest, AutomaticSetsFollowBackupEnabled) {
  struct Case {
    const char* what;
    std::optional<Json> enabled;  // none: key missing
    AutoBackupKind kind;
    Json expected;
  } cases[] = {
      {"false", Json(false), AutoBackupKind::kExit, {{"ok", true}, {"skipped", true}}},
      {"missing", std::nullopt, AutoBackupKind::kStartup, {{"ok", true}, {"skipped", true}}},
      {"the text true", Json("true"), AutoBackupKind::kStartup, {{"ok", true}, {"skipped", true}}},
      {"1", Json(1), AutoBackupKind::kExit, {{"ok", true}, {"skipped", true}}},
      {"true, exit", Json(true), AutoBackupKind::kExit, {{"name", std::string("exit-") + kStamp}, {"ok", true}}},
  };
  for (const Case& test : cases) {
    // Clears the value of the previous case, so that the missing case really has no key.
    store_.settings.erase("backupEnabled");
    if (test.enabled) store_.settings["backupEnabled"] = *test.enabled;
    EXPECT_EQ(auto_backup(store_, test.kind), test.expected) << test.what;
  }
  // Five cases ran and one folder exists, so skipping left nothing on disk.
  EXPECT_EQ(folder_names(backups()), (std::set<std::string>{std::string("exit-") + kStamp}));
}

// The fake clock stands still, so all names fall into one second. The first has no suffix and the
// next ones count from 2. The "exit-" names collide only with each other and therefore start again
// without a suffix.
TEST_F(BackupSetsTest, SetsOfOneSecondGetSuffixes) {
  std::vector<std::string> names;
  for (int index = 0; index < 3; ++index) {
    names.push_back(make_backup(store_, BackupPrune::kNo, BackupRecordTime::kNo).at("name"));
  }
  names.push_back(auto_backup(store_, AutoBackupKind::kExit).at("name"));
  names.push_back(auto_backup(store_, AutoBackupKind::kExit).at("name"));
  const std::string stamp = kStamp;
  EXPECT_EQ(names, (std::vector<std::string>{stamp, stamp + "-2", stamp + "-3", "exit-" + stamp,
                                             "exit-" + stamp + "-2"}));
}

// A clock that moves one second forward every time the wall time is read.
class TickingClock final : public Clock {
 public:
  explicit TickingClock(std::int64_t start_ms) : next_ms_(start_ms) {}
  WallTime wall() const override {
    // fetch_add returns the value before the addition, so the first reading is start_ms itself and
    // the second is one second later.
    const std::int64_t ms = next_ms_.fetch_add(1000);
    // Splits milliseconds into seconds and nanoseconds: 1772600767890 becomes 1772600767 and
    // 890000000.
    return WallTime{ms / 1000, (ms % 1000) * 1000000};
  }
  std::int64_t monotonic_ms() const override { return 0; }

 private:
  // Mutable because wall() is const and still has to advance the time.
  mutable std::atomic<std::int64_t> next_ms_;
};

TEST_F(BackupSetsTest, ACollisionAcrossASecondTakesTheNewStampWithSuffix) {
  // Takes the name that the first clock reading, 05:06:07, would give. The second attempt reads
  // the clock again and gets 05:06:08, but is already at suffix 2.
  fs::create_directories(backups() / kStamp);
  TickingClock ticking(kNowMs);
  ScopedClock installed(ticking);
  // The lock is passed to unique_backup_dir, so a caller has to hold it while a name is chosen and
  // claimed.
  const BackupsFolderLock lock;
  Result<BackupDir> dir = unique_backup_dir(lock, backups(), "");
  ASSERT_TRUE(dir) << dir.error();
  // Nothing existed at 05:06:08, yet the name carries "-2".
  EXPECT_EQ(dir->name, "20260304-050608-2");
  EXPECT_EQ(dir->path, backups() / "20260304-050608-2");
}

TEST_F(BackupSetsTest, ClaimedNamesAreNeverHandedOutTwice) {
  // The claim is the folder itself: a second name asked for before anything is written into
  // the first set still differs.
  const BackupsFolderLock lock;
  Result<BackupDir> first = unique_backup_dir(lock, backups(), "exit");
  Result<BackupDir> second = unique_backup_dir(lock, backups(), "exit");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->name, std::string("exit-") + kStamp);
  EXPECT_EQ(second->name, std::string("exit-") + kStamp + "-2");
  EXPECT_TRUE(fs::is_directory(first->path));
}

TEST_F(BackupSetsTest, AFileInTheWayIsACollisionToo) {
  fs::create_directories(backups());
  // The name is taken although no folder is behind it, so the search goes on to "-2" and the file
  // is left as it is.
  write_file(backups() / kStamp, "not a folder");
  EXPECT_EQ(make_backup(store_, BackupPrune::kNo, BackupRecordTime::kNo).at("name"), std::string(kStamp) + "-2");
}

TEST_F(BackupSetsTest, MissingBackupsFolderIsCreatedAgain) {
  ASSERT_FALSE(fs::exists(backups()));
  EXPECT_EQ(make_backup(store_, BackupPrune::kYes, BackupRecordTime::kNo).at("ok"), true);
  EXPECT_TRUE(fs::exists(backups() / kStamp / "manifest.json"));
}

TEST_F(BackupSetsTest, UnreadableSettingsFileFailsBeforeAnyFolder) {
  // A missing settings.json is simply left out of the set, but one that exists and cannot be read
  // fails the whole backup. Reading comes before the folder is made, so nothing has to be cleaned
  // up.
  fs::create_directory(data_home_ / "settings.json");  // exists, cannot be read as a file
  EXPECT_EQ(make_backup(store_, BackupPrune::kYes, BackupRecordTime::kYes),
            (Json{{"ok", false}, {"error", "读取 settings.json 失败"}}));
  EXPECT_EQ(auto_backup(store_, AutoBackupKind::kStartup),
            (Json{{"ok", false}, {"error", "读取 settings.json 失败"}}));
  EXPECT_TRUE(folder_names(backups()).empty());
  EXPECT_EQ(store_.settings.at("lastBackupAt"), nullptr);
}

TEST_F(BackupSetsTest, BackupsFolderThatIsAFileCannotHoldASet) {
  // With a plain file at this path no set folder can be created beneath it. The failure comes back
  // as an answer and no backup time is recorded.
  write_file(backups(), "x");
  EXPECT_EQ(make_backup(store_, BackupPrune::kYes, BackupRecordTime::kYes),
            (Json{{"ok", false}, {"error", "无法创建备份目录"}}));
  EXPECT_EQ(store_.settings.at("lastBackupAt"), nullptr);
}

// Fails the creation of one chosen temporary file of the atomic writer.
class FailingFileSystem final : public PosixFileSystem {
 public:
  explicit FailingFileSystem(std::string suffix) : suffix_(std::move(suffix)) {}
  int open(const char* path, int flags, mode_t mode) override {
    // The suffix given by the test starts with a slash, so it covers the complete file name. Other
    // paths go to the real file system.
    if (std::string_view(path).ends_with(suffix_)) {
      // Makes the failure look like a full disk to the caller, which reads the reason from errno.
      errno = ENOSPC;
      return -1;
    }
    return PosixFileSystem::open(path, flags, mode);
  }

 private:
  std::string suffix_;
};

TEST_F(BackupSetsTest, AMemberThatCannotBeWrittenRemovesTheWholeSet) {
  write_file(data_home_ / "settings.json", "{}");
  // An old unprefixed set beyond the kept count shows that a failed backup does not prune.
  store_.settings["backupKeepCount"] = 1;
  fs::create_directories(backups() / "20200101-000000");
  write_file(backups() / "20200101-000000" / "plans.json", "{}");
  // Each member fails in turn, so the clean-up is checked with no earlier member written as well
  // as with all the others in place. The failing file system is replaced at the end of each round.
  for (const char* member : {"plans.json", "plans-archive.json", "tombstones.json", "settings.json", "manifest.json"}) {
    FailingFileSystem failing(std::string("/") + member + ".tmp");
    ScopedFileSystem installed(failing);
    EXPECT_EQ(make_backup(store_, BackupPrune::kYes, BackupRecordTime::kYes),
              (Json{{"ok", false}, {"error", std::string("写入备份 ") + member + " 失败"}}))
        << member;
    EXPECT_EQ(folder_names(backups()), (std::set<std::string>{"20200101-000000"})) << member;
    EXPECT_EQ(store_.settings.at("lastBackupAt"), nullptr) << member;
  }
  // The next good backup reuses the stamp, since the failed sets left nothing behind.
  EXPECT_EQ(make_backup(store_, BackupPrune::kYes, BackupRecordTime::kYes).at("name"), kStamp);
}

TEST_F(BackupSetsTest, StoreBackupSetServesTheDailyBackupWithoutTheStoreLock) {
  // Everything the set needs is taken from the store here. store_backup_set receives only these
  // contents, so the slow writing does not involve the store.
  Result<BackupContents> contents = collect_backup_contents(store_);
  ASSERT_TRUE(contents);
  Result<std::string> name = store_backup_set(backups(), "", *contents, 10);
  ASSERT_TRUE(name) << name.error();
  EXPECT_EQ(*name, kStamp);
  EXPECT_EQ(read_file(backups() / kStamp / "plans.json"), kPlansJson);
}

TEST_F(BackupSetsTest, ConcurrentBackupsNeverShareAFolder) {
  Result<BackupContents> contents = collect_backup_contents(store_);
  ASSERT_TRUE(contents);
  constexpr int kThreads = 8;
  std::vector<std::string> names(kThreads);
  std::vector<std::thread> threads;
  for (int index = 0; index < kThreads; ++index) {
    threads.emplace_back([&, index] {
      // The count of 100 is far above the 8 sets, so pruning after a write cannot remove another
      // thread's set.
      Result<std::string> name = store_backup_set(backups(), "", *contents, 100);
      // Each thread writes only its own element, so the vector needs no lock. An error text lands
      // among the names and makes the comparison below fail visibly.
      names[index] = name ? *name : "failed: " + name.error();
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Which thread gets which name is not fixed, so the names are compared as a set: the plain stamp
  // and the suffixes 2 to 8.
  std::set<std::string> expected = {kStamp};
  for (int suffix = 2; suffix <= kThreads; ++suffix) expected.insert(std::string(kStamp) + "-" + std::to_string(suffix));
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
  for (const std::string& name : expected) {
    EXPECT_EQ(read_file(backups() / name / "plans.json"), kPlansJson) << name;
    EXPECT_TRUE(fs::exists(backups() / name / "manifest.json")) << name;
  }
}

// Holds the first write of plans.json's temporary file until released.
class HoldingFileSystem final : public PosixFileSystem {
 public:
  int open(const char* path, int flags, mode_t mode) override {
    // The file is opened before the pause, so a held writer has its folder and temporary file but
    // no finished plans.json.
    const int fd = PosixFileSystem::open(path, flags, mode);
    if (std::string_view(path).ends_with("/plans.json.tmp")) {
      std::unique_lock lock(mutex_);
      // held_ is not set back, so only the first matching open waits and later ones pass straight
      // through.
      if (!held_) {
        held_ = true;
        changed_.notify_all();
        // Waiting gives up the mutex, which release() needs. The predicate also covers a release
        // that comes before the wait begins.
        changed_.wait(lock, [&] { return released_; });
      }
    }
    return fd;
  }
  void wait_until_held() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;      // guarded by mutex_
  bool released_ = false;  // guarded by mutex_
};

// Whether the thread is asleep in the kernel (blocked on a lock); Linux only.
bool thread_is_sleeping(long thread_id) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread_id) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The thread name stands in parentheses and may itself contain spaces or ')', so the last ')' is
  // the one to look for. In "12 (name) S 1" the state letter is two characters after it. An
  // unreadable file gives empty text and therefore false.
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

TEST_F(BackupSetsTest, APruneWaitsForTheSetBeingWritten) {
  // A stray folder without plans.json, which any prune removes: it shows the prune ran.
  fs::create_directories(backups() / "import-before-empty");
  Result<BackupContents> contents = collect_backup_contents(store_);
  ASSERT_TRUE(contents);

  HoldingFileSystem holding;
  // Installed before the writer starts, so that its first plans.json.tmp is sure to be caught.
  ScopedFileSystem installed(holding);
  // Starts as an error, so a writer that never stored its result cannot pass the check at the end.
  Result<std::string> written = make_error("not run");
  // The writer gets no keep count, so the removal of the stray folder can be credited to the
  // pruner thread.
  std::thread writer([&] { written = store_backup_set(backups(), "", *contents, std::nullopt); });
  holding.wait_until_held();
  // The set's folder exists but has no plans.json yet: to a prune it looks unfinished.
  ASSERT_TRUE(fs::is_directory(backups() / kStamp));
  ASSERT_FALSE(fs::exists(backups() / kStamp / "plans.json"));

  // 0 means that the pruner has not started yet; the loop below does not look up its state before
  // the id is set.
  std::atomic<long> pruner_id{0};
  std::atomic<bool> pruned{false};
  std::thread pruner([&] {
    pruner_id = static_cast<long>(::syscall(SYS_gettid));
    prune_backups(10);
    pruned = true;
  });
  // Let the pruner reach the lock before the write goes on (bounded; the test stays correct
  // either way, it only gets weaker if the pruner is late).
  for (int spin = 0; spin < 2000000 && !pruned && !(pruner_id != 0 && thread_is_sleeping(pruner_id)); ++spin) {
    std::this_thread::yield();
  }
  // The release must come before the joins: the writer waits for it, and the pruner waits for the
  // writer, so joining first would hang.
  holding.release();
  writer.join();
  pruner.join();

  ASSERT_TRUE(written) << written.error();
  // The set is complete, so the prune did not remove its folder during the time it had no
  // plans.json.
  EXPECT_EQ(folder_names(backups() / kStamp), (std::set<std::string>{"manifest.json", "plans-archive.json",
                                                                     "plans.json", "tombstones.json"}));
  EXPECT_FALSE(fs::exists(backups() / "import-before-empty"));
}

// Zero, negative, fractional and missing values fall back to 10, as do settings that are not an
// object. Text is read with the spaces around it ignored, so " 4 " gives 4, and 1000000 passes
// without being cut to a maximum.
TEST(BackupKeepCount, ReadsTheSettingWithItsFallback) {
  struct Case {
    Json settings;
    std::int64_t expected;
  } cases[] = {
      {Json{{"backupKeepCount", 3}}, 3},
      {Json{{"backupKeepCount", 0}}, 10},
      {Json{{"backupKeepCount", -5}}, 10},
      {Json::object(), 10},
      {Json{{"backupKeepCount", " 4 "}}, 4},
      {Json{{"backupKeepCount", 2.5}}, 10},
      {Json{{"backupKeepCount", 1000000}}, 1000000},
      {Json(nullptr), 10},
  };
  for (const Case& test : cases) EXPECT_EQ(backup_keep_count(test.settings), test.expected) << test.settings;
}

}  // namespace
}  // namespace vaskel
