/*
 * Drives the tray icon and its menu on a running headless program and checks what follows in the
 * shell, in settings.json, in the backup folders and among the events sent to the main page.
 * Injected clicks and menu choices are followed by a settle, so that their effects are complete
 * before the checks. The last two tests call apply_autostart directly, without a menu choice, the
 * second of them from another thread while the store is locked.
 */
#include "app/tray_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "app/autostart.h"
#include "app/program_fixture.h"

namespace vaskel {
namespace {

using testing::ProgramFixture;
using testing::read_file;

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A menu as "id|text|check state" lines; "-" for a separator.
std::vector<std::string> render(const TrayMenu& menu) {
  std::vector<std::string> lines;
  for (const TrayMenuItem& item : menu) {
    switch (item.kind) {
      case TrayMenuItem::Kind::kSeparator: lines.push_back("-"); break;
      case TrayMenuItem::Kind::kItem:
        lines.push_back(item.id + "|" + item.text + (item.enabled ? "" : "|disabled"));
        break;
      case TrayMenuItem::Kind::kCheck:
        lines.push_back(item.id + "|" + item.text + (item.checked ? "|[x]" : "|[ ]") +
                        (item.enabled ? "" : "|disabled"));
        break;
    }
  }
  return lines;
}

// Settles first so that a rebuild still queued is included. Without a tray the list is empty, and
// a caller's at() then throws instead of reading past the end.
std::vector<std::string> shown_menu(ProgramFixture& fixture) {
  fixture.settle();
  std::optional<TrayMenu> menu = fixture.shell->tray_menu("tray");
  return menu ? render(*menu) : std::vector<std::string>{};
}

// Reads the file on disk, so a match proves that the change was saved. A missing file and one that
// does not parse both give null.
Json settings_file(ProgramFixture& fixture) {
  std::optional<std::string> bytes = read_file(fixture.data_home / "settings.json");
  if (!bytes) return nullptr;
  Result<Json> parsed = parse_json(*bytes);
  return parsed ? *parsed : Json(nullptr);
}

TEST(TrayMenuTest, TheSevenEntriesFollowTheSettings) {
  struct Case {
    const char* name;
    const char* settings;
    const char* bar_text;
    const char* autostart_state;
  };
  const Case cases[] = {
      {"defaults", "{}", "显示提醒小条", "[ ]"},
      {"bar shown, autostart on", R"({"miniBarVisible":true,"autoStart":true})", "隐藏提醒小条", "[x]"},
      {"texts are not booleans", R"({"miniBarVisible":"true","autoStart":"true"})", "显示提醒小条", "[ ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFixture fixture({.data_files = {{"settings.json", c.settings}}});
    // The whole list is compared, so an added, lost or moved entry fails here. Other tests rely on
    // these positions: separators count, which puts toggle_bar at 1 and autostart at 3.
    EXPECT_EQ(shown_menu(fixture), (std::vector<std::string>{
                                       "open|打开主界面",
                                       std::string("toggle_bar|") + c.bar_text,
                                       "-",
                                       std::string("autostart|开机自动运行|") + c.autostart_state,
                                       "backup|立即备份",
                                       "-",
                                       "quit|退出",
                                   }));
  }
}

TEST(TrayMenuTest, TheIconCarriesTheTooltipAndOpensTheMenuOnlyOnARightClick) {
  ProgramFixture fixture;
  std::optional<TrayOptions> options = fixture.shell->tray_options("tray");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->tooltip, "Vaskel - 工作计划提醒");
  EXPECT_FALSE(options->menu_on_left_click);
  EXPECT_EQ(options->icon_png, std::nullopt) << "the application's own icon";
}

TEST(TrayMenuTest, OpenAndTheDoubleClickBringMainForward) {
  struct Case {
    const char* name;
    std::function<void(HeadlessShell&)> act;
    bool shows;
  };
  const Case cases[] = {
      {"open item", [](HeadlessShell& shell) { shell.inject_tray_menu("tray", "open"); }, true},
      {"double click", [](HeadlessShell& shell) { shell.inject_tray_icon("tray", TrayIconEvent::kDoubleClick); }, true},
      {"secondary activation",
       [](HeadlessShell& shell) { shell.inject_tray_icon("tray", TrayIconEvent::kSecondaryActivation); }, true},
      {"single click", [](HeadlessShell& shell) { shell.inject_tray_icon("tray", TrayIconEvent::kClick); }, false},
      {"pointer over", [](HeadlessShell& shell) { shell.inject_tray_icon("tray", TrayIconEvent::kMove); }, false},
      {"unknown item", [](HeadlessShell& shell) { shell.inject_tray_menu("tray", "nothing"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFixture fixture;
    fixture.settle();
    // Drops the start-up lines, so a "show main" found below can come only from the action.
    fixture.shell->clear_log();
    c.act(*fixture.shell);
    fixture.settle();
    EXPECT_EQ(has_line(fixture.shell->log(), "show main"), c.shows);
    EXPECT_EQ(fixture.shell->exit_code(), std::nullopt);
  }
}

// The choice stores the new state and shows or hides the bar but leaves the menu as it was, so the
// label goes stale until something else rebuilds it.
TEST(TrayMenuTest, TheBarItemKeepsItsTextUntilTheNextRebuild) {
  ProgramFixture fixture({.data_files = {{"settings.json", R"({"miniBarVisible":true})"}}});
  ASSERT_EQ(shown_menu(fixture).at(1), "toggle_bar|隐藏提醒小条");

  fixture.shell->inject_tray_menu("tray", "toggle_bar");
  fixture.settle();
  EXPECT_FALSE(setting_is_true(fixture.settings(), "miniBarVisible"));
  EXPECT_EQ(fixture.shell->is_visible("minibar"), std::optional<bool>(false));
  // shown_menu has settled, so the old text is not just a rebuild still on its way.
  EXPECT_EQ(shown_menu(fixture).at(1), "toggle_bar|隐藏提醒小条");

  // The same item now shows the bar again.
  fixture.shell->inject_tray_menu("tray", "toggle_bar");
  fixture.settle();
  // The entry acts on the current state, not on its label: the text still says hide, yet the
  // stored false turns to true.
  EXPECT_TRUE(setting_is_true(fixture.settings(), "miniBarVisible"));
  EXPECT_EQ(fixture.shell->is_visible("minibar"), std::optional<bool>(true));
}

TEST(TrayMenuTest, TheAutostartItemSwitchesAndRebuildsTheMenu) {
  ProgramFixture fixture;
  ASSERT_EQ(shown_menu(fixture).at(3), "autostart|开机自动运行|[ ]");
  fixture.shell->clear_log();
  fixture.shell->inject_tray_menu("tray", "autostart");
  fixture.settle();
  EXPECT_TRUE(has_line(fixture.shell->log(), "autostart on"));
  EXPECT_TRUE(fixture.shell->launch_at_login_state());
  Json stored = settings_file(fixture);
  EXPECT_EQ(stored.value("autoStart", Json()), Json(true));
  EXPECT_EQ(stored.value("autoStartLastError", Json()), Json(""));
  // Unlike toggle_bar, this entry rebuilds the menu, so the mark is already there. The next choice
  // reverses this one.
  EXPECT_EQ(shown_menu(fixture).at(3), "autostart|开机自动运行|[x]");

  fixture.shell->inject_tray_menu("tray", "autostart");
  fixture.settle();
  EXPECT_FALSE(fixture.shell->launch_at_login_state());
  EXPECT_EQ(settings_file(fixture).value("autoStart", Json()), Json(false));
  EXPECT_EQ(shown_menu(fixture).at(3), "autostart|开机自动运行|[ ]");
}

TEST(TrayMenuTest, AFailedSwitchIsRecordedAnnouncedAndClearsTheCheckMark) {
  ProgramFixture fixture;
  // Events sent before the page has loaded do not reach it, so the load comes first.
  fixture.shell->finish_page_load("main");
  fixture.settle();
  // Set only after the start, so the failure belongs to the menu choice and not to the switch made
  // at start-up.
  fixture.shell->set_launch_at_login_error("无法写入自启动项");
  fixture.shell->inject_tray_menu("tray", "autostart");
  fixture.settle();

  Json stored = settings_file(fixture);
  EXPECT_EQ(stored.value("autoStart", Json()), Json(false));
  EXPECT_EQ(stored.value("autoStartLastError", Json()), Json("开机自启失败：无法写入自启动项"));
  auto events = fixture.shell->page_events("main");
  // The event carries only null; the reason stands in autoStartLastError. The search accepts the
  // event at any position among those the page received.
  EXPECT_NE(std::find(events.begin(), events.end(), std::pair<std::string, Json>{"autostart-failed", nullptr}),
            events.end());
  EXPECT_EQ(shown_menu(fixture).at(3), "autostart|开机自动运行|[ ]");
}

TEST(TrayMenuTest, BackUpNowWritesASetEvenWithBackupsOffAndAnnouncesIt) {
  ProgramFixture fixture({.data_files = {{"settings.json", R"({"backupEnabled":false})"}}});
  fixture.shell->finish_page_load("main");
  fixture.settle();
  ASSERT_TRUE(fixture.backup_sets("").empty()) << "no start-up set while backups are off";

  fixture.shell->inject_tray_menu("tray", "backup");
  fixture.settle();
  auto sets = fixture.backup_sets("");
  ASSERT_EQ(sets.size(), 1u);
  const std::string name = sets[0].filename().string();
  // The first 9 characters are 8 digits and a hyphen; the rest is copied from the name itself, so
  // only the day is fixed. A name that begins with "startup-" would fail.
  EXPECT_EQ(name, "20250615-" + name.substr(9)) << "an unprefixed set of the local day";
  auto events = fixture.shell->page_events("main");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), (std::pair<std::string, Json>{"backup-result", {{"name", name}, {"ok", true}}}));
  // The fixture's clock stands at noon UTC on that day. This field is in UTC, while the folder
  // name uses the local day.
  EXPECT_EQ(settings_file(fixture).value("lastBackupAt", Json()), Json("2025-06-15T12:00:00.000Z"));
  // The backup writes lastBackupAt to the settings, yet the page must not be told that data
  // changed.
  for (const auto& [event, payload] : events) EXPECT_NE(event, "data-changed");
}

TEST(AutostartTest, ASuccessClearsTheLastErrorAndAFailureRecordsIt) {
  ProgramFixture fixture({.data_files = {{"settings.json", R"({"autoStartLastError":"旧的错误"})"}}});
  apply_autostart(*fixture.shell, true);
  EXPECT_EQ(settings_file(fixture).value("autoStartLastError", Json()), Json(""));
  EXPECT_TRUE(fixture.shell->launch_at_login_state());

  // Stored as true first, so the false below shows what the failed call wrote. A failed switch off
  // is recorded in the same way as a failed switch on.
  fixture.set_setting("autoStart", true);
  fixture.shell->set_launch_at_login_error("permission denied");
  apply_autostart(*fixture.shell, false);
  Json stored = settings_file(fixture);
  EXPECT_EQ(stored.value("autoStart", Json()), Json(false));
  EXPECT_EQ(stored.value("autoStartLastError", Json()), Json("开机自启失败：permission denied"));
  fixture.settle();
  auto events = fixture.shell->events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().target, std::optional<std::string>("main"));
  EXPECT_EQ(events.back().name, "autostart-failed");
}

TEST(AutostartTest, AFailureIsRecordedEvenWhileTheStoreLockIsBusy) {
  ProgramFixture fixture;
  fixture.shell->set_launch_at_login_error("busy");
  fixture.shell->clear_log();
  std::thread switcher;
  {
    // The shell has to be asked before the store lock is taken. If apply_autostart locked first,
    // the wait below would never end, since the line it waits for could not appear while this
    // thread holds the mutex.
    std::unique_lock held(fixture.app->store->mutex);
    switcher = std::thread([&] { apply_autostart(*fixture.shell, true); });
    // Hold the lock until the switch has been tried, so the record meets a busy lock.
    while (fixture.shell->log_lines("autostart on").empty()) std::this_thread::yield();
  }
  // Joined outside the block, because the thread needs the mutex to record the failure and could
  // not finish while it is held here.
  switcher.join();
  EXPECT_EQ(settings_file(fixture).value("autoStartLastError", Json()), Json("开机自启失败：busy"));
}

}  // namespace
}  // namespace vaskel
