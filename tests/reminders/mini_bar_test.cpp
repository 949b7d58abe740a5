/*
 * Drives the reminder bar through a headless shell and checks the data its page receives, how its
 * window is built and placed, and how a drag moves it and stores the result. The checks read
 * recorded effects: page events, the shell's log lines and the settings.json under the fixture's
 * data home. Steps are followed by a settle or a time advance before their effects are read. The
 * data tests first build the window and finish its page load through open_bar. The drag tests move
 * time on by kDragStepMs, since the follower samples the cursor and the button on a timer.
 */
#include "reminders/mini_bar.h"

#include <gtest/gtest.h>

#include "reminders/reminder_fixture.h"

namespace vaskel {
namespace {

using testing::ReminderFixture;

// In milliseconds, the unit of fixture.now(), so offsets can be added to it directly.
constexpr std::int64_t kHour = 3600000;

// The settings as written to settings.json.
Json settings_file(const testing::HeadlessFixture& fixture) {
  const std::optional<std::string> bytes = testing::read_file(fixture.data_home / "settings.json");
  if (!bytes) return nullptr;
  return parse_json(*bytes).value();
}

// Answers "<absent>" for a missing key, which keeps a key never written apart from one stored as
// null. The file is read again on each call, so a test sees what was written out, not what the
// store holds in memory.
Json stored_setting(const testing::HeadlessFixture& fixture, std::string_view key) {
  const Json settings = settings_file(fixture);
  const Json* value = find_key(settings, key);
  return value != nullptr ? *value : Json("<absent>");
}

// Payloads keep the order in which the shell recorded them, so back() is the latest refresh. Other
// events sent to the bar are skipped, which keeps the counts exact.
std::vector<Json> bar_data(const testing::HeadlessFixture& fixture) {
  std::vector<Json> payloads;
  for (const auto& [name, payload] : fixture.shell->page_events("minibar")) {
    if (name == "minibar-data") payloads.push_back(payload);
  }
  return payloads;
}

// The step is copied into the posted closure, so it does not depend on this call's argument. The
// shell is held by reference and has to outlive the closure, which the caller's fixture ensures.
// Settling before the return lets callers check the effects on their next line.
void on_main_thread(testing::HeadlessFixture& fixture, std::function<void(Shell&)> step) {
  Shell& shell = *fixture.shell;
  fixture.shell->run_on_main_thread([&shell, step] { step(shell); });
  fixture.settle();
}

// The bar's data after the store holds exactly `plans`.
void refresh_with(testing::HeadlessFixture& fixture, std::vector<Json> plans) {
  {
    // The lock ends with this inner block, before the refresh below, which needs the same store.
    std::lock_guard lock(fixture.store->mutex);
    fixture.store->store.plans = std::move(plans);
    // The plan list was replaced as a whole, so the store's index has to be rebuilt to match it.
    reindex_plans(fixture.store->store);
  }
  refresh_mini_bar(*fixture.shell);
  fixture.settle();
}

// The bar's window as show_mini_bar builds it, with its page loaded.
void open_bar(testing::HeadlessFixture& fixture) {
  on_main_thread(fixture, [](Shell& shell) { show_mini_bar(shell); });
  // The headless shell loads no page by itself; the test has to report the load as finished.
  fixture.shell->finish_page_load("minibar");
  fixture.settle();
}

TEST(MiniBarData, ShowsTheNextPendingReminder) {
  // POSIX zone strings count westwards, so "CST-8" means UTC+8.
  testing::ScopedEnv zone("TZ", "CST-8");
  ReminderFixture fixture;
  open_bar(fixture);
  const auto at = [&](std::int64_t offset) { return format_ms_iso(fixture.now() + offset); };
  const Json pending = {{"status", "pending"}};
  // The extra fields are merged last and therefore win: {"status", "done"} replaces the "pending"
  // set here.
  const auto plan = [&](std::string id, Json remind_at, Json extra = Json::object()) {
    Json result = {{"id", id}, {"status", "pending"}, {"remindAt", remind_at}};
    result.update(extra);
    return result;
  };
  struct Row {
    const char* name;
    std::vector<Json> plans;
    Json expected_id;  // null: "minibar-data" null
    bool overdue;
  };
  // An ackAt key takes a plan out even when its text is empty, and so does an empty, null or
  // missing remindAt; an entry that is no object is passed over. Text that is no time ranks behind
  // each readable time, so "far", 30 days ahead, still beats "bad". Among equals the first in the
  // list is chosen.
  const std::vector<Row> rows = {
      {"no plans", {}, nullptr, false},
      {"none pending",
       {plan("done", at(kHour), {{"status", "done"}}), plan("acked", at(kHour), {{"ackAt", ""}}),
        plan("empty", ""), plan("null", nullptr), {{"id", "missing"}, {"status", "pending"}}, Json("not a plan")},
       nullptr, false},
      {"earliest wins, due or not", {plan("later", at(2 * kHour)), plan("soon", at(kHour))}, "soon", false},
      {"overdue is marked", {plan("future", at(kHour)), plan("past", at(-kHour))}, "past", true},
      {"equal times keep list order", {plan("first", at(kHour)), plan("second", at(kHour))}, "first", false},
      {"unreadable only when nothing else",
       {plan("bad", "someday"), plan("far", at(30 * 24 * kHour))}, "far", false},
      {"unreadable alone is overdue", {plan("bad", "someday"), plan("bad2", "never")}, "bad", true},
  };
  // The rows share one fixture and payloads pile up across them, so only the last payload belongs
  // to the current row.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    refresh_with(fixture, row.plans);
    const std::vector<Json> data = bar_data(fixture);
    // back() on an empty vector is undefined, so the test has to stop here if nothing was sent.
    ASSERT_FALSE(data.empty());
    if (row.expected_id.is_null()) {
      EXPECT_TRUE(data.back().is_null());
    } else {
      ASSERT_TRUE(data.back().is_object());
      EXPECT_EQ(data.back().at("id"), row.expected_id);
      EXPECT_EQ(data.back().at("overdue"), row.overdue);
    }
  }
}

// Two refreshes with one plan each: the first plan has all the fields the strip shows, the second
// has only a status and an unreadable time, which brings out the fallback values.
TEST(MiniBarData, StripItemFields) {
  testing::ScopedEnv zone("TZ", "CST-8");
  ReminderFixture fixture;
  open_bar(fixture);
  const Json full = {{"id", "a"},       {"status", "pending"},  {"remindAt", "2025-06-15T13:05:00.000Z"},
                     {"title", "周报"}, {"importance", 5},      {"tags", Json::array({"工作", "会议"})}};
  const Json bare = {{"status", "pending"}, {"remindAt", "whenever"}};
  refresh_with(fixture, {full});
  refresh_with(fixture, {bare});
  const std::vector<Json> data = bar_data(fixture);
  // Without this check, size() - 2 could wrap around to a huge index.
  ASSERT_GE(data.size(), 2u);
  // 13:05 UTC is 21:05 at UTC+8, and the year is left out of the text.
  EXPECT_EQ(data[data.size() - 2], (Json{{"time", "06-15 21:05"}, {"title", "周报"}, {"overdue", false},
                                         {"importance", 5}, {"id", "a"}, {"tags", Json::array({"工作", "会议"})}}));
  // An unreadable time shows the epoch's local time.
  EXPECT_EQ(data.back(), (Json{{"time", "01-01 08:00"}, {"title", nullptr}, {"overdue", true},
                               {"importance", 3}, {"id", nullptr}, {"tags", Json::array()}}));
}

TEST(MiniBar, ShownAndHiddenStateIsKeptAndAHiddenBarGetsNoData) {
  ReminderFixture fixture;
  fixture.add_plans({fixture.plan("a", kHour)});
  open_bar(fixture);
  EXPECT_EQ(fixture.shell->is_visible("minibar"), std::optional<bool>(true));
  EXPECT_EQ(stored_setting(fixture, "miniBarVisible"), true);

  // Hides the bar by the command its own page would call, which also has to store the new state.
  const Result<Json> hidden = fixture.shell->invoke("minibar", "win_hide_mini_bar");
  fixture.settle();
  ASSERT_TRUE(hidden.ok()) << hidden.error();
  EXPECT_EQ(*hidden, Json(nullptr));
  EXPECT_EQ(fixture.shell->is_visible("minibar"), std::optional<bool>(false));
  EXPECT_EQ(stored_setting(fixture, "miniBarVisible"), false);

  // Counted after the hide has settled, so that any later payload must come from the refresh
  // below.
  const std::size_t before = bar_data(fixture).size();
  refresh_mini_bar(*fixture.shell);
  fixture.settle();
  EXPECT_EQ(bar_data(fixture).size(), before);
  // The log has not been cleared since the fixture was made, so this covers the whole run so far
  // and not just the last refresh.
  EXPECT_TRUE(fixture.shell->log_lines("emit minibar minibar-data").empty());

  // Shown again, from any thread: it comes back where it was, with fresh data.
  fixture.add_plans({fixture.plan("b", 1000)});
  show_mini_bar(*fixture.shell);
  fixture.settle();
  EXPECT_EQ(fixture.shell->is_visible("minibar"), std::optional<bool>(true));
  // Still a single creation: hiding kept the window, and showing reused it.
  EXPECT_EQ(fixture.shell->log_lines("create minibar").size(), 1u);
  ASSERT_EQ(bar_data(fixture).size(), before + 1);
  // "b" is due in one second and "a" in an hour, so a payload naming "b" must have been built
  // after the plan was added.
  EXPECT_EQ(bar_data(fixture).back().at("id"), "b");
  EXPECT_EQ(stored_setting(fixture, "miniBarVisible"), true);
}

TEST(MiniBar, WindowBuiltHiddenThenShownAtTheTopEdge) {
  ReminderFixture fixture;
  on_main_thread(fixture, [](Shell& shell) { show_mini_bar(shell); });
  const std::optional<WindowOptions> options = fixture.shell->created_options("minibar");
  ASSERT_TRUE(options.has_value());
  EXPECT_EQ(options->page, "mini-bar.html");
  EXPECT_EQ(options->title, "Vaskel - 提醒小条");
  // Inner, minimum and maximum size are equal, which pins the bar to 440 by 46 logical pixels.
  EXPECT_EQ(options->inner_size, (LogicalSize{440, 46}));
  EXPECT_EQ(options->min_size, (LogicalSize{440, 46}));
  EXPECT_EQ(options->max_size, (LogicalSize{440, 46}));
  // The window is built invisible, and the single "show" line checked below is what brings it up,
  // once it has its size and place.
  EXPECT_FALSE(options->visible);
  EXPECT_FALSE(options->decorations);
  EXPECT_FALSE(options->resizable);
  EXPECT_TRUE(options->always_on_top);
  EXPECT_TRUE(options->skip_taskbar);
  EXPECT_EQ(fixture.shell->log_lines("show minibar").size(), 1u);
  EXPECT_EQ(fixture.shell->is_visible("minibar"), std::optional<bool>(true));

  // A second show before or after the build makes no second window.
  on_main_thread(fixture, [](Shell& shell) {
    // Both entry points run within one main-thread step, so each must notice the existing window
    // by itself.
    show_mini_bar(shell);
    create_mini_bar_window(shell);
  });
  EXPECT_EQ(fixture.shell->log_lines("create minibar").size(), 1u);
}

// Each row builds a new bar from a stored miniBarX and a primary monitor. Positions are logical
// pixels on the desktop, not offsets within the monitor.
TEST(MiniBar, PlacementFromMiniBarX) {
  struct Row {
    const char* name;
    // nullopt leaves the key as the fixture has it, whereas Json(nullptr) stores an explicit null.
    std::optional<Json> mini_bar_x;
    Monitor monitor;
    LogicalPoint expected;
  };
  // Centring gives (1920 - 440) / 2 = 740, and the rightmost allowed x is 1920 - 440 = 1480.
  const Monitor full_hd{{0, 0}, {1920, 1080}, 1.0};
  const Monitor right_hidpi{{1920, 0}, {3840, 2160}, 2.0};  // logical 960..2880
  const Monitor narrow{{0, 100}, {400, 800}, 1.0};
  // Only JSON integers count as a position; 300.0 is a float and is centred. The unsigned 64-bit
  // maximum must clamp to 1480 and not wrap to -1, which would end at 0. On the scaled monitor 0
  // lies left of the range and becomes 960. On the narrow one the upper limit is 400 - 440 = -40,
  // below the lower limit 0, and the upper limit is the one applied; y is the monitor's top, 100.
  const std::vector<Row> rows = {
      {"missing: centred", std::nullopt, full_hd, {740, 0}},
      {"inside", Json(300), full_hd, {300, 0}},
      {"beyond the right edge", Json(99999), full_hd, {1480, 0}},
      {"beyond 64 bits", Json::parse("18446744073709551615"), full_hd, {1480, 0}},
      {"left of the screen", Json(-50), full_hd, {0, 0}},
      {"fraction: centred", Json(12.5), full_hd, {740, 0}},
      {"whole float: centred", Json(300.0), full_hd, {740, 0}},
      {"text: centred", Json("10"), full_hd, {740, 0}},
      {"null: centred", Json(nullptr), full_hd, {740, 0}},
      {"second monitor, scaled", Json(0), right_hidpi, {960, 0}},
      {"second monitor, beyond", Json(5000), right_hidpi, {2880 - 440, 0}},
      {"screen narrower than the bar: the upper end wins", Json(50), narrow, {-40, 100}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReminderFixture fixture;
    // Monitor and setting must be in place before the window is created, because the position is
    // read from the creation options.
    fixture.shell->set_primary_monitor(row.monitor);
    if (row.mini_bar_x) {
      std::lock_guard lock(fixture.store->mutex);
      fixture.store->store.settings["miniBarX"] = *row.mini_bar_x;
    }
    on_main_thread(fixture, [](Shell& shell) { create_mini_bar_window(shell); });
    const std::optional<WindowOptions> options = fixture.shell->created_options("minibar");
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(options->position, std::optional<LogicalPoint>(row.expected));
  }
}

// The failure is armed for one window only, so the second show can succeed. That it does proves
// that a failed build leaves nothing behind that would count as an existing bar.
TEST(MiniBar, BuildFailureIsPrintedAndTheNextShowTriesAgain) {
  ReminderFixture fixture;
  fixture.shell->fail_next_window("minibar", "没有显示器");
  ::testing::internal::CaptureStderr();
  on_main_thread(fixture, [](Shell& shell) { show_mini_bar(shell); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "小窗创建失败: 没有显示器\n");
  EXPECT_FALSE(fixture.shell->has_window("minibar"));
  on_main_thread(fixture, [](Shell& shell) { show_mini_bar(shell); });
  EXPECT_TRUE(fixture.shell->has_window("minibar"));
}

TEST(MiniBar, PageLoadSetsTheSizeAgain) {
  ReminderFixture fixture;
  open_bar(fixture);
  // open_bar has already finished one page load; clearing the log keeps its size call out of the
  // checks below.
  fixture.shell->clear_log();
  // The start of a load must not set the size; only its end does.
  fixture.shell->inject_page_load("minibar", PageLoad::kStarted);
  fixture.settle();
  EXPECT_TRUE(fixture.shell->log_lines("set_size minibar").empty());
  fixture.shell->finish_page_load("minibar");
  fixture.settle();
  EXPECT_EQ(fixture.shell->log_lines("set_size minibar"), std::vector<std::string>{"set_size minibar 440x46"});
}

// Starts each test with the bar centred at x 740, the cursor at x 800 and the left button down.
// The grab point is thus 60 pixels into the bar, and an unclamped drag puts the bar at the
// cursor's x minus 60. At scale 1.0 physical and logical pixels are the same numbers.
class MiniBarDragTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture_.shell->set_window_monitor("minibar", monitor_);
    open_bar(fixture_);
    fixture_.shell->set_cursor(PhysicalPoint{800, 10});
    fixture_.shell->set_left_button(true);
  }
  // The drag functions take a window label and no shell, so their state outlives the fixture; a
  // drag left running would leak into the next test.
  void TearDown() override { end_drag("minibar"); }

  Result<Json> begin() {
    Result<Json> answer = fixture_.shell->invoke("minibar", "win_begin_drag_top");
    fixture_.settle();
    return answer;
  }
  // Advances exactly one timer step, so the follower gets to see this cursor position before the
  // next one is set.
  void cursor_to(std::int64_t x, std::int64_t y = 10) {
    fixture_.shell->set_cursor(PhysicalPoint{x, y});
    fixture_.advance_ms(kDragStepMs);
  }
  std::optional<PhysicalPoint> bar_position() const { return fixture_.shell->outer_position("minibar"); }

  Monitor monitor_{{0, 0}, {1920, 1080}, 1.0};
  ReminderFixture fixture_;
};

TEST_F(MiniBarDragTest, FollowsTheCursorHorizontallyAndStoresTheLogicalX) {
  const std::optional<PhysicalPoint> start = bar_position();
  ASSERT_EQ(start, (PhysicalPoint{740, 0}));
  const Result<Json> answer = begin();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, Json(nullptr));

