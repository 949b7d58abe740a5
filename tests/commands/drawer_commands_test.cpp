// The plan editor window and the day drawer window through their commands on the headless
// shell, with the program's window-event handler: the editor's creation, reuse, replacement
// and fit geometry at three scales; the drawer's placement on main's monitor, its strip, the
// "drawer-shown" handshake, the user's drag taken over, every failure text and the cleanup
// when a window goes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window_events.h"
#include "commands/drawer_commands.h"
#include "commands/window_commands.h"
#include "support/headless_fixture.h"
#include "windows/day_drawer.h"
#include "windows/main_window.h"
#include "windows/plan_editor.h"

namespace vaskel {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::HeadlessFixture;
using testing::HeadlessFixtureOptions;

const std::string kMain = "main";
const std::string kEditor = "planEditor";
const std::string kDrawer = "dayDrawer";

// Puts the window, drawer and editor commands in one registry and installs the program's own
// window-event handler. The handler matters as much as the commands: several tests inject a
// destroyed or moved event and then expect the program's state to have followed.
HeadlessFixtureOptions command_options() {
  auto registry = std::make_shared<CommandRegistry>();
  for (const Status& registered : {register_window_commands(*registry), register_drawer_commands(*registry),
                                   register_editor_commands(*registry)}) {
    // Throws because an ASSERT needs a function that returns void, and this one returns the
    // options.
    if (!registered) throw std::runtime_error(registered.error());
  }
  HeadlessFixtureOptions options;
  options.registry = registry;
  options.on_window_event = on_window_event;
  return options;
}

// Position and size are physical pixels. The expected rectangles below are mostly logical, so at
// scale 1.25 a width of 2400 stands for 1920.
Monitor monitor(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height, double scale = 1.0) {
  return Monitor{{x, y}, {width, height}, scale};
}

// Base of both window suites. It makes a shell with the commands but no window, so a test that
// needs main calls make_main, and one that needs main to be absent uses this class directly.
class WindowsTest : public ::testing::Test {
 protected:
  WindowsTest() : fixture(command_options()) {}

  // Main made by the program and shown by its page, standing at `position` with `size` (both
  // physical) on `screen` (none: the shell reports no monitor).
  void make_main(std::optional<Monitor> screen, PhysicalPoint position, PhysicalSize size) {
    // The shell keeps a primary monitor even when `screen` is none. Only main's own monitor is
    // then unreported, which is set further down.
    fixture.shell->set_primary_monitor(screen.value_or(monitor(0, 0, 1920, 1080)));
    // The window is made on the main thread. A failed ASSERT in the lambda leaves only the lambda,
    // so the rest of make_main still runs.
    fixture.shell->run_on_main_thread([this] { ASSERT_TRUE(create_main_window(*fixture.shell).ok()); });
    fixture.settle();
    fixture.shell->finish_page_load(kMain);
    fixture.settle();
    fixture.shell->set_window_monitor(kMain, screen);
    // Written after the page load, so that the test's geometry replaces whatever place and size
    // creation chose. Inner and outer size are equal, as for a window without a frame.
    fixture.shell->set_window_state(kMain, [&](WindowState& state) {
      state.outer_position = position;
      state.outer_size = size;
      state.inner_size = size;
    });
    fixture.advance_ms(2000);  // main's start-up guards expire
    // From here the log holds only what the test itself causes.
    fixture.shell->clear_log();
  }

  // Settles after the call, so that work the command left queued has run before the test looks at
  // windows, events or the log.
  Result<Json> call(std::optional<std::string> caller, std::string name, Json arguments = Json::object()) {
    Result<Json> answer = fixture.shell->invoke(std::move(caller), std::move(name), std::move(arguments));
    fixture.settle();
    return answer;
  }
  Json ok(std::optional<std::string> caller, std::string name, Json arguments = Json::object()) {
    // `name` is copied rather than moved, because the failure message below still needs it.
    Result<Json> answer = call(std::move(caller), name, std::move(arguments));
    EXPECT_TRUE(answer.ok()) << name << ": " << (answer ? "" : answer.error());
    // A refused call gives a text no command answers, so the caller's comparison fails too and the
    // error result is never dereferenced.
    return answer ? *answer : Json("<refused>");
  }

  std::vector<std::string> lines(std::string_view prefix) const { return fixture.shell->log_lines(prefix); }
  std::vector<std::string> log() const { return fixture.shell->log(); }
  // Counts since the window's events began: clear_log() does not reset page_events(), so a test
  // that opens the drawer twice expects 2 and not 1.
  int count_events(std::string_view label, std::string_view name) const {
    int count = 0;
    for (const auto& [event, payload] : fixture.shell->page_events(label)) count += event == name;
    return count;
  }
  // Outer rectangle, logical (the window's own scale).
  std::vector<double> rect(std::string_view label) const {
    // Suits windows that exist: an unknown label falls back to scale 1 here, but value() throws on
    // the missing position below.
    const double scale = fixture.shell->scale_factor(label).value_or(1.0);
    const PhysicalPoint p = fixture.shell->outer_position(label).value();
    const PhysicalSize s = fixture.shell->outer_size(label).value();
    return {p.x / scale, p.y / scale, s.width / scale, s.height / scale};
  }

