// The backup list and the restore of a set against real data folders: the list's order and
// texts, every refusal (nothing changed), the safety set, the moves, the rollback when a
// directory blocks a move, the reload in place and the clean-up of every staged file.
#include "backup/restore.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "backup/backup_sets.h"
#include "base/clock.h"
#include "base/file_system.h"
#include "base/mutex.h"
#include "store/data_folder.h"
#include "store/load.h"
#include "store/saver.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDataHome;
using testing::TempDir;
using testing::write_file;

constexpr std::int64_t kNowMs = 1749988800000;  // 2025-06-15T12:00:00.000Z
// kNowMs written as a local time, which matches only because the fixture sets TZ to UTC. A test
// that advances the clock before its restore gets a safety set of another name.
constexpr const char* kSafetyName = "20250615-120000";

// The tests compare these texts byte for byte with the data folder and the safety set, so spacing
// and key order are part of the expectation. The ids differ from those in the set's texts below,
// so an assertion can tell which side it sees.
const std::string kLivePlans = R"({"plans":[{"id":"live","importance":3,"remindAt":"2025-06-16T01:00:00.000Z","status":"pending","title":"本地计划","updatedAt":"2025-06-14T00:00:00.000Z"}],"version":1})";
const std::string kLiveArchive = R"({"plans":[{"id":"old","importance":3,"status":"done","title":"本地已完成","updatedAt":"2025-06-01T00:00:00.000Z"}],"version":1})";
const std::string kLiveTombstones = R"({"tombstones":[{"deletedAt":"2025-06-02T00:00:00.000Z","id":"gone","updatedAt":"2025-06-02T00:00:00.000Z"}],"version":1})";
// This text is written but not compared later, because loading may add default keys. Expectations
// use before_.at("settings.json") instead.
const std::string kLiveSettings = R"({"backupEnabled":true,"lastBackupAt":"2025-06-15T08:00:00.000Z","theme":"light"})";

const std::string kSetPlans = R"({"plans":[{"id":"restored","importance":3,"status":"pending","title":"备份里的计划","updatedAt":"2025-06-10T00:00:00.000Z"}],"version":1})";
const std::string kSetArchive = R"({"plans":[{"id":"done1","importance":3,"status":"done","title":"备份里的已完成","updatedAt":"2025-06-09T00:00:00.000Z"}],"version":1})";
const std::string kSetTombstones = R"({"tombstones":[{"deletedAt":"2025-06-08T00:00:00.000Z","id":"x","updatedAt":"2025-06-08T00:00:00.000Z"}],"version":1})";

using Files = std::map<std::string, std::string>;

// Maps each file name to its length in bytes, not characters, so Chinese titles count by their
// UTF-8 size. For example {"plans.json", "[]"} becomes {"plans.json":2}. The manifest does not
// list itself.
std::string manifest_of(const Files& files) {
  Json manifest = Json::object();
  for (const auto& [name, bytes] : files) manifest[name] = bytes.size();
  return manifest.dump();
}

// The names of the entries of a folder.
std::set<std::string> names_in(const fs::path& folder) {
  // A folder that cannot be opened yields an empty set, because the error_code constructor then
  // gives the end iterator. Subfolders and links are listed too, which data_files() does not do
  // for folders.
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename());
  return names;
}

// Keeps the order of the store, which after a load is the plan file's entries followed by the
// archive's. A plan without an id shows as "?" so that the length still tells the number of plans.
std::vector<std::string> plan_ids(const Store& store) {
  std::vector<std::string> ids;
  for (const Json& plan : store.plans) ids.push_back(plan.value("id", "?"));
  return ids;
}

