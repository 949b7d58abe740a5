// The main window's logic on the headless shell: creation, every road through
// show_main_window, activation while the day drawer is up, the minimum-size and size
// corrections, the auto-hide guard's timing, and the placement helpers.
#include "windows/main_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "shell/headless/headless_shell.h"
#include "shell/timers.h"
#include "windows/browser_args.h"
#include "windows/screen.h"

namespace vaskel {
namespace {

// Expected log entries for scripts run in the drawer's page, compared as whole strings, so the
// script text must match what the window code sends to the letter. The && makes each script do
// nothing in a page that has not defined the hook yet.
const std::string kReset = "eval dayDrawer window.__DRAWER_RESET__ && window.__DRAWER_RESET__();";
const std::string kSyncShown =
    "eval dayDrawer window.__DRAWER_SYNC_HIDDEN__ && window.__DRAWER_SYNC_HIDDEN__(false);";

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }

  // Builds a fresh shell, clock and state, so no timer, log line or guard carries over between
  // tests. The fixture keeps its own pointers to the clock and the state because the tests drive
  // and read both directly.
  void start(HeadlessOptions options) {
    timers_ = std::make_shared<FakeTimers>();
    ShellConfig config;
    config.timers = timers_;
    auto built = HeadlessShell::build(std::move(config), options);
    ASSERT_TRUE(built.ok()) << built.error();
    shell_ = *built;
    state_ = std::make_shared<AppState>(std::make_shared<GuardedStore>());
    // The state is registered before the shell starts, so work run by the started shell can
    // already find it.
    ASSERT_TRUE(shell_->manage(state_));
    shell_->start();
  }

  void TearDown() override {
    // TearDown runs even when an ASSERT in start() failed, and shell_ is still null if the build
    // was what failed.
    if (shell_) shell_->stop();
  }

  // Runs `task` on the shell's main thread, as the program's callbacks do, and waits.
  template <typename Task>
  void on_main(Task task) {
    // The task is copied into the queued call, and waiting here means a task that captures a
    // test's locals by reference finishes while they still exist. An ASSERT inside a task leaves
    // only that task, not the test.
    shell_->run_on_main_thread([this, task] { task(*shell_); });
    shell_->wait_idle();
  }

  void advance(std::int64_t ms) {
    // Queued work is finished first because it may arm timers, and their delays must count from
    // before the step. The second wait lets whatever the due timers posted run before the test
    // looks at the result.
    shell_->wait_idle();
    timers_->advance_ms(ms);
    shell_->wait_idle();
  }

  // Main created and shown by its own page load; the log starts empty afterwards.
  void make_main() {
    on_main([](Shell& shell) { ASSERT_TRUE(create_main_window(shell).ok()); });
    shell_->finish_page_load("main");
    shell_->wait_idle();
    // The log is cleared only after this wait, so entries written by late timers do not turn up in
    // a test's exact log comparison.
    advance(2000);  // lets any guard from earlier expire
    shell_->clear_log();
  }

  // Leaves the drawer loaded and the log empty. Its visibility is what decides the branch in
  // show_main_window and activate_main_window, so each test states it.
  void make_drawer(bool visible) {
    WindowOptions options;
    options.label = "dayDrawer";
    options.page = "drawer.html";
    options.visible = visible;
    ASSERT_TRUE(shell_->create_window(options).ok());
    shell_->finish_page_load("dayDrawer");
    shell_->wait_idle();
    shell_->clear_log();
  }

  // Changes the window's state from outside, as a user or window manager would, rather than
  // through the code under test. Waiting lets any reaction to the change finish before the next
  // step.
  void set_main(std::function<void(WindowState&)> change) {
    shell_->set_window_state("main", std::move(change));
    shell_->wait_idle();
  }

  std::vector<std::string> log() {
    shell_->wait_idle();
    return shell_->log();
  }

  std::shared_ptr<FakeTimers> timers_;
  std::shared_ptr<HeadlessShell> shell_;
  std::shared_ptr<AppState> state_;
};