  HeadlessFixture fixture;
};

// ---- Plan editor ---------------------------------------------------------------------------

class PlanEditor : public WindowsTest {
 protected:
  // Main is centred on the monitor: (1920 - 1280) / 2 = 320 and (1080 - 820) / 2 = 130.
  void SetUp() override { make_main(monitor(0, 0, 1920, 1080), {320, 130}, {1280, 820}); }

  void open_editor(Json payload) {
    EXPECT_EQ(ok(kMain, "open_plan_editor", Json{{"payload", payload}}), Json(nullptr));
    // Runs what is due without any delay. That is enough for a first creation or a reuse, but not
    // for a replacement, which waits 120 ms.
    fixture.advance_ms(0);
  }
  // The editor page as loaded and fitted once.
  void load_and_fit() {
    // The fit is what makes the window reusable; a finished load alone does not. The log is
    // cleared at the end, so later "create" and "close" lines belong to the next request.
    fixture.shell->finish_page_load(kEditor);
    fixture.settle();
    ok(kEditor, "win_fit_editor", Json{{"width", 540}, {"height", 640}});
    fixture.shell->clear_log();
  }
};

// The payload stands in the start script as plain JSON: neither the Chinese text nor "</script>"
// is escaped. The window stays hidden after creation, since its page has not yet asked for a size.
TEST_F(PlanEditor, FirstRequestMakesTheHiddenFixedCardWindowWithThePayload) {
  open_editor(Json{{"edit", Json{{"id", "p1"}, {"title", "周报</script>"}}}});
  std::optional<WindowOptions> options = fixture.shell->created_options(kEditor);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->page, "editor.html");
  EXPECT_EQ(options->title, "Vaskel");
  EXPECT_EQ(options->inner_size, (LogicalSize{540, 700}));
  // Centred on main's monitor less its 56 px bottom reserve: (1920 - 540) / 2, (1024 - 700) / 2.
  EXPECT_EQ(options->position, (LogicalPoint{690, 162}));
  EXPECT_FALSE(options->visible);
  EXPECT_TRUE(options->render_while_hidden);
  EXPECT_TRUE(options->transparent);
  EXPECT_FALSE(options->decorations);
  EXPECT_FALSE(options->resizable);
  EXPECT_TRUE(options->always_on_top);
  EXPECT_TRUE(options->skip_taskbar);
  EXPECT_EQ(options->init_script,
            "window.__EDITOR__=true;window.__EDITOR_PAYLOAD__={\"edit\":{\"id\":\"p1\",\"title\":\"周报</script>\"}};");
  EXPECT_EQ(fixture.shell->is_visible(kEditor), false);
  EXPECT_THAT(lines("set_size planEditor"), Contains("set_size planEditor 540x700"));
}

// A null payload and an absent one must give the same script. The first window is destroyed in
// between, so that the second request makes a new one with a start script of its own to read.
TEST_F(PlanEditor, MissingPayloadIsNull) {
  open_editor(nullptr);
  EXPECT_EQ(fixture.shell->created_options(kEditor)->init_script,
            "window.__EDITOR__=true;window.__EDITOR_PAYLOAD__=null;");
  fixture.shell->inject_destroyed(kEditor);
  fixture.settle();
  EXPECT_EQ(ok(kMain, "open_plan_editor"), Json(nullptr));
  fixture.advance_ms(0);
  EXPECT_EQ(fixture.shell->created_options(kEditor)->init_script,
            "window.__EDITOR__=true;window.__EDITOR_PAYLOAD__=null;");
}

// A fitted page gets the payload through a call to its reopen function instead of a new start
// script. The `&&` in that script makes it do nothing on a page that has not defined the function.
TEST_F(PlanEditor, FittedWindowIsReusedWithTheNewPayload) {
  open_editor(Json{{"plan", Json{{"id", "a"}}}});
  load_and_fit();
  open_editor(Json{{"plan", Json{{"id", "b"}}}});
  EXPECT_THAT(lines("create"), IsEmpty());
  EXPECT_THAT(lines("close"), IsEmpty());
  EXPECT_THAT(fixture.shell->scripts(kEditor),
              ElementsAre("window.__EDITOR_REOPEN__ && window.__EDITOR_REOPEN__({\"plan\":{\"id\":\"b\"}});"));
}

