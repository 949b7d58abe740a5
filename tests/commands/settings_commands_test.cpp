// The settings commands and the manual backup through the dispatcher on the headless shell:
// the answers, settings.json on disk, the side effects of a change in their place before the
// after-change step, and the backup set with its recorded time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/settings_effects.h"
#include "app/tray_menu.h"
#include "commands/settings_commands.h"
#include "core/events.h"
#include "reminders/mini_bar.h"
#include "store/time_text.h"
#include "support/headless_fixture.h"

namespace vaskel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::HeadlessFixture;
using testing::HeadlessFixtureOptions;

constexpr std::int64_t kNow = 1749988800000;  // the fixture's clock

std::shared_ptr<const CommandRegistry> settings_registry() {
  auto registry = std::make_shared<CommandRegistry>();
  const Status registered = register_settings_commands(*registry, apply_settings_change);
  if (!registered) throw std::runtime_error(registered.error());
  return registry;
}

class Harness {
 public:
  // `settings_json`: the settings.json of the data folder at start; empty for none.
  explicit Harness(std::string settings_json = "") {
    HeadlessFixtureOptions options;
    options.registry = settings_registry();
    if (!settings_json.empty()) options.data_files = {{"settings.json", std::move(settings_json)}};
    fixture = std::make_unique<HeadlessFixture>(std::move(options));
    fixture->shell->clear_log();
  }

  Result<Json> try_call(std::string name, Json arguments = Json::object()) {
    Result<Json> answer = fixture->shell->invoke("main", std::move(name), std::move(arguments));
    fixture->settle();
    return answer;
  }
  Json call(std::string name, Json arguments = Json::object()) {
    Result<Json> answer = try_call(name, std::move(arguments));
    EXPECT_TRUE(answer.ok()) << name << ": " << (answer ? "" : answer.error());
    return answer ? *answer : Json("<refused>");
  }
  Json update(Json patch) { return call("update_settings", {{"patch", std::move(patch)}}); }

  std::optional<std::string> settings_bytes() const {
    return testing::read_file(fixture->data_home / "settings.json");
  }
  Json settings_file() const { return parse_json(settings_bytes().value_or("null")).value(); }
  Json stored() const {
    std::lock_guard lock(fixture->store->mutex);
    return fixture->store->store.settings;
  }
  std::size_t data_changed_count() const {
    return fixture->shell->log_lines("emit * data-changed null").size();
  }
  // The position of the first log line starting with `prefix`; the log's size when none.
  std::size_t position_of(std::string_view prefix) const {
    const std::vector<std::string> log = fixture->shell->log();
    for (std::size_t index = 0; index < log.size(); ++index) {
      if (log[index].starts_with(prefix)) return index;
    }
    return log.size();
  }

  std::unique_ptr<HeadlessFixture> fixture;
};

TEST(GetSettings, AnswersTheStoredObjectAndChangesNothing) {
  Harness harness(R"({"theme":"dark","petEnabled":true,"volume":0.25})");
  const Json answer = harness.call("get_settings");
  EXPECT_EQ(answer, harness.settings_file());
  EXPECT_EQ(answer.at("theme"), "dark");
  EXPECT_EQ(answer.at("petEnabled"), true);
  EXPECT_EQ(answer.at("snoozeMinutes"), 30);  // a default the file lacked
  EXPECT_EQ(answer.at("tags").size(), 12u);
  EXPECT_EQ(harness.data_changed_count(), 0u);
}

// The answer is the whole object after the merge, and settings.json holds exactly it.
TEST(UpdateSettings, MergesKeepingKindsAndWritesTheFileAtOnce) {
  Harness harness;
  const Json answer = harness.update(
      {{"volume", 1}, {"snoozeMinutes", 45.5}, {"miniBarX", "left"}, {"theme", "blue"}, {"mvShowHistory", true}});
  EXPECT_EQ(answer.at("volume"), 1);
  EXPECT_EQ(answer.at("snoozeMinutes"), 30);
  EXPECT_EQ(answer.at("miniBarX"), "left");
  EXPECT_EQ(answer.at("theme"), "light");
  EXPECT_EQ(answer.at("mvShowHistory"), true);
  EXPECT_EQ(answer.at("tags").size(), 12u);
  EXPECT_EQ(harness.settings_bytes(), dump_compact(answer));
  EXPECT_EQ(harness.call("get_settings"), answer);
  EXPECT_EQ(harness.data_changed_count(), 1u);
}

TEST(UpdateSettings, APatchThatIsNoObjectChangesNothingButRewritesTheFile) {
  for (const Json& patch : {Json(nullptr), Json(5), Json("theme"), Json::array({"theme", "dark"})}) {
    SCOPED_TRACE(dump_compact(patch));
    Harness harness;
    const Json before = harness.stored();
    std::filesystem::remove(harness.fixture->data_home / "settings.json");
    EXPECT_EQ(harness.update(patch), before);
    EXPECT_EQ(harness.settings_file(), before);
    EXPECT_EQ(harness.data_changed_count(), 1u);
  }
}

TEST(UpdateSettings, WithoutAPatchIsRefusedBeforeAnythingRuns) {
  Harness harness;
  const std::optional<std::string> before = harness.settings_bytes();
  const Result<Json> answer = harness.try_call("update_settings", {{"theme", "dark"}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), missing_argument_text("update_settings", "patch"));
  EXPECT_EQ(harness.settings_bytes(), before);
  EXPECT_THAT(harness.fixture->shell->log(), IsEmpty());
}