// Gives each test its own data folder, a fixed zone and clock, and a store loaded from the live
// texts. Tests plant sets under backups(), call restore(), then compare the files with before_ and
// the store with the expected ids.
class RestoreTest : public ::testing::Test {
 protected:
  // The paused flag belongs to the process and not to the store, so it is cleared before the first
  // load as well as in the destructor. Otherwise a test that pauses writes could affect the next
  // one. The files must be in place before reload(), and before_ must be filled before the
  // settings are derived from it.
  RestoreTest() {
    clear_write_paused_for_testing();
    write_file(data_home_ / "plans.json", kLivePlans);
    write_file(data_home_ / "plans-archive.json", kLiveArchive);
    write_file(data_home_ / "tombstones.json", kLiveTombstones);
    write_file(data_home_ / "settings.json", kLiveSettings);
    fs::create_directories(backups());
    reload();
    // The set's settings: the live ones as the load completed them, three keys changed.
    Json settings = Json::parse(before_.at("settings.json"));
    // Starting from the completed settings gives the set every key a load would add. The reload
    // after a restore then has nothing to write, and the live file can be compared with
    // set_settings_ byte for byte.
    settings["backupEnabled"] = false;
    settings["lastBackupAt"] = "2025-06-10T00:00:00.000Z";
    settings["theme"] = "dark";
    set_settings_ = settings.dump();
  }
  ~RestoreTest() override { clear_write_paused_for_testing(); }

  void reload() {
    std::ostringstream diagnostics;
    // The lock covers the replacement of the store and the snapshot taken after it. data_files()
    // reads just the disk and takes no lock, so calling it here cannot deadlock.
    MutexLock lock(store_.mutex);
    store_.store = load_store(diagnostics);
    // The files as the load left them (it may have written the settings' default keys).
    before_ = data_files();
  }

  fs::path backups() const { return data_home_ / "backups"; }

  // Writes exactly the given files and adds no manifest. The folder is created first, so an empty
  // map still leaves a set folder behind.
  void write_set(const std::string& name, const Files& files) {
    fs::create_directories(backups() / name);
    for (const auto& [file, bytes] : files) write_file(backups() / name / file, bytes);
  }
  // A complete set as the program writes it, manifest last.
  void write_full_set(const std::string& name, const Files& files) {
    write_set(name, files);
    write_file(backups() / name / "manifest.json", manifest_of(files));
  }

  // The regular files of the data folder (the backups folder left out).
  Files data_files() const {
    // Reads whatever regular files lie at the top of the folder, not a fixed list of names. A
    // leftover staged or temporary file therefore makes a comparison with before_ fail as well.
    Files files;
    for (const auto& entry : fs::directory_iterator(data_home_.data())) {
      if (entry.is_regular_file()) files[entry.path().filename()] = *read_file(entry.path());
    }
    return files;
  }

  Result<Json> restore(std::string_view name) { return restore_backup_set(store_, name); }

  // Takes the mutex itself, so the tests call it before they take their own lock.
  std::vector<std::string> store_plan_ids() {
    MutexLock lock(store_.mutex);
    return plan_ids(store_.store);
  }

  // Members are built in this order: folder, zone and clock are in place before the constructor
  // body loads the store, and clock_ must come before installed_clock_, which is built from it.
  TempDataHome data_home_;
  ScopedEnv zone_{"TZ", "UTC"};
  FakeClock clock_{kNowMs};
  ScopedClock installed_clock_{clock_};
  GuardedStore store_;
  Files before_;
  std::string set_settings_;
};

// Descending byte order puts "startup-" before "import-before-" before "exit-" before the digits,
// and the longer "20250314-093005-2" before "20250314-093005".
TEST_F(RestoreTest, ListIsByNameDescendingWithPlanCountsAndTimes) {
  // Plan file and archive are added up: 2 + 1 gives the planCount of 3 expected below.
  write_set("20250314-093005", {{"plans.json", R"({"plans":[{},{}]})"}, {"plans-archive.json", R"({"plans":[{}]})"}});
  write_set("20250314-093005-2", {{"plans.json", "[{}, {}]"}});  // a bare array counts 0
  write_set("20241231-235959", {{"plans.json", "not json"}});
  write_set("startup-20250101-000000", {{"plans.json", R"({"plans":[{}]})"}});
  write_set("exit-20250101-000000", {});
  write_set("import-before-20250102-030405", {{"plans.json", R"({"plans":[]})"}});
  write_file(backups() / "20250101-000000", "a file is not a set");
  // The link is listed under its own name and takes its time from that name. Its count of 0 comes
  // from the target's plan file, which is not JSON.
  fs::create_directory_symlink(backups() / "20241231-235959", backups() / "20240101-010101");

  const Json expected = Json::parse(R"([
    {"at":"startup-20250101-000000","name":"startup-20250101-000000","planCount":1},
    {"at":"import-before-20250102-030405","name":"import-before-20250102-030405","planCount":0},
    {"at":"exit-20250101-000000","name":"exit-20250101-000000","planCount":0},
    {"at":"20250314-093005-2","name":"20250314-093005-2","planCount":0},
    {"at":"2025-03-14 09:30:05","name":"20250314-093005","planCount":3},
    {"at":"2024-12-31 23:59:59","name":"20241231-235959","planCount":0},
    {"at":"2024-01-01 01:01:01","name":"20240101-010101","planCount":0}])");
  EXPECT_EQ(list_backups(), expected);

  // A missing backups folder is an empty list, not an error.
  fs::remove_all(backups());
  EXPECT_EQ(list_backups(), Json::array());
}