  cursor_to(700, 300);  // 100 to the left; the bar never leaves the top edge
  EXPECT_EQ(bar_position(), (PhysicalPoint{640, 0}));
  cursor_to(5000, 900);  // far beyond the right edge
  EXPECT_EQ(bar_position(), (PhysicalPoint{1480, 0}));
  // -4000 - 60 is far left of the screen, so the bar stops at 0.
  cursor_to(-4000);
  EXPECT_EQ(bar_position(), (PhysicalPoint{0, 0}));
  // Moving alone writes nothing; the position is stored when the drag ends.
  EXPECT_EQ(stored_setting(fixture_, "miniBarX"), "<absent>");

  // 1000 - 60 = 940: after both clamps the bar still follows from the original grab point, so
  // overshooting an edge does not shift it under the cursor.
  cursor_to(1000);
  // The release is noticed by the follower on its next step, hence the advance that follows.
  fixture_.shell->set_left_button(false);
  fixture_.advance_ms(kDragStepMs);
  EXPECT_EQ(bar_position(), (PhysicalPoint{940, 0}));
  EXPECT_EQ(stored_setting(fixture_, "miniBarX"), 940);
  EXPECT_FALSE(is_dragging("minibar"));
  // A follower that kept rescheduling itself would leave a timer here.
  EXPECT_EQ(fixture_.timers->pending(), 0u);
}