TEST_F(PlanEditor, WindowThatNeverFittedIsReplacedAfter120Ms) {
  open_editor(Json{{"plan", Json{{"id", "a"}}}});
  fixture.shell->finish_page_load(kEditor);  // loaded, but it never fitted
  fixture.shell->clear_log();
  // The old window is closed at once and gets no reopen script; the new payload travels in the
  // replacement's start script.
  EXPECT_EQ(ok(kMain, "open_plan_editor", Json{{"payload", Json{{"plan", nullptr}, {"remindAt", ""}}}}),
            Json(nullptr));
  EXPECT_THAT(lines("close"), ElementsAre("close planEditor"));
  EXPECT_THAT(fixture.shell->scripts(kEditor), IsEmpty());
  // 119 ms and then 1 ms pin the delay from both sides: nothing is made early, and the window is
  // there at exactly 120.
  fixture.advance_ms(119);
  EXPECT_THAT(lines("create"), IsEmpty());
  fixture.advance_ms(1);
  EXPECT_THAT(lines("create"), ElementsAre("create planEditor"));
  EXPECT_EQ(fixture.shell->created_options(kEditor)->init_script,
            "window.__EDITOR__=true;window.__EDITOR_PAYLOAD__={\"plan\":null,\"remindAt\":\"\"};");
}

// The fitted flag belongs to the program's state and not to the window, so the destroy handler has
// to clear it. Left set, it would count the next, still unloaded window as ready for a reopen
// script.
TEST_F(PlanEditor, DestroyedWindowClearsTheFitSoTheNextRequestMakesAFreshOne) {
  open_editor(Json::object());
  load_and_fit();
  EXPECT_TRUE(fixture.app->editor_fitted.load());
  fixture.shell->inject_destroyed(kEditor);
  fixture.settle();
  EXPECT_FALSE(fixture.app->editor_fitted.load());
  // With no old window to close there is no 120 ms wait, so the new one exists after the zero
  // advance in open_editor.
  open_editor(Json{{"edit", Json{{"id", "c"}}}});
  EXPECT_THAT(lines("create"), ElementsAre("create planEditor"));
  EXPECT_THAT(fixture.shell->scripts(kEditor), IsEmpty());
}

TEST_F(PlanEditor, HiddenWithMainWhenMainIsMinimised) {
  open_editor(Json::object());
  load_and_fit();
  // Shown first, because the editor starts hidden and the check below would otherwise prove
  // nothing.
  ok(kEditor, "win_show_self");
  ok(kMain, "win_minimize");
  EXPECT_EQ(fixture.shell->is_visible(kEditor), false);
  EXPECT_TRUE(fixture.shell->has_window(kEditor));  // kept loaded for the next request
}

// Numbers in text form are not converted, and one bad size refuses the whole call before any
// limit, size or flag changes.
TEST_F(PlanEditor, FitRefusesMissingOrNonNumericSizes) {
  open_editor(Json::object());
  fixture.shell->clear_log();
  for (const Json& arguments : {Json{{"width", 500}}, Json{{"width", "500"}, {"height", 600}},
                                Json{{"width", 500}, {"height", nullptr}}}) {
    EXPECT_FALSE(call(kEditor, "win_fit_editor", arguments).ok()) << arguments.dump();
  }
  EXPECT_FALSE(fixture.app->editor_fitted.load());
  EXPECT_THAT(lines("set_"), IsEmpty());
}

// The window's size in its own logical pixels and its outer position in physical ones.
struct FitRow {
  double scale;
  double width, height;              // asked
  LogicalSize size;                  // given
  PhysicalPoint position;            // physical
};