// Each rejected stamp breaks one thing: the hyphen one place early, an underscore for the hyphen,
// a letter among the digits, one digit too many, or no text at all. Such names come back
// unchanged.
TEST_F(RestoreTest, AtTextOnlyForPlainStamps) {
  const std::pair<const char*, const char*> cases[] = {
      {"20250314-093005", "2025-03-14 09:30:05"}, {"2025031-4093005", "2025031-4093005"},
      {"20250314_093005", "20250314_093005"},     {"2025031a-093005", "2025031a-093005"},
      {"20250314-0930055", "20250314-0930055"},   {"", ""},
  };
  for (const auto& [name, at] : cases) EXPECT_EQ(backup_at_text(name), at) << name;
}

TEST_F(RestoreTest, EveryRefusalLeavesTheDataAndTheBackupsAsTheyWere) {
  const Files good = {{"plans.json", kSetPlans}};
  // Each set is named after its defect and is otherwise acceptable, so a row fails for that one
  // reason. Sets without a manifest are legitimate, which lets the structure checks be reached
  // without one.
  write_set("no-plans", {{"settings.json", "{}"}});
  write_set("plans-not-json", {{"plans.json", "{\"plans\":["}});
  write_set("plans-wrong", {{"plans.json", R"({"list":[]})"}});
  write_set("archive-wrong", {{"plans.json", kSetPlans}, {"plans-archive.json", R"({"plans":{}})"}});
  write_set("archive-not-json", {{"plans.json", kSetPlans}, {"plans-archive.json", "x"}});
  write_set("settings-not-json", {{"plans.json", kSetPlans}, {"settings.json", "{"}});
  write_set("tombstones-not-json", {{"plans.json", kSetPlans}, {"tombstones.json", "["}});
  write_set("tombstones-wrong", {{"plans.json", kSetPlans}, {"tombstones.json", R"({"tombstones":5})"}});
  write_set("settings-unreadable", good);
  // A directory in the place of the file makes the read fail with "Is a directory". That must be
  // refused, whereas a settings.json that is absent is simply not restored.
  fs::create_directories(backups() / "settings-unreadable" / "settings.json");
  write_set("manifest-not-json", good);
  write_file(backups() / "manifest-not-json" / "manifest.json", "{");
  write_set("manifest-array", good);
  write_file(backups() / "manifest-array" / "manifest.json", "[1]");
  write_set("manifest-unreadable", good);
  fs::create_directories(backups() / "manifest-unreadable" / "manifest.json");
  write_set("manifest-missing-file", good);
  write_file(backups() / "manifest-missing-file" / "manifest.json", manifest_of({{"plans.json", kSetPlans}, {"settings.json", "{}"}}));
  write_set("manifest-short", good);
  write_file(backups() / "manifest-short" / "manifest.json", R"({"plans.json":3})");
  // The file is 2 bytes long, so 2.0 would match by value and is still refused. The fraction and
  // the negative number are both reported as 18446744073709551615, which is 2^64 - 1; a plain
  // conversion of -2 would have given a number ending in 614.
  write_set("manifest-fraction", {{"plans.json", "[]"}});
  write_file(backups() / "manifest-fraction" / "manifest.json", R"({"plans.json":2.0})");
  write_set("manifest-negative", {{"plans.json", "[]"}});
  write_file(backups() / "manifest-negative" / "manifest.json", R"({"plans.json":-2})");
  write_file(backups() / "20250101-000000", "a file, not a folder");
  const TempDir outside;
  // The plans outside are valid, so the link is refused for where it leads and not for what it
  // holds.
  write_file(outside / "plans.json", kSetPlans);
  fs::create_directory_symlink(outside.path(), backups() / "link-out");

  struct Case {
    std::string name;
    std::string error;  // the whole text, or its beginning when it ends in "…"
  } cases[] = {
      {"", "非法备份名: "},
      {".", "非法备份名: ."},
      {"..", "非法备份名: .."},
      {"a..b", "非法备份名: a..b"},
      {"a/b", "非法备份名: a/b"},
      {"../backups", "非法备份名: ../backups"},
      {"a\\b", "非法备份名: a\\b"},
      {"a b", "非法备份名: a b"},
      {"备份", "非法备份名: 备份"},
      {std::string(129, 'a'), "非法备份名: " + std::string(129, 'a')},
      {"20990101-000000", "备份不存在: 20990101-000000"},
      {"20250101-000000", "备份不存在: 20250101-000000"},
      {"no-plans", "备份不存在: no-plans"},
      {"link-out", "非法备份路径: link-out"},
      {"plans-not-json", "备份已损坏，无法恢复: [json.exception.parse_error…"},
      {"plans-wrong", "备份结构不正确：需要 {plans:[...]} 或计划数组"},
      {"archive-wrong", "备份归档文件结构不正确：需要 {plans:[...]} 或计划数组"},
      {"archive-not-json", "备份归档文件结构不正确：需要 {plans:[...]} 或计划数组"},
      {"settings-not-json", "备份设置损坏: [json.exception.parse_error…"},
      {"tombstones-not-json", "备份墓碑文件损坏: [json.exception.parse_error…"},
      {"tombstones-wrong", "备份墓碑文件结构不正确：需要 {tombstones:[...]} 或数组"},
      {"settings-unreadable", "Is a directory"},
      {"manifest-not-json", "备份清单已损坏: [json.exception.parse_error…"},
      {"manifest-array", "备份清单格式不正确：需要 {文件名: 字节数}"},
      {"manifest-unreadable", "备份清单读取失败: Is a directory"},
      {"manifest-missing-file", "备份不完整：清单里有 settings.json 但文件缺失（写入可能中断），已中止恢复"},
      {"manifest-short", "备份不完整：plans.json 清单记 3 字节、实际 " + std::to_string(kSetPlans.size()) +
                             " 字节（写入可能中断），已中止恢复"},
      {"manifest-fraction", "备份不完整：plans.json 清单记 18446744073709551615 字节、实际 2 字节（写入可能中断），已中止恢复"},
      {"manifest-negative", "备份不完整：plans.json 清单记 18446744073709551615 字节、实际 2 字节（写入可能中断），已中止恢复"},
  };
  // Taken after the last set is planted and before the first restore. A safety set left behind by
  // a refused restore would show up as an extra name.
  const std::set<std::string> sets_before = names_in(backups());
  for (const Case& row : cases) {
    Result<Json> answer = restore(row.name);
    ASSERT_FALSE(answer.ok()) << row.name;
    const std::string_view expected = row.error;
    if (expected.ends_with("…")) {
      // The ellipsis takes three bytes in UTF-8, so its length is measured instead of subtracting
      // 1.
      EXPECT_TRUE(answer.error().starts_with(expected.substr(0, expected.size() - std::string_view("…").size())))
          << row.name << ": " << answer.error();
    } else {
      EXPECT_EQ(answer.error(), row.error) << row.name;
    }
    // Checked inside the loop, so a refusal that changed something is reported with the name of
    // its own row.
    EXPECT_EQ(data_files(), before_) << row.name;
    EXPECT_EQ(names_in(backups()), sets_before) << row.name;
  }
  EXPECT_EQ(store_plan_ids(), (std::vector<std::string>{"live", "old"}));
}