TEST_F(MiniBarDragTest, NextStartPlacesTheBarWhereTheDragLeftIt) {
  ASSERT_TRUE(begin().ok());
  cursor_to(5000);
  fixture_.shell->set_left_button(false);
  fixture_.advance_ms(kDragStepMs);
  ASSERT_EQ(stored_setting(fixture_, "miniBarX"), 1480);

  // The next start loads that settings file and places the bar there.
  testing::HeadlessFixtureOptions options;
  // Only the file passes from one run to the next; the second fixture shares no store or window
  // with the first.
  options.data_files = {{"settings.json", *testing::read_file(fixture_.data_home / "settings.json")}};
  ReminderFixture next(std::move(options));
  on_main_thread(next, [](Shell& shell) { create_mini_bar_window(shell); });
  EXPECT_EQ(next.shell->created_options("minibar")->position, (LogicalPoint{1480, 0}));
}

TEST_F(MiniBarDragTest, ScaledMonitorKeepsThePhysicalEdgeAndStoresLogicalPixels) {
  // Uses its own fixture, because the one from SetUp was already opened on a monitor of scale 1.0.
  // The scaled monitor is set twice: for the window, which the drag uses, and as primary, which
  // the first placement uses.
  ReminderFixture fixture;
  const Monitor scaled{{0, 0}, {2880, 1620}, 1.5};
  fixture.shell->set_window_monitor("minibar", scaled);
  fixture.shell->set_primary_monitor(scaled);
  open_bar(fixture);
  fixture.shell->set_cursor(PhysicalPoint{100, 5});
  fixture.shell->set_left_button(true);
  ASSERT_TRUE(fixture.shell->invoke("minibar", "win_begin_drag_top").ok());
  fixture.shell->set_cursor(PhysicalPoint{9000, 5});
  fixture.advance_ms(kDragStepMs);
  // 440 logical pixels are 660 physical ones at 1.5.
  EXPECT_EQ(fixture.shell->outer_position("minibar")->x, 2880 - 660);
  fixture.shell->set_left_button(false);
  fixture.advance_ms(kDragStepMs);
  // The right edge stop is 2880 - 660 = 2220 physical pixels, and 2220 / 1.5 = 1480 logical ones.
  EXPECT_EQ(stored_setting(fixture, "miniBarX"), 1480);
}