// Unset, empty, "0", "off" and invalid text add no port. The match is exact: "OFF", " 0" and "9222
// " are passed on as they stand, with neither case folding nor trimming.
TEST(BrowserArgs, FollowTheDebuggingPortVariable) {
  const std::string base(kBaseBrowserArgs);
  // The rows build their expectations from the same constant, so they would still pass if it
  // changed. The fixed length makes an edit that alters it show up here.
  ASSERT_EQ(base.size(), 121u);
  struct Row {
    std::optional<std::string> value;
    std::string expected;
  };
  const Row rows[] = {
      {std::nullopt, base},
      {"", base},
      {"0", base},
      {"off", base},
      {"\xff\xfe", base},  // not valid text
      {"9222", base + " --remote-debugging-port=9222"},
      {"OFF", base + " --remote-debugging-port=OFF"},
      {" 0", base + " --remote-debugging-port= 0"},
      {"9222 ", base + " --remote-debugging-port=9222 "},
  };
  for (const Row& row : rows) {
    std::optional<std::string_view> value;
    // Keeps an unset variable distinct from an empty one. The view points into the row, which
    // outlives the call.
    if (row.value) value = *row.value;
    EXPECT_EQ(webview_browser_args_for(value), row.expected) << row.value.value_or("<unset>");
  }
}

TEST_F(MainWindowTest, CreatedHiddenAndShownOnlyWhenItsPageFinished) {
  on_main([](Shell& shell) { ASSERT_TRUE(create_main_window(shell).ok()); });
  std::optional<WindowOptions> options = shell_->created_options("main");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->page, "index.html");
  EXPECT_EQ(options->title, "Vaskel");
  EXPECT_EQ(options->inner_size, (LogicalSize{1280, 820}));
  EXPECT_EQ(options->min_size, (LogicalSize{1040, 660}));
  EXPECT_FALSE(options->position.has_value());  // centred
  EXPECT_FALSE(options->visible);
  EXPECT_TRUE(options->transparent);
  EXPECT_FALSE(options->decorations);
  EXPECT_FALSE(options->shadow);
  EXPECT_EQ(options->browser_args, webview_browser_args());
  EXPECT_EQ(shell_->is_visible("main"), false);

  // A load that has only started must leave the window hidden; the finished load is what shows it.
  shell_->inject_page_load("main", PageLoad::kStarted);
  shell_->wait_idle();
  EXPECT_EQ(shell_->is_visible("main"), false);
  shell_->finish_page_load("main");
  shell_->wait_idle();
  EXPECT_EQ(shell_->is_visible("main"), true);

  // A second creation returns the window unchanged.
  shell_->clear_log();
  on_main([](Shell& shell) { EXPECT_TRUE(create_main_window(shell).ok()); });
  EXPECT_TRUE(shell_->log_lines("create").empty());
}

TEST_F(MainWindowTest, CreationFailureIsTheShellsError) {
  // The failure is set for the label "main" and its text must come back unchanged, with no
  // wrapping by create_main_window.
  shell_->fail_next_window("main", "no display");
  Status created = create_main_window(*shell_);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error(), "no display");
}

// With no window to show, the call creates one and leaves showing it to the page load. The guard
// staying unarmed proves that the rest of the show path was skipped.
TEST_F(MainWindowTest, ShowCreatesAMissingWindowAndStops) {
  on_main([](Shell& shell) { show_main_window(shell); });
  EXPECT_EQ(log(), std::vector<std::string>{"create main"});
  EXPECT_FALSE(state_->auto_hide_guard);
  shell_->finish_page_load("main");
  shell_->wait_idle();
  EXPECT_EQ(shell_->is_visible("main"), true);
}