TEST_F(RestoreTest, AcceptedNames) {
  const std::string names[] = {"20250314-093005", "startup-20250314-093005", "exit-20250314-093005",
                               "20250314-093005-2", "import-before-20250314-093005", "A_b.c-1"};
  for (const std::string& name : names) {
    write_set(name, {{"plans.json", kSetPlans}});
    Result<Json> answer = restore(name);
    EXPECT_TRUE(answer.ok()) << name << ": " << answer.error();
    // Safety sets are named to the second, so one second is the smallest step that gives the next
    // restore a new name.
    clock_.advance_ms(1000);  // a safety set of its own each time
  }
  // A link to another set inside the backups folder is a set like any other.
  fs::create_directory_symlink(backups() / "20250314-093005", backups() / "20250101-010101");
  // The target lies inside the backups folder and was written by the loop above. Together with the
  // link-out case this shows that the resolved location decides, not the fact of being a link.
  Result<Json> linked = restore("20250101-010101");
  EXPECT_TRUE(linked.ok()) << linked.error();
}

TEST_F(RestoreTest, ASuccessfulRestoreReplacesEveryFileAfterTheSafetySet) {
  const Files set = {{"plans.json", kSetPlans}, {"plans-archive.json", kSetArchive},
                     {"tombstones.json", kSetTombstones}, {"settings.json", set_settings_}};
  // The manifest holds the real sizes, so this restore passes through the size check that sets
  // without a manifest skip.
  write_full_set("20250610-080000", set);
  const GuardedStore* const same_store = &store_;

  Result<Json> answer = restore("20250610-080000");
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The answer is the settings object as it stands after the restore, hence the set's theme and
  // not the live "light".
  EXPECT_EQ(answer->value("theme", ""), "dark");

  // The safety set holds the data as it was, and is an unprefixed set that is not pruned here.
  const fs::path safety = backups() / kSafetyName;
  ASSERT_TRUE(fs::is_directory(safety));
  // read_file gives an optional, so a missing file compares unequal and fails the test without
  // being dereferenced.
  EXPECT_EQ(read_file(safety / "plans.json"), kLivePlans);
  EXPECT_EQ(read_file(safety / "plans-archive.json"), kLiveArchive);
  EXPECT_EQ(read_file(safety / "tombstones.json"), kLiveTombstones);
  EXPECT_EQ(read_file(safety / "settings.json"), before_.at("settings.json"));

  // Every live file is the set's, and nothing staged is left behind.
  EXPECT_EQ(data_files(), (Files{{"plans.json", kSetPlans}, {"plans-archive.json", kSetArchive},
                                 {"tombstones.json", kSetTombstones}, {"settings.json", set_settings_}}));
  // Reloaded in place: the same store object, now the set's data.
  EXPECT_EQ(&store_, same_store);
  EXPECT_EQ(store_plan_ids(), (std::vector<std::string>{"restored", "done1"}));
  MutexLock lock(store_.mutex);
  ASSERT_EQ(store_.store.tombstones.size(), 1u);
  EXPECT_EQ(store_.store.tombstones[0].value("id", ""), "x");
  // The safety set was made at 12:00 on 15 June, yet the restored value stays. The backup taken
  // before a restore must not record its own time over the set's settings.
  EXPECT_EQ(store_.store.settings.value("lastBackupAt", ""), "2025-06-10T00:00:00.000Z");
}