TEST_F(MiniBarDragTest, EndDragStopsTheFollowerAndStores) {
  ASSERT_TRUE(begin().ok());
  cursor_to(900);
  const Result<Json> ended = fixture_.shell->invoke("minibar", "win_end_drag");
  ASSERT_TRUE(ended.ok());
  EXPECT_EQ(*ended, Json(nullptr));
  fixture_.advance_ms(kDragStepMs);
  // 900 - 60 = 840. The button was never released, so it must be the end command that caused the
  // store.
  EXPECT_EQ(stored_setting(fixture_, "miniBarX"), 840);
  // The button is still down, but nothing follows it any more.
  cursor_to(1200);
  EXPECT_EQ(bar_position(), (PhysicalPoint{840, 0}));
  EXPECT_EQ(fixture_.timers->pending(), 0u);
}

// Each begin raises the drag generation, and a follower whose generation is no longer current has
// to quit without storing. Otherwise two followers would move the same bar and the older could
// overwrite the setting.
TEST_F(MiniBarDragTest, ANewerDragWinsAndTheOlderStoresNothing) {
  ASSERT_TRUE(begin().ok());
  cursor_to(900);
  const std::uint64_t older = drag_generation();
  ASSERT_TRUE(begin().ok());  // the newer drag starts from where the bar is now
  EXPECT_EQ(drag_generation(), older + 1);
  cursor_to(1000);
  // The older follower saw the newer generation and stopped without storing.
  EXPECT_EQ(stored_setting(fixture_, "miniBarX"), "<absent>");
  EXPECT_TRUE(is_dragging("minibar"));
  // The bar stood at 840 with the cursor at 900 when the second drag began, so the offset is 60
  // again and 1000 leads to 940.
  EXPECT_EQ(bar_position(), (PhysicalPoint{940, 0}));

  fixture_.shell->set_left_button(false);
  fixture_.advance_ms(kDragStepMs);
  EXPECT_EQ(stored_setting(fixture_, "miniBarX"), 940);
  EXPECT_EQ(fixture_.timers->pending(), 0u);
}

