// The backup list, the backups folder and the restore through the dispatcher on the headless
// shell: after a successful restore every queued or showing reminder is dropped, the pop-up
// hidden and told "reminder-reset", the restored settings applied as one whole patch and the
// pages told once; after a refused restore none of that happens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "commands/backup_commands.h"
#include "core/window_labels.h"
#include "store/data_folder.h"
#include "support/headless_fixture.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::HeadlessFixture;
using testing::HeadlessFixtureOptions;
using testing::write_file;

// The plan the app starts with. The ids "live" and "restored" let store_ids() tell which of the
// two files the store holds.
const std::string kLivePlans =
    R"({"plans":[{"id":"live","importance":3,"remindAt":"2025-06-15T11:00:00.000Z","status":"pending","title":"本地计划","updatedAt":"2025-06-14T00:00:00.000Z"}],"version":1})";
const std::string kSetPlans =
    R"({"plans":[{"id":"restored","importance":3,"status":"pending","title":"备份里的计划","updatedAt":"2025-06-10T00:00:00.000Z"}],"version":1})";

// One call of the settings callback. The arguments arrive by reference, so copies are kept for the
// test to read later.
struct SettingsCall {
  Json settings;
  Json patch;
};

// Runs the backup commands on a headless shell that starts with one live plan and a light theme.
// Settings changes are only recorded, not applied, so a test can see what the restore asked for.
// The callback holds this, so a Harness must stay where it was built.
class Harness {
 public:
  Harness() {
    auto registry = std::make_shared<CommandRegistry>();
    const Status registered = register_backup_commands(
        *registry, [this](Shell&, AppState&, const Json& settings, const Json& patch) {
          settings_calls.push_back({settings, patch});
        });
    // Throws because the fatal gtest assertions cannot be used in a constructor.
    if (!registered) throw std::runtime_error(registered.error());
    HeadlessFixtureOptions options;
    options.registry = registry;
    options.data_files.push_back({"plans.json", kLivePlans});
    options.data_files.push_back({"settings.json", R"({"theme":"light"})"});
    fixture = std::make_unique<HeadlessFixture>(std::move(options));
    (void)fixture->open_window("main");
    (void)fixture->open_window(std::string(kReminderLabel));
    // Opening the windows must not count: the tests compare whole event lists, so the log starts
    // empty here.
    shell().clear_log();
  }

  HeadlessShell& shell() { return *fixture->shell; }
  ReminderState& reminders() { return fixture->app->reminders; }
  fs::path backups() const { return fixture->data_home / "backups"; }

  Result<Json> try_call(std::string name, Json arguments = Json::object()) {
    // Settling before the return means that the tests look at events and state only after the
    // follow-up work of the call.
    Result<Json> answer = shell().invoke("main", std::move(name), std::move(arguments));
    fixture->settle();
    return answer;
  }
  Json call(std::string name, Json arguments = Json::object()) {
    // The name is passed as a copy, since the failure message below still needs it. A refused call
    // is reported and gives "<refused>", so the error is never read as a value.
    Result<Json> answer = try_call(name, std::move(arguments));
    EXPECT_TRUE(answer.ok()) << name << ": " << (answer ? "" : answer.error());
    return answer ? *answer : Json("<refused>");
  }

  // A reminder on screen, one more queued, one held back and announced, two fired.
  void busy_reminders() {
    const Json copy{{"id", "live"}, {"title", "本地计划"}};
    reminders().current.set(copy);
    reminders().remind_deadline.set(1749988900000);
    reminders().remind_count.set(2);
    reminders().showing.set(true);
    reminders().popup_queue.with([&](auto& queue) { queue.push_back(copy); });
    reminders().held_back.with([&](auto& queue) { queue.push_back(copy); });
    reminders().held_back_sent.set(1);
    reminders().fired.with([](auto& fired) { fired["live"] = "live@2025-06-15T11:00:00.000Z"; });
    reminders().early_hints.with([](auto& hints) { hints["live"] = 1; });
  }

  std::vector<std::string> store_ids() {
    // The plans are read under the store's mutex, as they are shared state.
    MutexLock lock(fixture->store->mutex);
    std::vector<std::string> ids;
    for (const Json& record : fixture->store->store.plans) ids.push_back(record.value("id", "?"));
    return ids;
  }

  std::unique_ptr<HeadlessFixture> fixture;
  std::vector<SettingsCall> settings_calls;
};