// A hidden main returns at 1280x820 whatever size it had. Unminimizing comes before the size calls
// and unmaximizing between the minimum and the size, so the size is set on a window in its normal
// state.
TEST_F(MainWindowTest, ShowWhileHiddenRestoresTheSize) {
  struct Row {
    const char* name;
    bool minimized;
    bool maximized;
    std::vector<std::string> expected;
  };
  const std::vector<Row> rows = {
      {"hidden", false, false,
       {"set_min_size main 1040x660", "set_size main 1280x820", "show main", "focus main"}},
      {"hidden and maximised", false, true,
       {"set_min_size main 1040x660", "unmaximize main", "set_size main 1280x820", "show main",
        "focus main"}},
      {"hidden and minimised", true, false,
       {"unminimize main", "set_min_size main 1040x660", "set_size main 1280x820", "show main",
        "focus main"}},
  };
  make_main();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    set_main([&](WindowState& state) {
      state.visible = false;
      state.minimized = row.minimized;
      state.maximized = row.maximized;
      // A size other than the default, so that the restore is observable. At scale 1 the logical
      // 1280x820 is also the physical size checked below.
      state.outer_size = state.inner_size = {1500, 900};
    });
    shell_->clear_log();
    on_main([](Shell& shell) { show_main_window(shell); });
    EXPECT_EQ(log(), row.expected);
    EXPECT_EQ(shell_->outer_size("main"), (PhysicalSize{1280, 820}));
    EXPECT_TRUE(state_->auto_hide_guard);
    // Lets this row's guard and pending size checks run out, so the next row's guard check proves
    // a new arm and its log holds only its own calls.
    advance(2000);
  }
}

TEST_F(MainWindowTest, ShowWhileVisibleLeavesTheSizeAlone) {
  make_main();
  set_main([](WindowState& state) { state.outer_size = state.inner_size = {1500, 900}; });
  on_main([](Shell& shell) { show_main_window(shell); });
  EXPECT_EQ(log(), (std::vector<std::string>{"unminimize main", "show main", "focus main"}));
  EXPECT_EQ(shell_->outer_size("main"), (PhysicalSize{1500, 900}));
  EXPECT_TRUE(shell_->log_lines("emit").empty());
}

// Order matters here: the drawer is hidden and reset before main appears, main-shown is sent only
// once main is up, and the drawer's hidden flag is synced last. Main gets its minimum size but no
// set_size, so its current size is kept.
TEST_F(MainWindowTest, ShowTakesMainBackFromAVisibleDrawer) {
  make_main();
  make_drawer(true);
  on_main([](Shell& shell) { show_main_window(shell); });
  EXPECT_EQ(log(), (std::vector<std::string>{
                       "hide dayDrawer", kReset,
                       "hide main", "unminimize main",                 // main shown again
                       "set_min_size main 1040x660", "unminimize main", "show main", "focus main",
                       "emit * main-shown null",
                       "focus main", kSyncShown}));
  EXPECT_EQ(shell_->is_visible("dayDrawer"), false);
  EXPECT_EQ(shell_->is_visible("main"), true);
  EXPECT_EQ(shell_->page_events("dayDrawer").size(), 1u);  // main-shown reaches every page
}

// The drawer is hidden and reset even when already hidden, but main-shown is tied to a drawer that
// was really on screen, so no emit line is expected.
TEST_F(MainWindowTest, ShowWithAHiddenDrawerResetsItWithoutMainShown) {
  make_main();
  make_drawer(false);
  on_main([](Shell& shell) { show_main_window(shell); });
  EXPECT_EQ(log(), (std::vector<std::string>{"hide dayDrawer", kReset, "unminimize main",
                                             "show main", "focus main", kSyncShown}));
}

TEST_F(MainWindowTest, ActivationWhileTheDrawerIsUpHidesItFirstAndShowsMainOnce) {
  make_main();
  make_drawer(true);
  set_main([](WindowState& state) { state.visible = false; });
  // Two requests within 190 ms, from threads other than the main thread.
  activate_main_window(*shell_);
  // The second request joins the pending one: the checks below find one drawer-hide and, once 190
  // ms have passed, one show and one main-shown.
  activate_main_window(*shell_);
  shell_->wait_idle();
  EXPECT_EQ(shell_->log_lines("emit"), std::vector<std::string>{"emit dayDrawer drawer-hide null"});
  EXPECT_TRUE(main_activation_pending(*shell_));
  advance(189);
  EXPECT_TRUE(shell_->log_lines("show main").empty());
  advance(1);
  EXPECT_EQ(shell_->log_lines("show main").size(), 1u);
  EXPECT_EQ(shell_->log_lines("emit * main-shown").size(), 1u);
  EXPECT_FALSE(main_activation_pending(*shell_));
  EXPECT_EQ(shell_->is_visible("dayDrawer"), false);

  // With the drawer gone from the screen, activation shows main at once.
  shell_->clear_log();
  activate_main_window(*shell_);
  shell_->wait_idle();
  EXPECT_EQ(shell_->log_lines("show main").size(), 1u);
  EXPECT_TRUE(shell_->log_lines("emit dayDrawer").empty());
}

