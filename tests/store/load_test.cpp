// The start-up load against real data folders: each folder under fixtures/ holds the files a
// user might have, and its expected/ folder every top-level file the data folder must hold
// afterwards, byte for byte (quarantined copies under their local-time names included).
// The clock stands at 2024-03-01T08:00:00Z in Shanghai, 16:00:00 local time.
#include "store/load.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/scoped_time_zone.h"
#include "store/data_folder.h"
#include "store/plan_record.h"
#include "store/saver.h"
#include "store/settings.h"
#include "store/tags.h"
#include "store/time_text.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

constexpr std::int64_t kNow = 1709280000000;  // 2024-03-01T08:00:00Z
// The quarantine suffix in local time: 08:00 UTC is 16:00 in Shanghai (UTC+8). It has to change
// together with kNow and the zone set in LoadTest.
constexpr const char* kStamp = "20240301-160000";
// The text expected in Store::last_save_error while writes are paused, both right after the load
// and after each refused save. The diagnostics line for the same event is worded differently and
// names the file.
constexpr const char* kPausedText = "数据文件读取失败且无法留存现场，已暂停写盘以保护原文件";

// Built from the path the compiler saw, so the source tree must still be there when the tests run.
fs::path fixture_root() { return fs::path(__FILE__).parent_path() / "fixtures"; }

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty: an empty text is found at every position and the loop
// would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The top-level regular files of a folder with their bytes.
std::map<std::string, std::string> regular_files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // Iterating a folder that does not exist would throw. Returning an empty map instead lets an
  // absent folder count as one without files.
  if (!fs::exists(folder)) return files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    // Folders and pipes are left out, so a quarantined folder has to be checked by a test of its
    // own. A file that cannot be read stays in the map as "?" and shows up as a difference instead
    // of vanishing.
    if (entry.is_regular_file()) files[entry.path().filename().string()] = read_file(entry.path()).value_or("?");
  }
  return files;
}

// Copies a fixture's data files (not its expected/ folder) into a data folder.
void copy_fixture(const std::string& fixture, const fs::path& data_folder) {
  const fs::path source = fixture_root() / fixture;
  // A failed assertion leaves this helper only; the calling test carries on with an empty data
  // folder.
  ASSERT_TRUE(fs::is_directory(source)) << source;
  for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
    if (entry.path().filename() == "expected") continue;
    // Created only once there is something to copy, so a fixture with nothing but expected/ starts
    // without any data folder.
    fs::create_directories(data_folder);
    // Recursive because some fixtures put a folder with contents where a file belongs.
    fs::copy(entry.path(), data_folder / entry.path().filename(), fs::copy_options::recursive);
  }
}

// Runs the load in a temporary home with a fixed clock and zone. load_store is given no path, so
// the home must be in place before a test calls it, and its output is gathered in diagnostics_ for
// comparison.
class LoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pause flag, the parse cache and the id counter belong to the process, not to a Store, so
    // an earlier test could otherwise change the outcome of this one.
    clear_write_paused_for_testing();
    clear_time_parse_cache_for_test();
    reset_plan_id_counter_for_test(0);
  }
  // Cleared again here because a test that ends paused would block the plan writes of tests from
  // other fixtures in the same process.
  void TearDown() override { clear_write_paused_for_testing(); }

  void lay_out(const std::string& fixture) { copy_fixture(fixture, home_.data()); }

  Store load(const std::string& fixture) {
    lay_out(fixture);
    return load_store(diagnostics_);
  }

  // Works on a copy of the text, so diagnostics_ is not consumed. The newline that ends the last
  // line yields no extra empty entry.
  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    std::istringstream in(diagnostics_.str());
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }

  std::string data(const char* name) const { return (home_.data() / name).string(); }

  // Members are built in this order and destroyed in reverse: clock_ has to exist before
  // scoped_clock_ installs it and must outlive it.
  testing::TempDataHome home_{testing::TempDataHome::Create::kNothing};
  testing::ScopedTimeZone zone_{"Asia/Shanghai"};
  FakeClock clock_{kNow};
  ScopedClock scoped_clock_{clock_};
  std::ostringstream diagnostics_;
};

