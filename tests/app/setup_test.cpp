/*
 * Starts the whole program on the headless shell and checks what the start leaves behind. Building
 * a ProgramFixture runs the setup, so whatever a case needs beforehand, such as data files or a
 * failure to inject, goes in through the fixture's options. The checks then read the shell's log,
 * windows and events, the stored settings and the backup folders.
 */
#include "app/setup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/program_fixture.h"

namespace vaskel {
namespace {

using testing::ProgramFixture;
using testing::read_file;

// Gives the index of the first match, or -1 when the line is missing.
std::ptrdiff_t position_of(const std::vector<std::string>& lines, const std::string& line) {
  auto found = std::find(lines.begin(), lines.end(), line);
  return found == lines.end() ? -1 : found - lines.begin();
}

TEST(SetupTest, RunsItsStepsInOrder) {
  ProgramFixture fixture({.data_files = {{"settings.json", R"({"miniBarVisible":true,"autoStart":true})"}}});
  auto log = fixture.shell->log();
  const auto main_window = position_of(log, "create main");
  const auto tray = position_of(log, "tray_create tray");
  const auto bar = position_of(log, "create minibar");
  const auto autostart = position_of(log, "autostart on");
  // A missing line, at -1, would pass as earlier than the tray. With main found, the comparisons
  // below also prove that the tray and autostart lines exist, since each index must exceed the one
  // before.
  ASSERT_GE(main_window, 0);
  EXPECT_LT(main_window, tray);
  EXPECT_LT(tray, autostart);
  EXPECT_GE(bar, 0) << "the bar's window is built on the loop after the setup asked for it";
  EXPECT_EQ(fixture.scheduler_starts, 1);
  EXPECT_EQ(application_handle_slot().get(), fixture.shell);
  ASSERT_TRUE(fixture.app);
  EXPECT_EQ(fixture.diagnostics.str(), "");
}

TEST(SetupTest, MakesOneStartupSetOfTheLoadedPlans) {
  const std::string plans =
      R"({"plans":[{"id":"p1","importance":3,"remindAt":"2025-06-20T09:00:00.000Z","status":"pending","title":"计划"}],"version":1})";
  ProgramFixture fixture({.data_files = {{"plans.json", plans}}});
  auto sets = fixture.backup_sets("startup-");
  ASSERT_EQ(sets.size(), 1u);
  std::optional<std::string> copy = read_file(sets[0] / "plans.json");
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->find("\"id\":\"p1\""), std::string::npos);
  EXPECT_EQ(fixture.backup_sets("").size(), 1u) << "nothing but the start-up set";

  // The first program still has its set here, so the empty result also relies on each fixture
  // keeping its own data folder.
  ProgramFixture off({.data_files = {{"settings.json", R"({"backupEnabled":false})"}}});
  EXPECT_TRUE(off.backup_sets("").empty());
}

TEST(SetupTest, ShowsTheBarOnlyWhenMiniBarVisibleIsTrue) {
  struct Case {
    const char* settings;
    bool shown;
  };
  const Case cases[] = {
      {R"({"miniBarVisible":true})", true},
      {R"({"miniBarVisible":false})", false},
      {R"({})", false},
      {R"({"miniBarVisible":"true"})", false},
      {R"({"miniBarVisible":1})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    ProgramFixture fixture({.data_files = {{"settings.json", c.settings}}});
    EXPECT_EQ(fixture.shell->has_window("minibar"), c.shown);
  }
}

// A missing key and a wrong type go opposite ways: {} takes the default and reads true, while
// "true" and 1 are present without being the JSON value true and read false.
TEST(SetupTest, ReadsAutoHideTopAsTrueOnlyForTheJsonValueTrue) {
  struct Case {
    const char* settings;
    bool on;
  };
  const Case cases[] = {
      {R"({"autoHideTop":true})", true},
      {R"({})", true},  // the default
      {R"({"autoHideTop":"true"})", false},
      {R"({"autoHideTop":1})", false},
      {R"({"autoHideTop":false})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    ProgramFixture fixture({.data_files = {{"settings.json", c.settings}}});
    EXPECT_EQ(fixture.app->auto_hide_top_on.load(), c.on);
  }
}

TEST(SetupTest, AppliesLaunchAtLoginAtEveryStartAndRecordsAFailure) {
  ProgramFixture fixture;
  EXPECT_GE(position_of(fixture.shell->log(), "autostart off"), 0) << "autoStart false removes the entry";

  ProgramFixture failing({.data_files = {{"settings.json", R"({"autoStart":true})"}},
                          .launch_at_login_error = std::string("no autostart folder")});
  Json settings = failing.settings();
  // The file asked for true; the failed switch turns the stored value to false and keeps the
  // reason beside it.
  EXPECT_EQ(settings.value("autoStart", Json()), Json(false));
  EXPECT_EQ(settings.value("autoStartLastError", Json()), Json("开机自启失败：no autostart folder"));
  auto events = failing.shell->events();
  EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const HeadlessShell::SentEvent& event) {
    return event.name == "autostart-failed" && event.target == std::optional<std::string>("main");
  }));
  // The tray is created before the switch is tried, so its menu has to follow a failure that comes
  // later. Separators count as entries, which puts autostart at index 3.
  std::optional<TrayMenu> menu = failing.shell->tray_menu("tray");
  ASSERT_TRUE(menu);
  EXPECT_FALSE(menu->at(3).checked) << "the menu must not claim a switch that failed";
}

TEST(SetupTest, GoesOnWhenTheMainWindowAndTheTrayFail) {
  ProgramFixture fixture({.data_files = {{"settings.json", R"({"miniBarVisible":true})"}},
                          .before_start = [](HeadlessShell& shell) {
                            shell.fail_next_window("main", "no web view");
                            shell.fail_next_tray("no tray host");
                          }});
  // Each failure costs only its own step: both are reported in step order, and the bar and the
  // scheduler still start.
  EXPECT_EQ(fixture.diagnostics.str(), "主窗口创建失败: no web view\n托盘创建失败: no tray host\n");
  EXPECT_FALSE(fixture.shell->has_window("main"));
  EXPECT_TRUE(fixture.shell->has_window("minibar"));
  EXPECT_EQ(fixture.scheduler_starts, 1);

}

}  // namespace
}  // namespace vaskel