// The answer is read after the side effects: a launch-at-login failure they recorded is in
// it, so the page does not report it as a success.
TEST(UpdateSettings, AnswerCarriesALaunchAtLoginFailure) {
  Harness harness;
  ASSERT_TRUE(harness.fixture->open_window("main").ok());
  harness.fixture->shell->set_launch_at_login_error("拒绝访问");
  harness.fixture->shell->clear_log();
  const Json answer = harness.update({{"autoStart", true}});
  EXPECT_EQ(answer.at("autoStart"), false);
  EXPECT_EQ(answer.at("autoStartLastError"), "开机自启失败：拒绝访问");
  EXPECT_EQ(harness.settings_file(), answer);
  EXPECT_THAT(harness.fixture->shell->log_lines("emit main autostart-failed"), ElementsAre("emit main autostart-failed null"));

  harness.fixture->shell->set_launch_at_login_error(std::nullopt);
  const Json fixed = harness.update({{"autoStart", true}});
  EXPECT_EQ(fixed.at("autoStart"), true);
  EXPECT_EQ(fixed.at("autoStartLastError"), "");
  EXPECT_TRUE(harness.fixture->shell->launch_at_login_state());
}

// Launch at login, theme, reminder bar and tray menu, in that order, all before the
// after-change step; no store lock is held while any event goes out.
TEST(UpdateSettings, SideEffectsComeBeforeTheAfterChangeStep) {
  Harness harness;
  HeadlessShell& shell = *harness.fixture->shell;
  ASSERT_TRUE(harness.fixture->open_window("main").ok());
  WindowOptions hidden;
  hidden.visible = false;
  ASSERT_TRUE(harness.fixture->open_window(std::string(kMiniBarLabel), hidden).ok());
  ASSERT_TRUE(shell.create_tray(tray_options(build_tray_menu(shell).value())).ok());
  shell.clear_log();

  std::mutex mutex;
  std::vector<std::string> under_lock;
  Mutex* store_mutex = &harness.fixture->store->mutex;
  ScopedEventProbe probe([&](const EventInfo& event) {
    bool held = false;
    // Tried from another thread: the sending thread's own hold cannot be taken there.
    std::thread tester([&] {
      if (store_mutex->try_lock()) store_mutex->unlock();
      else held = true;
    });
    tester.join();
    std::lock_guard lock(mutex);
    if (held) under_lock.push_back(std::string(event.name));
  });

  const Json answer = harness.update({{"autoStart", true}, {"theme", "dark"}, {"miniBarVisible", true}});
  EXPECT_EQ(answer.at("miniBarVisible"), true);

  const std::size_t autostart = harness.position_of("autostart on");
  const std::size_t theme = harness.position_of(R"(emit * theme-changed {"theme":"dark"})");
  const std::size_t bar = harness.position_of("show minibar");
  const std::size_t tray = harness.position_of("tray_menu tray");
  const std::size_t bar_data = harness.position_of("emit minibar minibar-data");
  const std::size_t changed = harness.position_of("emit * data-changed null");
  const std::size_t end = shell.log().size();
  EXPECT_LT(autostart, theme);
  EXPECT_LT(theme, bar);
  EXPECT_LT(bar, tray);
  EXPECT_LT(tray, changed);
  EXPECT_LT(bar_data, changed);
  EXPECT_LT(changed, end);
  EXPECT_EQ(harness.data_changed_count(), 1u);
  std::lock_guard lock(mutex);
  EXPECT_THAT(under_lock, IsEmpty());
}

TEST(BackupNow, MakesASetRecordsTheTimeAndRunsTheAfterChangeStep) {
  // Manual backups do not depend on the switch for automatic ones.
  Harness harness(R"({"backupEnabled":false})");
  const Json first = harness.call("backup_now");
  ASSERT_EQ(first.at("ok"), true);
  const std::string name = first.at("name").get<std::string>();
  EXPECT_EQ(name.size(), 15u);
  const std::filesystem::path set = harness.fixture->data_home / "backups" / name;
  for (const char* member : {"plans.json", "plans-archive.json", "tombstones.json", "settings.json", "manifest.json"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(set / member)) << member;
  }
  EXPECT_EQ(harness.settings_file().at("lastBackupAt"), format_ms_iso(kNow));
  EXPECT_EQ(harness.data_changed_count(), 1u);

  const Json second = harness.call("backup_now");
  EXPECT_EQ(second, (Json{{"name", name + "-2"}, {"ok", true}}));
}

TEST(BackupNow, PrunesByTheKeepCount) {
  Harness harness(R"({"backupKeepCount":1})");
  const std::filesystem::path backups = harness.fixture->data_home / "backups";
  std::filesystem::create_directories(backups / "20200101-000000");
  testing::write_file(backups / "20200101-000000" / "plans.json", R"({"plans":[],"version":1})");
  std::filesystem::last_write_time(backups / "20200101-000000",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
  const Json answer = harness.call("backup_now");
  ASSERT_EQ(answer.at("ok"), true);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(backups)) left.push_back(entry.path().filename().string());
  EXPECT_THAT(left, ElementsAre(answer.at("name").get<std::string>()));
}

// A file where the backups folder should be: the failure is the answer, nothing is recorded,
// and the after-change step still runs.
TEST(BackupNow, AFailedBackupIsReportedAndRecordsNothing) {
  Harness harness;
  const std::filesystem::path backups = harness.fixture->data_home / "backups";
  std::filesystem::remove_all(backups);
  testing::write_file(backups, "not a folder");
  EXPECT_EQ(harness.call("backup_now"), (Json{{"ok", false}, {"error", "无法创建备份目录"}}));
  EXPECT_EQ(harness.settings_file().at("lastBackupAt"), nullptr);
  EXPECT_EQ(harness.data_changed_count(), 1u);
}

}  // namespace
}  // namespace vaskel