// Every reminder field is filled first, so the empty values checked below must come from the
// restore and not from a fresh fixture.
TEST(RestoreBackup, ASuccessfulRestoreStartsTheRemindersAfresh) {
  Harness harness;
  fs::create_directories(harness.backups() / "20250610-080000");
  write_file(harness.backups() / "20250610-080000" / "plans.json", kSetPlans);
  write_file(harness.backups() / "20250610-080000" / "settings.json", R"({"theme":"dark"})");
  harness.busy_reminders();

  EXPECT_EQ(harness.call("restore_backup", {{"name", "20250610-080000"}}), (Json{{"ok", true}}));
  EXPECT_EQ(harness.store_ids(), (std::vector<std::string>{"restored"}));

  ReminderState& reminders = harness.reminders();
  EXPECT_EQ(reminders.current.get(), std::nullopt);
  EXPECT_EQ(reminders.remind_deadline.get(), std::nullopt);
  EXPECT_EQ(reminders.remind_count.get(), 0u);
  EXPECT_FALSE(reminders.showing.get());
  EXPECT_TRUE(reminders.popup_queue.get().empty());
  EXPECT_TRUE(reminders.held_back.get().empty());
  EXPECT_TRUE(reminders.fired.get().empty());
  EXPECT_EQ(reminders.early_hints.get().size(), 1u);  // left as it was

  EXPECT_THAT(harness.shell().log_lines("hide "), ElementsAre("hide reminder"));
  const auto events = harness.shell().events();
  ASSERT_EQ(events.size(), 3u);
  // busy_reminders() sets the count already sent to 1, so the pages have to be told that it is now
  // 0.
  EXPECT_EQ(events[0].name, "reminder-suppressed");
  EXPECT_EQ(events[0].payload, (Json{{"count", 0}}));
  EXPECT_EQ(events[1].name, "reminder-reset");
  EXPECT_EQ(events[1].target, std::optional<std::string>(kReminderLabel));
  EXPECT_EQ(events[1].payload, Json(nullptr));
  EXPECT_EQ(events[2].name, "data-changed");

  // The restored settings, whole, as the patch of one change.
  ASSERT_EQ(harness.settings_calls.size(), 1u);
  EXPECT_EQ(harness.settings_calls[0].settings.value("theme", ""), "dark");
  // The patch equals the full settings, not just the theme that differs from the live file.
  EXPECT_EQ(harness.settings_calls[0].patch, harness.settings_calls[0].settings);
}

TEST(RestoreBackup, ARefusedRestoreTouchesNoReminderAndTellsNoPage) {
  Harness harness;
  harness.busy_reminders();
  // The first name has the right form but no folder, the second is refused as a name. Both go
  // through call(), which expects the command itself to succeed: the refusal is inside the answer,
  // as "ok": false with an error text.
  const Json answers[] = {
      harness.call("restore_backup", {{"name", "20990101-000000"}}),
      harness.call("restore_backup", {{"name", "../data"}}),
  };
  EXPECT_EQ(answers[0], (Json{{"ok", false}, {"error", "备份不存在: 20990101-000000"}}));
  EXPECT_EQ(answers[1], (Json{{"ok", false}, {"error", "非法备份名: ../data"}}));
  EXPECT_TRUE(harness.reminders().showing.get());
  EXPECT_EQ(harness.reminders().fired.get().size(), 1u);
  EXPECT_THAT(harness.shell().events(), IsEmpty());
  EXPECT_THAT(harness.shell().log_lines("hide "), IsEmpty());
  EXPECT_THAT(harness.settings_calls, IsEmpty());
  EXPECT_EQ(harness.store_ids(), (std::vector<std::string>{"live"}));

  // A name that is missing or not a text never reaches the restore.
  for (const Json& arguments : {Json::object(), Json{{"name", 5}}, Json{{"name", nullptr}}}) {
    // Here the dispatcher call itself fails, unlike the two refusals above, which come back as
    // ordinary answers.
    EXPECT_FALSE(harness.try_call("restore_backup", arguments).ok()) << arguments;
  }
}

TEST(BackupCommands, ListAndOpenTheBackupsFolder) {
  Harness harness;
  fs::create_directories(harness.backups() / "20250610-080000");
  write_file(harness.backups() / "20250610-080000" / "plans.json", kSetPlans);
  // The time shown matches the folder name, 20250610-080000 giving 2025-06-10 08:00:00, and the
  // count matches the single plan in kSetPlans.
  EXPECT_EQ(harness.call("list_backups"),
            Json::parse(R"([{"at":"2025-06-10 08:00:00","name":"20250610-080000","planCount":1}])"));

  EXPECT_EQ(harness.call("open_backup_dir"), Json(nullptr));
  EXPECT_THAT(harness.shell().opened_paths(), ElementsAre(backups_dir()));

  // A missing folder is listed as empty and not made by opening it.
  fs::remove_all(harness.backups());
  EXPECT_EQ(harness.call("list_backups"), Json::array());
  EXPECT_EQ(harness.call("open_backup_dir"), Json(nullptr));
  // Checked after both commands, so neither listing nor opening may create the folder.
  EXPECT_FALSE(fs::exists(harness.backups()));
}

}  // namespace
}  // namespace vaskel