TEST_F(RestoreTest, ASetWithoutArchiveDropsTheLiveOneAndKeepsTombstonesAndSettings) {
  // An import snapshot: plan file only, no manifest.
  write_set("import-before-20250612-000000", {{"plans.json", kSetPlans}});
  Result<Json> answer = restore("import-before-20250612-000000");
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The expectation is built from the old state: the plan file is replaced, the archive goes, the
  // rest stays. If the live archive were kept, "old" would be loaded together with the set's
  // plans.
  Files expected = before_;
  expected["plans.json"] = kSetPlans;
  expected.erase("plans-archive.json");
  EXPECT_EQ(data_files(), expected);
  // The live time of 08:00 is kept although a safety set was made at 12:00, so that set leaves
  // lastBackupAt alone here too.
  EXPECT_EQ(answer->value("lastBackupAt", ""), "2025-06-15T08:00:00.000Z");
  EXPECT_EQ(store_plan_ids(), (std::vector<std::string>{"restored"}));
  MutexLock lock(store_.mutex);
  ASSERT_EQ(store_.store.tombstones.size(), 1u);
  EXPECT_EQ(store_.store.tombstones[0].value("id", ""), "gone");
}

// Plants a non-empty directory at the live tombstones.json just before the restore moves
// its staged copy in, so that this last move fails as a real rename does.
class BlockingFileSystem final : public PosixFileSystem {
 public:
  // Reacts to one source name and passes other renames on, so the earlier moves and the rollback
  // run for real. The live file has to be removed first, since a directory cannot be created over
  // it. Its content is lost by this, which is why the test below compares the other three files
  // only.
  int rename(const char* from, const char* to) override {
    if (std::string_view(from).ends_with("/tombstones.json.restore")) {
      std::error_code ignored;
      fs::remove(to, ignored);
      fs::create_directories(fs::path(to) / "blocker", ignored);
    }
    return PosixFileSystem::rename(from, to);
  }
};

