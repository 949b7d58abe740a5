// The side effects of a settings change on the headless shell: the top-edge flag, launch at
// login, "theme-changed", the reminder bar and the tray menu, each for the patch that asks
// for it and with the values the Part gives them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/settings_effects.h"
#include "app/tray_menu.h"
#include "reminders/mini_bar.h"
#include "store/settings.h"
#include "support/headless_fixture.h"

namespace vaskel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::HeadlessFixture;

// The headless shell with main loaded, the reminder bar hidden and the tray icon up.
class SettingsEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixture.open_window("main").ok());
    WindowOptions hidden;
    hidden.visible = false;
    ASSERT_TRUE(fixture.open_window(std::string(kMiniBarLabel), hidden).ok());
    HeadlessShell& shell = *fixture.shell;
    ASSERT_TRUE(shell.create_tray(tray_options(build_tray_menu(shell).value())).ok());
    shell.clear_log();
  }

  // Merges `patch` as the settings command does, then applies the change on the UI thread.
  void change(const Json& patch) {
    Json settings;
    {
      std::lock_guard lock(fixture.store->mutex);
      settings = merge_settings(fixture.store->store, patch);
    }
    apply(settings, patch);
  }
  void apply(const Json& settings, const Json& patch) {
    fixture.shell->run_on_main_thread(
        [this, settings, patch] { apply_settings_change(*fixture.shell, *fixture.app, settings, patch); });
    fixture.settle();
  }

  std::vector<std::string> lines(std::string_view prefix) const { return fixture.shell->log_lines(prefix); }
  Json stored(std::string_view key) {
    std::lock_guard lock(fixture.store->mutex);
    const Json* value = find_key(fixture.store->store.settings, key);
    return value ? *value : Json("<absent>");
  }
  std::string bar_item_text() const { return fixture.shell->tray_menu("tray").value().at(1).text; }

  HeadlessFixture fixture;
};

// Only the flag and the tray menu follow a change that names none of the other keys.
TEST_F(SettingsEffects, AnUnrelatedKeyRefreshesTheFlagAndTheTrayOnly) {
  fixture.app->auto_hide_top_on = false;  // the stored autoHideTop is the default, true
  change({{"snoozeMinutes", 45}});
  EXPECT_TRUE(fixture.app->auto_hide_top_on.load());
  EXPECT_THAT(fixture.shell->log(), ElementsAre("tray_menu tray"));
}

TEST_F(SettingsEffects, TopEdgeFlagIsTrueOnlyForTheJsonValueTrue) {
  const std::vector<std::pair<Json, bool>> cases = {
      {true, true}, {false, false}, {"true", false}, {1, false}, {nullptr, false}};
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(dump_compact(value));
    fixture.app->auto_hide_top_on = !expected;
    apply(Json{{"autoHideTop", value}}, Json{{"autoHideTop", value}});
    EXPECT_EQ(fixture.app->auto_hide_top_on.load(), expected);
  }
  fixture.app->auto_hide_top_on = true;
  apply(Json::object(), nullptr);  // a settings object without the key
  EXPECT_FALSE(fixture.app->auto_hide_top_on.load());
}

// The payload comes from the merged settings, which hold "light" after a refused value.
TEST_F(SettingsEffects, ThemeChangedCarriesTheStoredTheme) {
  const std::vector<std::pair<Json, std::string>> cases = {
      {"dark", R"(emit * theme-changed {"theme":"dark"})"},
      {"blue", R"(emit * theme-changed {"theme":"light"})"},
      {nullptr, R"(emit * theme-changed {"theme":"light"})"},
      {"light", R"(emit * theme-changed {"theme":"light"})"},
  };
  for (const auto& [theme, expected] : cases) {
    SCOPED_TRACE(dump_compact(theme));
    fixture.shell->clear_log();
    change({{"theme", theme}});
    EXPECT_THAT(lines("emit * theme-changed"), ElementsAre(expected));
  }
  fixture.shell->clear_log();
  apply(Json{{"volume", 1}}, Json{{"theme", "dark"}});  // settings without a theme
  EXPECT_THAT(lines("emit * theme-changed"), ElementsAre(R"(emit * theme-changed {"theme":"light"})"));
}