// Activation goes through creation when main is gone, so the new window also stays hidden until
// its page has loaded.
TEST_F(MainWindowTest, ActivationRecreatesADestroyedMainWindow) {
  make_main();
  shell_->inject_destroyed("main");
  shell_->wait_idle();
  activate_main_window(*shell_);
  shell_->wait_idle();
  EXPECT_TRUE(shell_->has_window("main"));
  EXPECT_EQ(shell_->is_visible("main"), false);
  shell_->finish_page_load("main");
  shell_->wait_idle();
  EXPECT_EQ(shell_->is_visible("main"), true);
}

// Only the width triggers a correction, with one logical pixel of slack: 2077 / 2 = 1038.5 is
// widened to 1040, while 2078 / 2 = 1039 passes. The last row is 500 high, under the 660 minimum,
// yet stays as it is because its width of 1500 is enough.
TEST_F(MainWindowTest, MinimumWidthAtScaleTwo) {
  make_main();
  struct Row {
    std::int64_t width, height;  // physical, scale 2
    std::optional<std::string> set_size;
  };
  const Row rows[] = {
      {2077, 1400, "set_size main 1040x700"},  // 1038.5 logical: widened
      {2078, 1400, std::nullopt},             // 1039 logical: left alone
      {2000, 1000, "set_size main 1040x660"},  // the height keeps its minimum
      {3000, 1000, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.width);
    set_main([&](WindowState& state) {
      state.scale_factor = 2;
      // The frame's size as last reported, before the minimum took effect.
      state.inner_size = {2080, 1320};
      state.outer_size = {row.width, row.height};
    });
    shell_->clear_log();
    on_main([](Shell& shell) { ensure_main_min_size(shell, ShowMain::kNo); });
    std::vector<std::string> expected{"set_min_size main 1040x660"};
    if (row.set_size) expected.push_back(*row.set_size);
    EXPECT_EQ(log(), expected);
  }
  EXPECT_TRUE(state_->auto_hide_guard);
}

TEST_F(MainWindowTest, MinimumSizeWithShowBringsMainUp) {
  make_main();
  set_main([](WindowState& state) {
    state.visible = false;
    state.minimized = true;
  });
  on_main([](Shell& shell) { ensure_main_min_size(shell, ShowMain::kYes); });
  EXPECT_EQ(log(), (std::vector<std::string>{"set_min_size main 1040x660", "unminimize main",
                                             "show main", "focus main"}));
}

// The guard is armed before the window is looked up, and asking to show a missing main does not
// create it, unlike show_main_window.
TEST_F(MainWindowTest, MinimumSizeWithoutMainOnlyArmsTheGuard) {
  on_main([](Shell& shell) { ensure_main_min_size(shell, ShowMain::kYes); });
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(state_->auto_hide_guard);
}

// Showing a hidden main starts the size checks. Each correction comes 140 ms after the previous
// step, and a third wrong size is left alone, so the code cannot fight a window manager that
// insists on its own size.
TEST_F(MainWindowTest, SizeGuardCorrectsAtMostTwice) {
  make_main();
  set_main([](WindowState& state) { state.visible = false; });
  on_main([](Shell& shell) { show_main_window(shell); });
  auto window_manager_resizes = [this](PhysicalSize size) {
    set_main([size](WindowState& state) { state.outer_size = state.inner_size = size; });
    shell_->clear_log();
  };
  window_manager_resizes({1000, 700});
  advance(139);
  EXPECT_TRUE(log().empty());
  advance(1);
  EXPECT_EQ(log(), std::vector<std::string>{"set_size main 1280x820"});
  window_manager_resizes({1100, 700});
  advance(140);
  EXPECT_EQ(log(), std::vector<std::string>{"set_size main 1280x820"});
  window_manager_resizes({1100, 700});
  advance(1000);
  EXPECT_TRUE(log().empty());  // two corrections, then it stops
}