struct Scenario {
  const char* fixture;
  // "{data}" stands for the data folder, "{stamp}" for the quarantine time stamp and
  // "{json_error}" for the parser's text on the fixture file named in `damaged`.
  std::vector<std::string> lines;
  // Also the expected state of last_save_error and of both dirty flags after the load.
  bool paused = false;
  // Null when no expected line contains "{json_error}".
  const char* damaged = nullptr;
};

TEST_F(LoadTest, EveryStartUpScenarioLeavesTheExpectedFilesAndLines) {
  // In these fixtures a folder stands in the file's place, so reading fails with the system's text
  // for that error.
  const std::string read_plans = "[store] 读取 {data}/plans.json 失败: Is a directory";
  const std::string read_settings = "[store] 读取 {data}/settings.json 失败: Is a directory";
  const std::string paused_line = "[store] {data}/plans.json 读取失败且无法留存现场，已暂停写盘保护原文件";
  const std::string settings_kept = "[store] settings 读取失败且无法留存现场，本次沿用默认设置";
  // An empty list of lines demands a silent load. A third value of true marks the cases in which a
  // plan file could be neither read nor set aside.
  const Scenario scenarios[] = {
      {"first_start", {}},
      {"done_in_plans", {}},
      {"duplicates", {}},
      {"repairs", {}},
      {"non_objects", {}},
      {"blank_ids", {}},
      {"misplaced_archive", {}},
      {"unchanged", {}},
      {"byte_order_mark", {}},
      {"plans_not_utf8",
       {"[store] {data}/plans.json 非 UTF-8 编码，已备份为 {data}/plans.json.corrupt-{stamp}（常见于记事本另存为 ANSI）"}},
      {"plans_not_json", {"[store] {data}/plans.json JSON 损坏，已备份为 {data}/plans.json.corrupt-{stamp}：{json_error}"},
       false, "plans.json"},
      {"plans_wrong_shape",
       {"[store] {data}/plans.json 结构异常（无 plans 数组），已备份为 {data}/plans.json.corrupt-{stamp}"}},
      {"archive_wrong_shape",
       {"[store] {data}/plans-archive.json 结构异常（无 plans 数组），已备份为 {data}/plans-archive.json.corrupt-{stamp}"}},
      {"plans_read_error", {read_plans}},
      {"plans_paused", {read_plans, paused_line}, true},
      {"plans_damaged_unmovable", {paused_line}, true},
      // An earlier quarantine copy with the same name is never replaced.
      {"plans_earlier_quarantine_kept", {paused_line}, true},
      {"settings_not_utf8",
       {"[store] settings.json 非 UTF-8 编码，已备份为 {data}/settings.json.corrupt-{stamp}（常见于记事本另存为 ANSI）"}},
      {"settings_not_json", {"[store] settings.json JSON 损坏，已备份为 {data}/settings.json.corrupt-{stamp}：{json_error}"},
       false, "settings.json"},
      {"settings_array", {"[store] settings.json 结构异常（非 JSON 对象），已备份为 {data}/settings.json.corrupt-{stamp}"}},
      {"settings_read_error", {read_settings}},
      {"settings_unreadable_unmovable", {read_settings, settings_kept}},
      {"settings_damaged_unmovable", {settings_kept}},
      {"settings_kinds_unchecked", {}},
      {"tombstones_mixed", {}},
      // A damaged tombstone file keeps its bytes: the next deletion would replace it.
      {"tombstones_not_json", {"[store] tombstones.json JSON 损坏，已备份为 {data}/tombstones.json.corrupt-{stamp}：{json_error}"},
       false, "tombstones.json"},
      {"tombstones_wrong_shape",
       {"[store] tombstones.json 结构异常（无 tombstones 数组），已备份为 {data}/tombstones.json.corrupt-{stamp}"}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.fixture);
    // SetUp runs once for the whole table, so each row gets its own home and repeats the resets.
    // Without them a paused row would pause the rows after it.
    testing::TempDataHome home(testing::TempDataHome::Create::kNothing);
    clear_write_paused_for_testing();
    reset_plan_id_counter_for_test(0);
    clear_time_parse_cache_for_test();
    const fs::path source = fixture_root() / s.fixture;
    copy_fixture(s.fixture, home.data());
    std::string json_error;
    // The text is taken from the parser itself, on the untouched fixture, so the table does not
    // depend on the JSON library's wording. A fixture that parses after all has no error to read
    // here.
    if (s.damaged != nullptr) json_error = parse_json(read_file(source / s.damaged).value()).error();

    std::ostringstream diagnostics;
    const Store store = load_store(diagnostics);

    std::string expected_lines;
    for (const std::string& line : s.lines) {
      std::string filled = replace_all(line, "{data}", home.data().string());
      filled = replace_all(filled, "{stamp}", kStamp);
      // The parser's text goes in last, so it is not searched for the other two placeholders.
      expected_lines += replace_all(filled, "{json_error}", json_error) + "\n";
    }
    // Compared as one text, which checks the number and order of the lines as well as their
    // wording.
    EXPECT_EQ(diagnostics.str(), expected_lines);
    EXPECT_EQ(regular_files(home.data()), regular_files(source / "expected"));
    EXPECT_TRUE(fs::is_directory(home / "backups"));
    EXPECT_EQ(write_paused(), s.paused);
    EXPECT_EQ(store.last_save_error.has_value(), s.paused);
    // True only if both flags equal `paused`: after a normal load nothing is left to write, while
    // a paused one keeps both files marked as unsaved.
    EXPECT_FALSE(store.plans_dirty != s.paused || store.archive_dirty != s.paused);
    // Whatever state settings.json was in, even an array or unreadable, the settings in memory
    // must end up with a tag list.
    const Json* tags = find_key(store.settings, "tags");
    EXPECT_TRUE(tags != nullptr && tags->is_array());
  }
}