TEST_F(RestoreTest, AFailedMoveRollsBackTheFilesAlreadyMoved) {
  const Files set = {{"plans.json", kSetPlans}, {"plans-archive.json", kSetArchive},
                     {"tombstones.json", kSetTombstones}, {"settings.json", set_settings_}};
  write_full_set("20250610-080000", set);
  // A change not written yet: the rollback must not lose it.
  {
    // The block ends the lock before restore() is called on the same guarded store.
    MutexLock lock(store_.mutex);
    store_.store.plans[0]["title"] = "改过还没保存";
    // The flag marks the change as unwritten. The restore has to save it before the safety set is
    // made, or both the set and the rollback would hold the older title.
    store_.store.plans_dirty = true;
  }

  BlockingFileSystem blocking;
  // The blocking file system is installed just for the restore. It is declared outside the lambda
  // so that it outlives the installation.
  Result<Json> answer = [&] {
    ScopedFileSystem installed(blocking);
    return restore("20250610-080000");
  }();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "恢复 tombstones.json 失败：重命名被中断（已回滚到恢复前的数据）");

  // plans.json, settings.json and the archive were moved in and are back; the unsaved change
  // is in plans.json and in the safety set.
  const Files after = data_files();
  // Searched for the new title instead of compared with before_, because this file was rewritten
  // from the changed store before the moves began.
  EXPECT_NE(after.at("plans.json").find("改过还没保存"), std::string::npos);
  EXPECT_EQ(after.at("plans-archive.json"), before_.at("plans-archive.json"));
  EXPECT_EQ(after.at("settings.json"), before_.at("settings.json"));
  EXPECT_NE(read_file(backups() / kSafetyName / "plans.json")->find("改过还没保存"), std::string::npos);
  // Nothing staged or half-written stays: no ".restore", ".rollback" or ".tmp" file.
  for (const std::string& name : names_in(data_home_.data())) {
    EXPECT_EQ(name.find(".restore"), std::string::npos) << name;
    EXPECT_EQ(name.find(".rollback"), std::string::npos) << name;
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
  // The store was reloaded from the files as they are now.
  EXPECT_EQ(store_plan_ids(), (std::vector<std::string>{"live", "old"}));
  MutexLock lock(store_.mutex);
  // The title comes from the reloaded file, which shows that memory and disk agree again after the
  // rollback.
  EXPECT_EQ(store_.store.plans[0].value("title", ""), "改过还没保存");
  EXPECT_EQ(store_.store.settings.value("theme", ""), "light");
}

TEST_F(RestoreTest, AStagingFailureReplacesNothingAndLeavesNoStagedCopy) {
  write_full_set("20250610-080000", {{"plans.json", kSetPlans}, {"tombstones.json", kSetTombstones}});
  // A directory where the staged tombstones go: plans.json.restore is written, this one fails.
  fs::create_directories(data_home_ / "tombstones.json.restore" / "blocker");
  Result<Json> answer = restore("20250610-080000");
  ASSERT_FALSE(answer.ok());
  // The staged copy is put in place by a rename, which fails on the planted directory. The
  // system's reason follows the prefix and is not compared.
  EXPECT_TRUE(answer.error().starts_with("rename 失败: ")) << answer.error();
  EXPECT_EQ(data_files(), before_);
  // data_files() skips directories, so the whole folder is listed by name. The one ".restore"
  // entry allowed is the directory planted above; plans.json.restore, already staged, must have
  // been removed.
  EXPECT_EQ(names_in(data_home_.data()), (std::set<std::string>{"backups", "plans-archive.json", "plans.json",
                                                                "settings.json", "tombstones.json",
                                                                "tombstones.json.restore"}));
  EXPECT_EQ(store_plan_ids(), (std::vector<std::string>{"live", "old"}));
}