// Worked at scale 1.25: the logical rect is 1536 by 808, a 360 by 240 card goes at (1536 - 360) /
// 2 = 588 and (808 - 240) / 2 = 284, and times 1.25 that is 735 and 355 physical. In the last row
// the x offset is (960 - 400.5) / 2 = 279.75, which gives 559.5 physical and rounds to 560.
TEST(PlanEditorFit, SizedAndCentredOnMainsMonitorAtEveryScale) {
  // Main's monitor 1920 by 1080 physical at (1920, 0), the second of two; its logical rect
  // is (1920/s, 0, 1920/s, 1080/s - 56).
  const FitRow rows[] = {
      {1.0, 200, 100, {360, 240}, {1920 + 780, 392}},  // raised to the smallest fit
      {1.0, 600, 800, {600, 800}, {1920 + 660, 112}},
      {1.25, 200, 100, {360, 240}, {1920 + 735, 355}},  // rect 1536 x 808 at 1536
      {1.25, 600, 720, {600, 720}, {1920 + 585, 55}},
      {2.0, 200, 100, {360, 240}, {1920 + 600, 244}},  // rect 960 x 484 at 960
      {2.0, 400.5, 300, {400.5, 300}, {1920 + 560, 184}},
  };
  for (const FitRow& row : rows) {
    HeadlessFixture fixture(command_options());
    const Monitor second = monitor(1920, 0, 1920, 1080, row.scale);
    // The primary monitor is the first one, at x 0, while both windows report the second. A fit
    // that centred on the primary would be 1920 px too far left.
    fixture.shell->set_primary_monitor(monitor(0, 0, 1920, 1080, row.scale));
    ASSERT_TRUE(fixture.open_window(kMain).ok());
    ASSERT_TRUE(fixture.open_window(kEditor, WindowOptions{.visible = false}).ok());
    fixture.shell->set_window_monitor(kMain, second);
    fixture.shell->set_window_monitor(kEditor, second);
    fixture.shell->clear_log();
    ASSERT_TRUE(fixture.shell->invoke(kEditor, "win_fit_editor", Json{{"width", row.width}, {"height", row.height}}));
    fixture.settle();
    const std::string what = "scale " + std::to_string(row.scale) + " asked " + std::to_string(row.width);
    EXPECT_TRUE(fixture.app->editor_fitted.load()) << what;
    const WindowState state = fixture.shell->window_state(kEditor).value();
    // Equal limits fix the window at its fitted size, so the next fit must lift them before it can
    // give another size.
    EXPECT_EQ(state.min_size, row.size) << what;
    EXPECT_EQ(state.max_size, row.size) << what;
    EXPECT_EQ(state.inner_size, (PhysicalSize{std::llround(row.size.width * row.scale),
                                              std::llround(row.size.height * row.scale)}))
        << what;
    EXPECT_EQ(state.outer_position, row.position) << what;
    // Limits lifted first, then the new ones, then the size, then the place.
    const std::vector<std::string> ops = fixture.shell->log_lines("set_");
    ASSERT_EQ(ops.size(), 5u) << what;
    EXPECT_EQ(ops[0], "set_max_size planEditor none") << what;
    EXPECT_THAT(ops[4], ::testing::StartsWith("set_position planEditor")) << what;
  }
}

// The command works for the calling window, whichever it is, but only a call from the editor may
// set the flag. Otherwise main's fit would make an unloaded editor look reusable.
TEST(PlanEditorFit, FitOfAnotherWindowDoesNotMarkTheEditorLoaded) {
  HeadlessFixture fixture(command_options());
  ASSERT_TRUE(fixture.open_window(kMain).ok());
  ASSERT_TRUE(fixture.shell->invoke(kMain, "win_fit_editor", Json{{"width", 600}, {"height", 600}}));
  fixture.settle();
  EXPECT_FALSE(fixture.app->editor_fitted.load());
}

// ---- Day drawer: placement ------------------------------------------------------------------

struct OpenRow {
  const char* what;
  std::optional<Monitor> screen;
  PhysicalPoint main_position;
  PhysicalSize main_size;
  // Null means that the argument is left out of the call.
  Json pet;
  std::vector<double> window;  // logical x, y, width, height of the new drawer
  // Body height without the strip; the strip is the window's height less this, as 928 - 820 = 108.
  double body;
};