// What cannot be read as a file is set aside with one clear line and the start goes on: a
// named pipe in plans.json's place (opening it for reading would wait for a writer for ever)
// and a file above the size bound (sparse here, so nothing is written or read).
TEST_F(LoadTest, APipeOrAnOversizedFileAtAPlanFileIsSetAsideWithoutWaiting) {
  fs::create_directories(home_.data());
  ASSERT_EQ(::mkfifo(data("plans.json").c_str(), 0600), 0);
  const fs::path archive = home_.data() / "plans-archive.json";
  { std::ofstream create(archive); }
  // 268,435,457 bytes, one more than 256 MiB.
  fs::resize_file(archive, (256u << 20) + 1);

  // A promise and a detached thread rather than std::async, whose future would block in its
  // destructor until the load ended and so turn a hang into a test that cannot fail.
  std::promise<Store> loaded;
  std::future<Store> result = loaded.get_future();
  std::thread([&loaded, this] { loaded.set_value(load_store(diagnostics_)); }).detach();
  // A bound on a hang, never a wait for time to pass: the load returns at once.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the load waits on the pipe";
  const Store store = result.get();

  const std::string stamp = std::string(".json.corrupt-") + kStamp;
  // The plan file is reported before the archive. Reading diagnostics_ here is in order because
  // the load finished writing to it before the future became ready.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "[store] 读取 " + data("plans.json") + " 失败: 不是普通文件",
                         "[store] 读取 " + data("plans-archive.json") + " 失败: 文件过大"}));
  // It is still a pipe under the new name, so it was renamed and not copied through a read.
  EXPECT_TRUE(fs::is_fifo(home_.data() / ("plans" + stamp)));
  EXPECT_EQ(fs::file_size(home_.data() / ("plans-archive" + stamp)), (256u << 20) + 1);
  EXPECT_FALSE(fs::exists(data("plans-archive.json")));
  EXPECT_TRUE(store.plans.empty());
  // Both files were moved out of the way, so later saves cannot destroy anything and need no
  // pause.
  EXPECT_FALSE(write_paused());
}