// The bar follows the patch's own value: only the JSON value true shows it.
TEST_F(SettingsEffects, ReminderBarShownOnlyForTrue) {
  const std::vector<std::pair<Json, bool>> cases = {
      {true, true}, {"yes", false}, {false, false}, {1, false}, {true, true}, {nullptr, false}};
  for (const auto& [value, shown] : cases) {
    SCOPED_TRACE(dump_compact(value));
    fixture.shell->clear_log();
    change({{"miniBarVisible", value}});
    EXPECT_EQ(fixture.shell->is_visible(kMiniBarLabel), std::optional<bool>(shown));
    EXPECT_EQ(lines(shown ? "show minibar" : "hide minibar").size(), 1u);
    EXPECT_EQ(stored("miniBarVisible"), shown);
    // The menu is rebuilt after the bar stored its state.
    EXPECT_EQ(bar_item_text(), shown ? "隐藏提醒小条" : "显示提醒小条");
  }
}

TEST_F(SettingsEffects, ReminderBarBuiltWhenMissing) {
  fixture.shell->inject_destroyed(std::string(kMiniBarLabel));
  fixture.settle();
  change({{"miniBarVisible", true}});
  EXPECT_THAT(lines("create minibar"), ElementsAre("create minibar"));
  EXPECT_EQ(stored("miniBarVisible"), true);
}

// Launch at login is switched whenever the patch names the key, with the merged value.
TEST_F(SettingsEffects, LaunchAtLoginSwitchedForEveryPatchThatNamesIt) {
  change({{"autoStart", true}});
  change({{"autoStart", true}});
  change({{"autoStart", "true"}});  // refused by the merge: false
  change({{"volume", 0.5}});
  EXPECT_THAT(lines("autostart"), ElementsAre("autostart on", "autostart on", "autostart off"));
  EXPECT_EQ(stored("autoStartLastError"), "");
  EXPECT_FALSE(fixture.shell->launch_at_login_state());
}

TEST_F(SettingsEffects, LaunchAtLoginFailureLeavesTheTrayItemUnmarked) {
  fixture.shell->set_launch_at_login_error("拒绝访问");
  change({{"autoStart", true}});
  EXPECT_EQ(stored("autoStart"), false);
  EXPECT_EQ(stored("autoStartLastError"), "开机自启失败：拒绝访问");
  EXPECT_THAT(lines("emit main autostart-failed"), ElementsAre("emit main autostart-failed null"));
  EXPECT_FALSE(fixture.shell->tray_menu("tray").value().at(3).checked);
}

// A restore passes the whole restored object as the patch: every effect runs once.
TEST_F(SettingsEffects, WholeObjectAsPatchRunsEveryEffect) {
  const Json restored = {{"autoStart", true}, {"autoHideTop", false}, {"theme", "dark"}, {"miniBarVisible", true}};
  fixture.app->auto_hide_top_on = true;
  apply(restored, restored);
  EXPECT_FALSE(fixture.app->auto_hide_top_on.load());
  EXPECT_THAT(lines("autostart"), ElementsAre("autostart on"));
  EXPECT_THAT(lines("emit * theme-changed"), ElementsAre(R"(emit * theme-changed {"theme":"dark"})"));
  EXPECT_THAT(lines("show minibar"), ElementsAre("show minibar"));
  EXPECT_THAT(lines("tray_menu tray"), ElementsAre("tray_menu tray"));
}

TEST(SettingsEffectsWithoutTray, NothingFailsWithoutATrayIcon) {
  HeadlessFixture fixture;
  fixture.shell->run_on_main_thread([&] {
    apply_settings_change(*fixture.shell, *fixture.app, Json{{"theme", "dark"}}, Json{{"theme", "dark"}});
  });
  fixture.settle();
  EXPECT_THAT(fixture.shell->log_lines("tray_menu"), IsEmpty());
  EXPECT_THAT(fixture.shell->log_lines("emit * theme-changed"), ElementsAre(R"(emit * theme-changed {"theme":"dark"})"));
}

}  // namespace
}  // namespace vaskel