// The drawer is 248 wide and ends 8 px short of the monitor's right edge: 1920 - 8 - 248 = 1664.
// Its body takes main's height and is centred on the monitor, whatever main's own y: (1080 - 820)
// / 2 = 130. A strip of 108 goes above it, so the window starts at 22 and is 928 high.
TEST(DayDrawerOpen, PlacedAtTheRightEdgeOfMainsMonitor) {
  // When the strip has no room, the top is pinned and the body pays for it. For a main 1000 high
  // the body would span 40 to 1040; the window then runs from 0 to 1040, leaving 1040 - 108 = 932.
  // On the monitor 300 high the body stops shrinking at 240, so the window is 348 high and passes
  // the bottom edge. With no monitor the drawer takes main's own top and height and stands to the
  // right of main's right edge at 1380.
  const OpenRow rows[] = {
      {"1080 monitor, room for the strip", monitor(0, 0, 1920, 1080), {100, 200}, {1280, 820}, true,
       {1664, 22, 248, 928}, 820},
      {"1080 monitor, no pet", monitor(0, 0, 1920, 1080), {100, 200}, {1280, 820}, false, {1664, 130, 248, 820}, 820},
      {"tall main: pinned to the top, body shorter", monitor(0, 0, 1920, 1080), {0, 0}, {1040, 1000}, true,
       {1664, 0, 248, 1040}, 932},
      {"bottom held at the monitor's", monitor(0, 0, 1920, 1000), {0, 0}, {1280, 900}, true, {1664, 0, 248, 950}, 842},
      {"squeezed monitor: body held at 240", monitor(0, 0, 1920, 300), {0, 0}, {1280, 900}, true,
       {1664, 0, 248, 348}, 240},
      {"no monitor reported", std::nullopt, {100, 50}, {1280, 820}, nullptr, {1524, 50, 248, 820}, 820},
      {"scale 1.25: logical arithmetic", monitor(0, 0, 2400, 1350, 1.25), {0, 0}, {1600, 1025}, true,
       {1664, 22, 248, 928}, 820},
      {"scale 2", monitor(0, 0, 3840, 2160, 2.0), {0, 0}, {2560, 1640}, true, {1664, 22, 248, 928}, 820},
      // A monitor below another: the squeezed drawer is pinned to that monitor's top.
      {"lower monitor, pinned to its top", monitor(0, 1080, 1920, 1080), {0, 1100}, {1040, 1000}, true,
       {1664, 1080, 248, 1040}, 932},
      {"monitor left of the origin", monitor(-1920, 0, 1920, 1080), {-1800, 100}, {1280, 820}, false,
       {-256, 130, 248, 820}, 820},
  };
  for (const OpenRow& row : rows) {
    HeadlessFixture fixture(command_options());
    fixture.shell->set_primary_monitor(row.screen.value_or(monitor(0, 0, 1920, 1080)));
    if (row.screen) fixture.shell->set_primary_monitor(*row.screen);
    ASSERT_TRUE(fixture.open_window(kMain).ok());
    fixture.shell->set_window_monitor(kMain, row.screen);
    fixture.shell->set_window_state(kMain, [&](WindowState& state) {
      // Main's physical rectangle is converted at this scale: 1600 by 1025 at 1.25 is 1280 by 820
      // logical, which is why that row expects the same drawer as the first.
      if (row.screen) state.scale_factor = row.screen->scale_factor;
      state.outer_position = row.main_position;
      state.outer_size = row.main_size;
    });
    fixture.settle();
    Json arguments{{"date", "2025-06-15"}};
    if (!row.pet.is_null()) arguments["pet"] = row.pet;
    Result<Json> answer = fixture.shell->invoke(kMain, "open_day_drawer", arguments);
    fixture.settle();
    ASSERT_TRUE(answer.ok()) << row.what << ": " << answer.error();
    std::optional<WindowOptions> options = fixture.shell->created_options(kDrawer);
    ASSERT_TRUE(options) << row.what;
    ASSERT_TRUE(options->position) << row.what;
    EXPECT_EQ((std::vector<double>{options->position->x, options->position->y, options->inner_size.width,
                                   options->inner_size.height}),
              row.window)
        << row.what;
    const double strip = row.window[3] - row.body;
    // The answer is the pair of strip and body height, in that order.
    EXPECT_EQ(fixture.shell->invoke(kMain, "drawer_metrics").value(), Json::array({strip, row.body})) << row.what;
    // The strip appears in the script as an integer; std::to_string on the double would give
    // "108.000000".
    EXPECT_EQ(options->init_script, "window.__DRAWER__=true;window.__DRAWER_DATE__=\"2025-06-15\";"
                                    "window.__DRAWER_STRIP__=" +
                                        std::to_string(static_cast<int>(strip)) + ";")
        << row.what;
  }
}

// ---- Day drawer: the commands --------------------------------------------------------------

class DayDrawer : public WindowsTest {
 protected:
  // With this main the drawer stands at (1664, 130), 248 by 820, without its strip and at (1664,
  // 22), 248 by 928, with it. The tests below keep coming back to these two rectangles.
  void SetUp() override { make_main(monitor(0, 0, 1920, 1080), {320, 130}, {1280, 820}); }

  void open(Json arguments) { EXPECT_EQ(ok(kMain, "open_day_drawer", std::move(arguments)), Json(nullptr)); }
  // First opening: the window made and its page loaded.
  void open_and_load(Json pet) {
    Json arguments{{"date", "2025-06-15"}};
    if (!pet.is_null()) arguments["pet"] = pet;
    open(arguments);
    // The end of the first load also sends the "drawer-shown" that the opening owes.
    fixture.shell->finish_page_load(kDrawer);
    fixture.settle();
  }
  Json metrics() { return ok(kMain, "drawer_metrics"); }
  void set_visible(const std::string& label, bool visible) {
    // Changes the shell's state directly, without the program's show and hide commands and
    // whatever else those do.
    fixture.shell->set_window_state(label, [&](WindowState& state) { state.visible = visible; });
    fixture.settle();
  }
};