TEST_F(LoadTest, FirstStartCreatesTheFoldersAndOnlySettings) {
  Store store = load_store(diagnostics_);
  EXPECT_TRUE(fs::is_directory(home_ / "backups"));
  EXPECT_FALSE(fs::exists(home_ / "plans.json"));
  EXPECT_FALSE(fs::exists(home_ / "plans-archive.json"));
  EXPECT_FALSE(fs::exists(home_ / "tombstones.json"));
  EXPECT_TRUE(store.plans.empty());
  // The defaults: twelve tags and the light theme.
  EXPECT_EQ(find_key(store.settings, "tags")->size(), 12u);
  EXPECT_EQ(store.settings.at("theme"), "light");
}

TEST_F(LoadTest, DuplicatesAreDecidedByTheInstant) {
  Store store = load("duplicates");
  std::vector<std::string> kept;
  // Joining id and title lets one comparison show which copy of each plan won and in which order
  // the winners stand.
  for (const Json& plan : store.plans) kept.push_back(plan.at("id").get<std::string>() + ":" + plan.at("title").get<std::string>());
  EXPECT_EQ(kept, (std::vector<std::string>{"same:plans copy", "twice:second", "later:archive copy", "odd:archive copy"}));
  // The index holds positions in store.plans: "later" is the third entry, hence 2.
  EXPECT_EQ(store.id_index.at("later"), 2u);
  EXPECT_EQ(store.id_index.size(), 4u);
}

TEST_F(LoadTest, BlankIdsAreNotDuplicatesOfEachOther) {
  Store store = load("blank_ids");
  ASSERT_EQ(store.plans.size(), 3u);
  EXPECT_EQ(store.plans[0].at("title"), "一");
  EXPECT_EQ(store.plans[2].at("title"), "三");
  // The index is keyed by id, so three entries for three plans mean that each blank id was
  // replaced by a different new one.
  EXPECT_EQ(store.id_index.size(), 3u);
}

TEST_F(LoadTest, EntriesThatAreNotObjectsAreWrittenBackInPlace) {
  Store store = load("non_objects");
  EXPECT_EQ(store.plans.front(), Json(1));
  store.plans.push_back(Json{{"id", "y"}, {"importance", 3}, {"status", "pending"}});
  // A change to store.plans is not noticed by itself; the flag tells flush_store which file to
  // write.
  store.plans_dirty = true;
  flush_store(store);
  EXPECT_EQ(read_file(home_ / "plans.json"),
            "{\"plans\":[1,{\"id\":\"x\",\"importance\":3,\"status\":\"pending\",\"title\":\"需修复\"},2,"
            "{\"id\":\"y\",\"importance\":3,\"status\":\"pending\"}],\"version\":1}");
  // And a second start reads them back unchanged without writing again.
  const std::string before = read_file(home_ / "plans.json").value();
  Store again = load_store(diagnostics_);
  // Four entries: 1, "x", 2 and "y". "y" lacks most keys of a full plan, yet the file stays the
  // same, so a load does not rewrite a plan just to fill them in.
  EXPECT_EQ(again.plans.size(), 4u);
  EXPECT_EQ(read_file(home_ / "plans.json"), before);
}