TEST_F(RestoreTest, AFailedSafetySetEndsTheRestore) {
  write_full_set("20250610-080000", {{"plans.json", kSetPlans}});
  const std::set<std::string> sets_before = names_in(backups());
  FaultInjectingFileSystem faults;
  // The open fails while the first member of the safety set is written, as the expected text
  // shows. Without that set there would be nothing to go back to, so the restore ends before any
  // live file is touched.
  faults.fail(FileStep::kOpen, EIO);
  Result<Json> answer = [&] {
    ScopedFileSystem installed(faults);
    return restore("20250610-080000");
  }();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "恢复前备份当前数据失败（写入备份 plans.json 失败），已中止恢复，当前数据保持不变");
  EXPECT_EQ(data_files(), before_);
  // The folder begun for the safety set must be gone too, or the list would offer an incomplete
  // backup.
  EXPECT_EQ(names_in(backups()), sets_before);
}

TEST_F(RestoreTest, ALiveFileThatCannotBeReadEndsTheRestoreBeforeAnyMove) {
  write_full_set("20250610-080000", {{"plans.json", kSetPlans}, {"settings.json", set_settings_}});
  // The archive would be deleted by a rollback that took it for absent.
  fs::remove(data_home_ / "plans-archive.json");
  // The inner folder keeps the directory non-empty, so a simple remove cannot delete it. Reading
  // it fails with "Is a directory", which is different from a file that does not exist.
  fs::create_directories(data_home_ / "plans-archive.json" / "inside");
  Result<Json> answer = restore("20250610-080000");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "读取当前数据 plans-archive.json 失败（Is a directory），已中止恢复，当前数据保持不变");
  EXPECT_EQ(read_file(data_home_ / "plans.json"), kLivePlans);
  EXPECT_EQ(read_file(data_home_ / "settings.json"), before_.at("settings.json"));
  EXPECT_TRUE(fs::is_directory(data_home_ / "plans-archive.json" / "inside"));
  // The refusal also leaves no staged plan file behind.
  EXPECT_FALSE(fs::exists(data_home_ / "plans.json.restore"));

  // A live file that is simply missing counts as absent, and the restore goes ahead.
  fs::remove_all(data_home_ / "plans-archive.json");
  // Now two live files are missing and the set contains neither. Both must still be absent at the
  // end, so the restore may not create empty ones.
  fs::remove(data_home_ / "tombstones.json");
  clock_.advance_ms(1000);
  Result<Json> second = restore("20250610-080000");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(read_file(data_home_ / "settings.json"), set_settings_);
  EXPECT_FALSE(fs::exists(data_home_ / "tombstones.json"));
  EXPECT_FALSE(fs::exists(data_home_ / "plans-archive.json"));
}

TEST_F(RestoreTest, ASuccessfulRestoreLiftsThePausedWrites) {
  write_full_set("20250610-080000", {{"plans.json", kSetPlans}});
  // Set before the restore, so the restore itself must be able to write the live files while
  // ordinary saving is paused.
  set_write_paused();
  Result<Json> answer = restore("20250610-080000");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_FALSE(write_paused());
  // Saving works again.
  MutexLock lock(store_.mutex);
  // The set has a single plan, so index 0 is the restored one. The flush runs under the lock, as
  // the store is changed and read there.
  store_.store.plans[0]["title"] = "恢复后再改";
  store_.store.plans_dirty = true;
  flush_store(store_.store);
  EXPECT_NE(read_file(data_home_ / "plans.json")->find("恢复后再改"), std::string::npos);
}

TEST_F(RestoreTest, AFailedRestoreKeepsThePausedWrites) {
  // The truncated plan file makes the set fail its first content check, before anything is
  // replaced. The pause stays because the live data is still what it was when writing was paused.
  write_set("20250610-080000", {{"plans.json", "{"}});
  set_write_paused();
  EXPECT_FALSE(restore("20250610-080000").ok());
  EXPECT_TRUE(write_paused());
}

}  // namespace
}  // namespace vaskel