// Uses the base class because DayDrawer's SetUp would make main. The calls have no calling window,
// as none exists. Only the opening is an error; the other two commands answer quietly.
TEST_F(WindowsTest, DrawerNeedsTheMainWindow) {
  const Result<Json> answer = call(std::nullopt, "open_day_drawer", Json{{"date", "2025-06-15"}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "主窗口不存在");
  EXPECT_EQ(ok(std::nullopt, "drawer_metrics"), Json::array({0, 0}));
  EXPECT_EQ(ok(std::nullopt, "set_main_hidden", Json{{"hidden", true}}), Json(nullptr));
  EXPECT_FALSE(fixture.shell->has_window(kDrawer));
}

TEST_F(DayDrawer, MetricsBeforeAnyOpeningAreNumbers) {
  const Json answer = metrics();
  EXPECT_EQ(answer, Json::array({0, 0}));
  EXPECT_TRUE(answer[0].is_number() && answer[1].is_number());
}

TEST_F(DayDrawer, NewWindowHasTheDrawersProperties) {
  open_and_load(true);
  std::optional<WindowOptions> options = fixture.shell->created_options(kDrawer);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->page, "drawer.html");
  EXPECT_EQ(options->title, "Vaskel · 当日");
  EXPECT_EQ(options->min_size, (LogicalSize{180, 240}));
  EXPECT_FALSE(options->visible);
  EXPECT_FALSE(options->decorations);
  EXPECT_TRUE(options->transparent);
  EXPECT_TRUE(options->resizable);
  EXPECT_FALSE(options->always_on_top);
  EXPECT_EQ(fixture.shell->is_visible(kDrawer), true);
  EXPECT_EQ(rect(kDrawer), (std::vector<double>{1664, 22, 248, 928}));
}

// The pet wish must be a boolean, null or absent; 1 does not count as true. The zero metrics show
// that a refused call stores no placement either.
TEST_F(DayDrawer, WrongPetTypeIsRefusedBeforeAnythingHappens) {
  for (const Json& pet : {Json("yes"), Json(1), Json::object()}) {
    EXPECT_FALSE(call(kMain, "open_day_drawer", Json{{"date", "2025-06-15"}, {"pet", pet}}).ok()) << pet.dump();
  }
  EXPECT_FALSE(call(kMain, "open_day_drawer", Json{{"pet", true}}).ok());
  EXPECT_FALSE(fixture.shell->has_window(kDrawer));
  EXPECT_EQ(metrics(), Json::array({0, 0}));
}

// An opening owes the page one "drawer-shown", and whichever comes first, the end of the load or
// the page's ready signal, sends it and settles the debt.
TEST_F(DayDrawer, DrawerShownGoesOutExactlyOncePerOpening) {
  open(Json{{"date", "2025-06-15"}, {"pet", false}});
  fixture.shell->finish_page_load(kDrawer);  // the load hook sends it...
  fixture.settle();
  EXPECT_EQ(count_events(kDrawer, "drawer-shown"), 1);
  ok(kDrawer, "drawer_fx_ready");  // ...so the page's own signal finds nothing owed
  EXPECT_EQ(count_events(kDrawer, "drawer-shown"), 1);

  ok(kDrawer, "close_day_drawer");
  fixture.shell->clear_log();
  open(Json{{"date", "2025-06-20"}});
  EXPECT_EQ(count_events(kDrawer, "drawer-shown"), 2);  // at once on a later opening
  ok(kDrawer, "drawer_fx_ready");
  fixture.shell->finish_page_load(kDrawer);
  fixture.settle();
  EXPECT_EQ(count_events(kDrawer, "drawer-shown"), 2);
  EXPECT_THAT(fixture.shell->scripts(kDrawer),
              Contains("window.__DRAWER_SETDATE__ && window.__DRAWER_SETDATE__(\"2025-06-20\");"));
  EXPECT_EQ(fixture.shell->is_visible(kDrawer), true);
  EXPECT_THAT(lines("create"), IsEmpty());  // the same window, its page kept
}

// The reverse order of the test above: here the ready signal sends the event and the end of the
// load finds nothing owed.
TEST_F(DayDrawer, FxReadyFirstSendsItWhenThePageStartsBeforeItsLoadEnds) {
  open(Json{{"date", "2025-06-15"}});
  fixture.shell->inject_page_load(kDrawer, PageLoad::kStarted);
  fixture.settle();
  ok(kDrawer, "drawer_fx_ready");
  fixture.shell->finish_page_load(kDrawer);
  fixture.settle();
  int shown = 0;
  for (const auto& event : fixture.shell->events()) shown += event.name == "drawer-shown";
  EXPECT_EQ(shown, 1);
}

// The place to compare with is (1664, 130). A move to (1666, 128) is 2 px off on both axes and is
// tolerated; (1667, 130) is 3 px off on x alone and is corrected. An opening returns the drawer to
// its computed place, whereas a strip change adopts the user's.
TEST_F(DayDrawer, LaterOpeningMovesTheWindowOnlyWhenMoreThan2PxOff) {
  open_and_load(false);
  ok(kDrawer, "close_day_drawer");
  fixture.shell->inject_moved(kDrawer, {1666, 128});  // 2 px off: left alone
  fixture.settle();
  fixture.shell->clear_log();
  open(Json{{"date", "2025-06-16"}, {"pet", false}});
  EXPECT_THAT(lines("set_position dayDrawer"), IsEmpty());
  EXPECT_THAT(lines("set_size dayDrawer"), IsEmpty());

  ok(kDrawer, "close_day_drawer");
  fixture.shell->inject_moved(kDrawer, {1667, 130});  // 3 px: placed again
  fixture.settle();
  open(Json{{"date", "2025-06-16"}, {"pet", false}});
  EXPECT_EQ(rect(kDrawer), (std::vector<double>{1664, 130, 248, 820}));
}