TEST_F(LoadTest, APlanDeletedFromAMisplacedArchiveStaysDeleted) {
  Store store = load("misplaced_archive");
  // Delete "b" the way the plan command does for a pending plan: only plans.json is dirty.
  std::erase_if(store.plans, [](const Json& plan) { return plan_id_of(plan) == "b"; });
  // Erasing shifts the later plans forward, so the positions in the index must be rebuilt before
  // the store is used again.
  reindex_plans(store);
  store.plans_dirty = true;
  flush_store(store);
  Store again = load_store(diagnostics_);
  // The flush left the archive file alone. A copy of "b" still in it would return now, so the
  // first load must already have moved it out on disk.
  EXPECT_EQ(again.id_index.count("b"), 0u);
  EXPECT_EQ(again.id_index.count("c"), 1u);
}

TEST_F(LoadTest, PausedWritesKeepTheUnreadableFileAndReportEverySave) {
  Store store = load("plans_paused");
  EXPECT_EQ(store.last_save_error, kPausedText);
  store.plans.push_back(Json{{"id", "new"}, {"status", "pending"}});
  // Emptied so that the check after the flush proves that the save itself reports the pause, not
  // that the load's message is still there.
  store.last_save_error.reset();
  store.plans_dirty = true;
  flush_store(store);
  EXPECT_EQ(store.last_save_error, kPausedText);
  // The obstacle is still the original folder: the flush neither replaced nor removed it.
  EXPECT_TRUE(fs::is_directory(home_ / "plans.json"));
  EXPECT_EQ(read_file(home_ / "plans-archive.json"),
            read_file(fixture_root() / "plans_paused" / "plans-archive.json"));
  // Settings and tombstones are still written.
  EXPECT_TRUE(merge_settings(store, Json{{"theme", "dark"}}, diagnostics_).is_object());
  EXPECT_NE(read_file(home_ / "settings.json").value_or("").find("\"theme\":\"dark\""), std::string::npos);
}

TEST_F(LoadTest, ADamagedPlanFileThatCannotBeMovedIsNeverOverwritten) {
  Store store = load("plans_damaged_unmovable");
  // No line may claim a backup, since the file could not be moved.
  EXPECT_EQ(diagnostics_.str().find("已备份为"), std::string::npos);
  store.plans_dirty = true;
  flush_store(store);
  EXPECT_EQ(read_file(home_ / "plans.json"), read_file(fixture_root() / "plans_damaged_unmovable" / "plans.json"));
}

TEST_F(LoadTest, QuarantinedFoldersKeepTheirContents) {
  for (const char* fixture : {"plans_read_error", "settings_read_error"}) {
    SCOPED_TRACE(fixture);
    testing::TempDataHome home(testing::TempDataHome::Create::kNothing);
    copy_fixture(fixture, home.data());
    load_store(diagnostics_);
    const std::string name = std::string(fixture) == "plans_read_error" ? "plans.json" : "settings.json";
    // The comparison of top-level files skips folders, so this looks for an entry inside the
    // renamed folder to show that it moved with its contents.
    EXPECT_TRUE(fs::exists(home / (name + ".corrupt-" + kStamp) / "keep"));
  }
}

TEST_F(LoadTest, SettingsThatCouldNotBeSetAsideAreWrittenOnlyByARealChange) {
  Store store = load("settings_damaged_unmovable");
  EXPECT_EQ(store.settings.at("theme"), "light");
  EXPECT_EQ(find_key(store.settings, "tags")->size(), 12u);
  const std::string damaged = read_file(fixture_root() / "settings_damaged_unmovable" / "settings.json").value();
  // The defaults are used in memory only; the load leaves the damaged bytes on disk.
  EXPECT_EQ(read_file(home_ / "settings.json"), damaged);
  // Unlike plans, settings reach the disk in this call, without a flush. The whole object is
  // written, so the twelve default tags appear beside the new volume.
  merge_settings(store, Json{{"volume", 1}}, diagnostics_);
  const Json written = parse_json(read_file(home_ / "settings.json").value()).value();
  EXPECT_EQ(written.at("volume"), 1);
  EXPECT_EQ(written.at("tags").size(), 12u);
}