TEST_F(MiniBarDragTest, StopsAfterFiveThousandAndOneMoves) {
  ASSERT_TRUE(begin().ok());
  // Drops the log lines from building the bar, so that only moves made by the drag are counted.
  fixture_.shell->clear_log();
  // 5100 steps are more than the limit allows, which shows that the follower stopped and did not
  // merely run out of time. The cursor stays at 800, so the bar stays at 740, and that value is
  // still stored when the limit ends the drag.
  fixture_.advance_ms(kDragStepMs * 5100);
  EXPECT_EQ(fixture_.shell->log_lines("set_position minibar").size(), 5001u);
  EXPECT_EQ(stored_setting(fixture_, "miniBarX"), 740);
  EXPECT_EQ(fixture_.timers->pending(), 0u);
}

TEST_F(MiniBarDragTest, NoDragWithoutAWindowOrACursor) {
  // Kept to show that a refused call does not use up a generation.
  const std::uint64_t generation = drag_generation();
  const Result<Json> refused = fixture_.shell->invoke(std::nullopt, "win_begin_drag_top");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), not_a_window_text("win_begin_drag_top"));
  EXPECT_EQ(drag_generation(), generation);

  // A caller whose window position cannot be read, and a cursor that cannot be read.
  const Result<Json> ghost = fixture_.shell->invoke("ghost", "win_begin_drag_top");
  // Without a caller window the command fails, but an unreadable position or cursor is answered as
  // success with no drag started.
  ASSERT_TRUE(ghost.ok());
  EXPECT_FALSE(is_dragging("ghost"));
  fixture_.shell->set_cursor(std::nullopt);
  ASSERT_TRUE(begin().ok());
  EXPECT_FALSE(is_dragging("minibar"));
  EXPECT_EQ(fixture_.timers->pending(), 0u);
  EXPECT_EQ(stored_setting(fixture_, "miniBarX"), "<absent>");

  const Result<Json> end_refused = fixture_.shell->invoke(std::nullopt, "win_end_drag");
  ASSERT_FALSE(end_refused.ok());
  EXPECT_EQ(end_refused.error(), not_a_window_text("win_end_drag"));
}

}  // namespace
}  // namespace vaskel