TEST_F(MainWindowTest, SizeGuardStopsWithinTolerance) {
  make_main();
  set_main([](WindowState& state) { state.visible = false; });
  on_main([](Shell& shell) { show_main_window(shell); });
  set_main([](WindowState& state) {
    state.scale_factor = 1.25;
    // Both sides are 1.6 logical pixels over 1280x820, which counts as close enough. Such
    // differences can come from rounding at fractional scales, and correcting them would gain
    // nothing.
    state.outer_size = {1602, 1027};  // 1281.6 by 821.6 logical
  });
  shell_->clear_log();
  advance(1000);
  EXPECT_TRUE(log().empty());
}

// Each arm lasts 1200 ms and a later one replaces it. Armed at 0 and again at 1000, the guard must
// outlive the first deadline at 1200 and fall at 2200, which the steps of 200, 999 and 1 ms reach
// exactly.
TEST_F(MainWindowTest, AutoHideGuardClearsOnlyAfterTheLatestArm) {
  arm_auto_hide_guard(*shell_);
  EXPECT_TRUE(state_->auto_hide_guard);
  advance(1199);
  EXPECT_TRUE(state_->auto_hide_guard);
  advance(1);
  EXPECT_FALSE(state_->auto_hide_guard);

  arm_auto_hide_guard(*shell_);
  advance(1000);
  arm_auto_hide_guard(*shell_);  // 1000 ms after the first arm
  advance(200);                  // the first arm's clear is due and does nothing
  EXPECT_TRUE(state_->auto_hide_guard);
  advance(999);
  EXPECT_TRUE(state_->auto_hide_guard);
  advance(1);
  EXPECT_FALSE(state_->auto_hide_guard);
}

// Position and size are divided by the scale, then 56 is taken off the height: 1440 / 1.25 = 1152,
// less 56 gives 1096, and x is -2560 / 1.25 = -2048. With no monitor the result is that of a
// 1920x1080 screen at scale 1.
TEST_F(MainWindowTest, PrimaryMonitorRectangle) {
  struct Row {
    std::optional<Monitor> monitor;
    Rect expected;
  };
  const Row rows[] = {
      {std::nullopt, {0, 0, 1920, 1024}},
      {Monitor{{0, 0}, {1920, 1080}, 1.0}, {0, 0, 1920, 1024}},
      {Monitor{{0, 0}, {3840, 2160}, 2.0}, {0, 0, 1920, 1024}},
      {Monitor{{-2560, 200}, {2560, 1440}, 1.25}, {-2048, 160, 2048, 1096}},
  };
  for (const Row& row : rows) {
    shell_->set_primary_monitor(row.monitor);
    EXPECT_EQ(primary_monitor_rect(*shell_), row.expected);
  }
}

// The edge is the monitor's top plus its height, in logical pixels: (1080 + 1440) / 2 = 1260.
// Leaving out the top would give 720, which is wrong for a monitor placed below another.
TEST_F(MainWindowTest, MonitorBottomEdge) {
  make_main();
  set_main([](WindowState& state) {
    state.monitor = Monitor{{0, 0}, {1920, 1080}, 1.25};
    state.scale_factor = 1.25;
  });
  EXPECT_EQ(monitor_bottom_edge(*shell_, "main"), 864.0);
  set_main([](WindowState& state) {
    state.monitor = Monitor{{0, 1080}, {2560, 1440}, 2.0};
    state.scale_factor = 2.0;
  });
  EXPECT_EQ(monitor_bottom_edge(*shell_, "main"), 1260.0);
  set_main([](WindowState& state) { state.monitor = std::nullopt; });
  EXPECT_EQ(monitor_bottom_edge(*shell_, "main"), std::nullopt);
  // A label with no window gives the same empty result as a window without a monitor, so callers
  // have one case to handle.
  EXPECT_EQ(monitor_bottom_edge(*shell_, "planEditor"), std::nullopt);
}

}  // namespace
}  // namespace vaskel