TEST_F(LoadTest, SettingsTombstonesAndPlansAreReadPastAByteOrderMark) {
  Store store = load("byte_order_mark");
  // The default theme is light, so "dark" proves that the file was read and not replaced by
  // defaults.
  EXPECT_EQ(store.settings.at("theme"), "dark");
  EXPECT_EQ(store.settings.at("volume"), 0.7);
  ASSERT_EQ(store.plans.size(), 2u);
  EXPECT_EQ(store.plans[0].at("title"), "带 BOM");
  ASSERT_EQ(store.tombstones.size(), 1u);
  EXPECT_EQ(store.tombstones[0].at("id"), "gone");
}

TEST_F(LoadTest, SettingsKindsAreNotCheckedAtLoad) {
  Store store = load("settings_kinds_unchecked");
  // A text where a number belongs is kept, and so is a key the program does not define.
  EXPECT_EQ(store.settings.at("volume"), "loud");
  EXPECT_EQ(store.settings.at("custom"), Json::array({1}));
}

TEST_F(LoadTest, OnlyCompleteTombstonesAreKept) {
  Store store = load("tombstones_mixed");
  ASSERT_EQ(store.tombstones.size(), 1u);
  EXPECT_EQ(store.tombstones[0].at("id"), "a");
  Store broken = load_store(diagnostics_);
  EXPECT_EQ(broken.tombstones.size(), 1u);
  // One stream serves both loads, so incomplete tombstones are dropped without a line the first
  // time too.
  EXPECT_EQ(diagnostics_.str(), "");
}

TEST_F(LoadTest, DiagnosticsGoToStandardErrorByDefault) {
  // Only lays out the files: the fixture's load() would pass diagnostics_ and bypass the default
  // stream.
  lay_out("plans_wrong_shape");
  ::testing::internal::CaptureStderr();
  const Store store = load_store();
  const std::string captured = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(captured, "[store] " + data("plans.json") + " 结构异常（无 plans 数组），已备份为 " +
                          data("plans.json.corrupt-20240301-160000") + "\n");
  EXPECT_EQ(store.plans.size(), 1u);  // the archive's plan
}

TEST_F(LoadTest, CorruptFileNameUsesTheLocalTime) {
  EXPECT_EQ(corrupt_file_name("/d/plans.json"), fs::path("/d/plans.json.corrupt-20240301-160000"));
  EXPECT_EQ(corrupt_file_name("/d/settings.json"), fs::path("/d/settings.json.corrupt-20240301-160000"));
  zone_.set("America/New_York");
  // The zone is looked up at each call: the same instant is 03:00 in New York, five hours behind
  // UTC on that date.
  EXPECT_EQ(corrupt_file_name("/d/plans-archive.json"), fs::path("/d/plans-archive.json.corrupt-20240301-030000"));
}

TEST_F(LoadTest, ReadPlansFileAcceptsBothDocumentForms) {
  fs::create_directories(home_.data());
  testing::write_file(home_ / "a.json", "[1,{\"id\":\"x\"}]");
  testing::write_file(home_ / "b.json", "{\"plans\":[{\"id\":\"y\"}],\"version\":1}");
  // A bare array and an object with a "plans" array give the same kind of list, and entries that
  // are not objects are kept. A file that does not exist gives an empty list and no line.
  EXPECT_EQ(read_plans_file(home_ / "a.json", diagnostics_), (std::vector<Json>{1, Json{{"id", "x"}}}));
  EXPECT_EQ(read_plans_file(home_ / "b.json", diagnostics_), (std::vector<Json>{Json{{"id", "y"}}}));
  EXPECT_TRUE(read_plans_file(home_ / "missing.json", diagnostics_).empty());
  EXPECT_EQ(diagnostics_.str(), "");
}

}  // namespace
}  // namespace vaskel