TEST_F(DayDrawer, NoPetWishKeepsTheStripOnlyWhileMainIsHidden) {
  open_and_load(true);
  EXPECT_EQ(metrics(), Json::array({108, 820}));
  ok(kMain, "set_main_hidden", Json{{"hidden", true}});
  EXPECT_EQ(fixture.shell->is_visible(kMain), false);
  open(Json{{"date", "2025-06-16"}, {"pet", nullptr}});
  EXPECT_EQ(metrics(), Json::array({108, 820}));
  EXPECT_EQ(rect(kDrawer), (std::vector<double>{1664, 22, 248, 928}));

  // Main is shown directly because close_day_drawer would itself set the strip to 0 and hide what
  // is tested here.
  set_visible(kMain, true);
  open(Json{{"date", "2025-06-16"}});
  EXPECT_EQ(metrics(), Json::array({0, 820}));
  EXPECT_EQ(rect(kDrawer), (std::vector<double>{1664, 130, 248, 820}));
}

// The asked height works as a switch: even 0.001 gives the full 108, and 5000 gives no more. Zero,
// negative and non-finite values give 0.
TEST_F(DayDrawer, OverhangIsGrantedForAnyPositiveFiniteAsk) {
  open_and_load(false);
  struct Row {
    double px;
    double granted;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Row rows[] = {{0.001, 108}, {108, 108}, {5000, 108}, {0, 0}, {-3, 0}, {inf, 0}, {-inf, 0},
                      {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Row& row : rows) {
    // No grant is negative, so a call that never ran would show.
    double granted = -1;
    // Called directly because JSON has no form for infinity or NaN; the command itself is tried
    // with ordinary numbers below.
    fixture.shell->run_on_main_thread([&] { granted = set_drawer_overhang(*fixture.shell, row.px); });
    fixture.settle();
    EXPECT_EQ(granted, row.granted) << row.px;
    EXPECT_EQ(metrics()[0], row.granted) << row.px;
  }
  EXPECT_EQ(ok(kDrawer, "set_drawer_overhang", Json{{"px", 0.001}}), Json(108));
  EXPECT_EQ(rect(kDrawer), (std::vector<double>{1664, 22, 248, 928}));
  EXPECT_EQ(ok(kDrawer, "set_drawer_overhang", Json{{"px", -3}}), Json(0));
  EXPECT_EQ(rect(kDrawer), (std::vector<double>{1664, 130, 248, 820}));
  EXPECT_FALSE(call(kDrawer, "set_drawer_overhang", Json{{"px", "108"}}).ok());
}

TEST_F(DayDrawer, ReapplyingAnUnchangedStripMovesNothing) {
  open_and_load(true);
  fixture.shell->clear_log();
  EXPECT_EQ(ok(kDrawer, "set_drawer_overhang", Json{{"px", 108}}), Json(108));
  EXPECT_THAT(lines("set_"), IsEmpty());
}

// The drag moves the body from (1664, 130) to (1624, 120). Adding the strip puts the window's top
// at 120 - 108 = 12, and removing it brings the top back to 120, so the body never jumps.
TEST_F(DayDrawer, UsersDragIsTakenOverWhenThePageReappliesItsStrip) {
  open_and_load(false);
  fixture.shell->inject_moved(kDrawer, {1664 - 40, 130 - 10});
  fixture.settle();
  EXPECT_EQ(ok(kDrawer, "set_drawer_overhang", Json{{"px", 108}}), Json(108));
  // The body stays where the user put it; the strip grows above it.
  EXPECT_EQ(rect(kDrawer), (std::vector<double>{1624, 12, 248, 928}));
  EXPECT_EQ(metrics(), Json::array({108, 820}));
  EXPECT_EQ(ok(kDrawer, "set_drawer_overhang", Json{{"px", 0}}), Json(0));
  EXPECT_EQ(rect(kDrawer), (std::vector<double>{1624, 120, 248, 820}));
}

// A new position is adopted only while the size is still the one the program gave. Here 300 by 700
// differs from 248 by 820, so the drawer goes back to its computed place at its usual size.
TEST_F(DayDrawer, ResizedWindowIsNotTakenOver) {
  open_and_load(false);
  fixture.shell->set_window_state(kDrawer, [](WindowState& state) {
    state.outer_size = {300, 700};
    state.outer_position = {1500, 200};
  });
  fixture.settle();
  EXPECT_EQ(ok(kDrawer, "set_drawer_overhang", Json{{"px", 108}}), Json(108));
  EXPECT_EQ(rect(kDrawer), (std::vector<double>{1664, 22, 248, 928}));
}

TEST_F(DayDrawer, DragAboveTheMonitorKeepsTheBodyOnIt) {
  open_and_load(false);
  fixture.shell->inject_moved(kDrawer, {1664, -300});
  fixture.settle();
  ok(kDrawer, "set_drawer_overhang", Json{{"px", 108}});
  // Body top held at the monitor's top 0: no room above, so the window is pinned there.
  EXPECT_EQ(rect(kDrawer)[1], 0);
  // The bottom stays at 820 with the top pinned at 0, so the strip takes its 108 from the body and
  // leaves 712.
  EXPECT_EQ(metrics()[1], 820 - 108);
}

// Closing only hides the window, so its page is told to reset itself. The strip returns to 0 and
// every page hears that main is back.
TEST_F(DayDrawer, CloseHidesAndResetsTheDrawerAndBringsMainBack) {
  open_and_load(true);
  ok(kMain, "set_main_hidden", Json{{"hidden", true}});
  fixture.shell->clear_log();
  EXPECT_EQ(ok(kDrawer, "close_day_drawer"), Json(nullptr));
  EXPECT_EQ(fixture.shell->is_visible(kDrawer), false);
  EXPECT_EQ(fixture.shell->is_visible(kMain), true);
  EXPECT_THAT(fixture.shell->scripts(kDrawer), Contains("window.__DRAWER_RESET__ && window.__DRAWER_RESET__();"));
  EXPECT_EQ(metrics()[0], 0);
  EXPECT_THAT(lines("emit"), Contains("emit * main-shown null"));
}

TEST_F(DayDrawer, MainIsHiddenOnlyWhileADrawerStandsInForIt) {
  ok(kMain, "set_main_hidden", Json{{"hidden", true}});
  EXPECT_EQ(fixture.shell->is_visible(kMain), true);  // no drawer: the user would have no window

  ASSERT_TRUE(fixture.open_window(kEditor).ok());
  open_and_load(false);
  ok(kMain, "set_main_hidden", Json{{"hidden", true}});
  EXPECT_EQ(fixture.shell->is_visible(kMain), false);
  // The editor goes with main, just as it does when main is minimised.
  EXPECT_EQ(fixture.shell->is_visible(kEditor), false);
}

TEST_F(DayDrawer, FailedCreationBringsMainBackBeforeTellingTheMainPage) {
  set_visible(kMain, false);
  fixture.shell->fail_next_window(kDrawer, "显示服务已断开");
  fixture.shell->clear_log();
  // The command still answers null when the window cannot be made; the failure reaches main's page
  // as an event.
  open(Json{{"date", "2025-06-15"}, {"pet", true}});
  ok(kMain, "set_main_hidden", Json{{"hidden", true}});  // the page's next step: main stays
  EXPECT_EQ(fixture.shell->is_visible(kMain), true);
  const std::vector<std::string> all = log();
  const auto shown = std::find(all.begin(), all.end(), "show main");
  const auto told =
      std::find(all.begin(), all.end(), "emit main drawer-error \"创建抽屉窗口失败：显示服务已断开\"");
  ASSERT_NE(shown, all.end());
  ASSERT_NE(told, all.end());
  // The log is in order of time, so comparing the two positions proves that main was visible
  // before its page heard of the error.
  EXPECT_LT(shown, told);
  // The owed "drawer-shown" stays owed: the next window's load sends it.
  open_and_load(true);
  // Two openings, but one event: the debt is a single flag and not a count.
  EXPECT_EQ(count_events(kDrawer, "drawer-shown"), 1);
}

// The destroy handler does for a lost drawer what closing does for a hidden one: without it main
// would stay hidden and the user would have no window left.
TEST_F(DayDrawer, DestroyedDrawerForgetsItsPlaceAndMainComesBack) {
  open_and_load(true);
  ok(kMain, "set_main_hidden", Json{{"hidden", true}});
  fixture.shell->inject_destroyed(kDrawer);
  fixture.settle();
  EXPECT_EQ(fixture.shell->is_visible(kMain), true);
  EXPECT_EQ(metrics()[0], 0);
  // No drawer: the strip is stored and nothing else happens.
  EXPECT_EQ(ok(kMain, "set_drawer_overhang", Json{{"px", 108}}), Json(108));
  EXPECT_EQ(metrics()[0], 108);
  EXPECT_FALSE(fixture.shell->has_window(kDrawer));
}

// The date goes to all windows, the sender included, and a call without one is refused.
TEST_F(DayDrawer, SyncDateTellsEveryPageTheTextAsGiven) {
  open_and_load(false);
  ok(kDrawer, "drawer_sync_date", Json{{"date", "2025-06-18"}});
  EXPECT_THAT(lines("emit * drawer-date"), ElementsAre("emit * drawer-date {\"date\":\"2025-06-18\"}"));
  EXPECT_FALSE(call(kDrawer, "drawer_sync_date", Json::object()).ok());
}

}  // namespace
}  // namespace vaskel
