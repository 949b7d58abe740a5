// The nine window commands through the dispatcher on the headless shell, with the program's
// window-event handler: what each does to the windows, the reminder bar and the reminder
// queue, and that every one answers null, also when its target window is missing. The three
// that act on their caller refuse a caller that is no window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/window_events.h"
#include "commands/window_commands.h"
#include "reminders/due_reminders.h"
#include "reminders/mini_bar.h"
#include "reminders/popup_window.h"
#include "reminders/reminder_commands.h"
#include "store/plan_record.h"
#include "store/time_text.h"
#include "support/headless_fixture.h"
#include "windows/main_window.h"

namespace vaskel {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::HeadlessFixture;
using testing::HeadlessFixtureOptions;

// Offsets in this suite are in milliseconds, the unit add_plan takes: 10 * kMinute is 600000, a
// plan due in ten minutes, and -kMinute is one that fell due a minute ago.
constexpr std::int64_t kMinute = 60000;
const std::string kEditor = "planEditor";
const std::string kMain = "main";
// The labels of the bar and the pop-up come from the program's constants, yet some expected log
// lines below spell "minibar" out, so a changed label has to be carried over there by hand.
const std::string kBar(kMiniBarLabel);
const std::string kReminder(kReminderLabel);

// Builds a fresh registry on each call. The reminder commands are registered too because the
// pop-up test invokes reminder_ready. A failed registration throws, since gtest's ASSERT macros
// cannot be used in a function that returns a value.
HeadlessFixtureOptions window_options(std::vector<std::pair<std::string, std::string>> data_files = {}) {
  auto registry = std::make_shared<CommandRegistry>();
  // The braced list is complete before the loop starts, so both registrations have run, in this
  // order, by the time the first status is checked.
  for (const Status& registered : {register_window_commands(*registry), register_reminder_commands(*registry)}) {
    if (!registered) throw std::runtime_error(registered.error());
  }
  HeadlessFixtureOptions options;
  options.registry = registry;
  options.on_window_event = on_window_event;
  options.data_files = std::move(data_files);
  return options;
}

// gtest builds a new object for each test, so windows, log, store and queue start afresh. The
// helpers hide the fixture's plumbing and leave the tests to state events and expectations.
class WindowCommands : public ::testing::Test {
 protected:
  // Passing false makes a window that exists but is hidden, which a test needs to tell "shown by
  // the command" from "was already visible". A failed ASSERT here leaves only this helper, not the
  // test that called it.
  void open(std::string label, bool visible = true) {
    WindowOptions options;
    options.visible = visible;
    ASSERT_TRUE(fixture->open_window(std::move(label), options).ok());
  }
  // Settles after the command, so callers can read the log and window states straight away. A
  // refusal is reported here and also returned as the text "<refused>", which differs from null
  // and so fails the caller's comparison too.
  Json call(std::optional<std::string> caller, std::string name) {
    const Result<Json> answer = fixture->shell->invoke(std::move(caller), name);
    fixture->settle();
    EXPECT_TRUE(answer.ok()) << name << ": " << (answer ? "" : answer.error());
    return answer ? *answer : Json("<refused>");
  }
  // Called after the windows are opened, so that an exact match on the log sees the command's own
  // lines and none from the preparation.
  void clear() { fixture->shell->clear_log(); }
  std::vector<std::string> log() const { return fixture->shell->log(); }
  std::vector<std::string> lines(std::string_view prefix) const { return fixture->shell->log_lines(prefix); }
  // An empty optional equals neither true nor false, so a comparison with either one fails when
  // there is no value.
  std::optional<bool> visible(std::string_view label) const { return fixture->shell->is_visible(label); }

  // A pending plan due `offset_ms` from now, put straight into the store.
  void add_plan(std::string id, std::int64_t offset_ms) {
    // Held until the function ends, so that nobody who takes the same mutex can see the new plan
    // before the index has been rebuilt.
    std::lock_guard lock(fixture->store->mutex);
    fixture->store->store.plans.push_back(Json{{"id", id},
                                               {"title", "计划 " + id},
                                               {"status", "pending"},
                                               {"ackAt", nullptr},
                                               {"importance", 3},
                                               {"tags", Json::array()},
                                               {"repeat", "none"},
                                               {"remindAt", format_ms_iso(now_ms() + offset_ms)}});
    // The plan was pushed past the store's own operations, so the index must be rebuilt by hand to
    // include it.
    reindex_plans(fixture->store->store);
  }
  // Returns everything the bar's page has received so far, not just what is new. A test that
  // expects no further send therefore checks that the count stays the same.
  std::vector<Json> bar_data() const {
    std::vector<Json> payloads;
    for (const auto& [name, payload] : fixture->shell->page_events(kMiniBarLabel)) {
      if (name == kMiniBarDataEvent) payloads.push_back(payload);
    }
    return payloads;
  }

  // Held by pointer so that MissingTargetsAnswerNull can replace the whole fixture for each of its
  // rows.
  std::unique_ptr<HeadlessFixture> fixture = std::make_unique<HeadlessFixture>(window_options());
};

TEST_F(WindowCommands, SelfCommandsRefuseACallerThatIsNoWindow) {
  // Both windows are open so that a command falling back to some window, instead of refusing,
  // would leave a line in the log.
  open(kMain);
  open(kEditor, false);
  clear();
  for (const std::string command : {"win_show_self", "win_start_drag_self", "win_close_self"}) {
    SCOPED_TRACE(command);
    const Result<Json> answer = fixture->shell->invoke(std::nullopt, command);
    fixture->settle();
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), not_a_window_text(command));
  }
  EXPECT_THAT(log(), IsEmpty());
}

// Every command answers null; with none of its targets there, it does nothing but what its
// Part asks even then (the bar is built, main is made again).
TEST_F(WindowCommands, MissingTargetsAnswerNull) {
  // `creates` holds the exact "create " lines expected in the log; an empty list means that the
  // command must not make a window.
  struct Case {
    std::optional<std::string> caller;
    std::string command;
    std::vector<std::string> creates;
  };
  const std::vector<Case> cases = {
      {kEditor, "win_show_self", {}},
      {kEditor, "win_start_drag_self", {}},
      {kEditor, "win_close_self", {}},
      {kReminder, "win_close_self", {}},
      {kBar, "win_ready", {}},
      {std::nullopt, "win_ready", {}},
      {std::nullopt, "win_minimize", {}},
      {std::nullopt, "win_toggle_maximize", {}},
      {std::nullopt, "win_close", {}},
      {std::nullopt, "win_hide_to_bar", {"create minibar"}},
      {std::nullopt, "win_restore_main", {"create main"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.command + " from " + test.caller.value_or("<none>"));
    // Destroys the previous row's fixture before the next is built; assignment alone would
    // construct the new one while the old one was still alive. No row can then see a window made
    // by an earlier one.
    fixture.reset();
    fixture = std::make_unique<HeadlessFixture>(window_options());
    clear();
    EXPECT_EQ(call(test.caller, test.command), nullptr);
    // Far beyond the 300 ms after which a closed pop-up is followed by the next reminder.
    fixture->advance_ms(2000);  // any delayed step
    EXPECT_EQ(lines("create "), test.creates);
    EXPECT_THAT(lines("emit "), IsEmpty());
    EXPECT_FALSE(fixture->shell->exit_code().has_value());
  }
}

TEST_F(WindowCommands, ShowSelfShowsAndFocusesTheCaller) {
  open(kMain);
  open(kEditor, false);
  clear();
  EXPECT_EQ(call(kEditor, "win_show_self"), nullptr);
  EXPECT_THAT(log(), ElementsAre("show planEditor", "focus planEditor"));
  EXPECT_EQ(visible(kEditor), true);
}

TEST_F(WindowCommands, StartDragSelfMovesTheCaller) {
  open("dayDrawer");
  clear();
  EXPECT_EQ(call("dayDrawer", "win_start_drag_self"), nullptr);
  EXPECT_THAT(log(), ElementsAre("start_move dayDrawer"));
}

TEST_F(WindowCommands, ReadySendsTheBarItsNextReminderWhileItIsVisible) {
  // Added in the opposite order to their due times, so the bar can only get "sooner" if the choice
  // goes by time and not by position in the store.
  add_plan("later", 60 * kMinute);
  add_plan("sooner", 10 * kMinute);
  open(kBar);
  EXPECT_EQ(call(kBar, "win_ready"), nullptr);
  const std::vector<Json> sent = bar_data();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at("id"), "sooner");

  // Hidden directly through the shell. The second win_ready still answers, but the count stays at
  // 1 because a hidden bar is sent nothing.
  ASSERT_TRUE(fixture->shell->hide(kBar));
  fixture->settle();
  call(kBar, "win_ready");
  EXPECT_EQ(bar_data().size(), 1u);
}

TEST_F(WindowCommands, MinimizeHidesTheEditorThenMinimisesMain) {
  open(kMain);
  open(kEditor);
  clear();
  EXPECT_EQ(call(kMain, "win_minimize"), nullptr);
  EXPECT_THAT(log(), ElementsAre("hide planEditor", "minimize main"));
  EXPECT_EQ(fixture->shell->is_minimized(kMain), true);
}

TEST_F(WindowCommands, ToggleMaximizeTwiceReturnsMainToItsSize) {
  open(kMain);
  ASSERT_TRUE(fixture->shell->set_size(kMain, LogicalSize{1280, 820}));
  fixture->settle();
  // Read after settling, so it is the size that 1280x820 led to; the second toggle has to bring
  // back exactly this value.
  const std::optional<PhysicalSize> before = fixture->shell->outer_size(kMain);
  call(kMain, "win_toggle_maximize");
  EXPECT_EQ(fixture->shell->is_maximized(kMain), true);
  call(kMain, "win_toggle_maximize");
  EXPECT_EQ(fixture->shell->is_maximized(kMain), false);
  EXPECT_EQ(fixture->shell->outer_size(kMain), before);
  // The prefix is matched at the start of a line, so "unmaximize main" is not counted here and
  // each direction is shown to have happened once.
  EXPECT_THAT(lines("maximize "), ElementsAre("maximize main"));
  EXPECT_THAT(lines("unmaximize "), ElementsAre("unmaximize main"));
}

TEST_F(WindowCommands, CloseHidesMainToTheTrayByDefault) {
  open(kMain);
  open(kEditor);
  clear();
  EXPECT_EQ(call(kMain, "win_close"), nullptr);
  EXPECT_TRUE(fixture->shell->has_window(kMain));
  EXPECT_EQ(visible(kMain), false);
  EXPECT_EQ(visible(kEditor), false);
  EXPECT_FALSE(fixture->shell->exit_code().has_value());
}

TEST(WindowCommandsQuit, CloseEndsTheProgramWhenCloseActionIsQuit) {
  // A plain TEST with its own fixture, because the settings file has to be in place when the
  // fixture is constructed.
  HeadlessFixture fixture(window_options({{"settings.json", R"({"closeAction":"quit","backupEnabled":false})"}}));
  ASSERT_TRUE(fixture.open_window("main").ok());
  const Result<Json> answer = fixture.shell->invoke("main", "win_close");
  fixture.settle();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, nullptr);
  // The exit code is optional: empty means that the program is still running, which is not the
  // same as having ended with code 0.
  EXPECT_EQ(fixture.shell->exit_code(), std::optional<int>(0));
}

TEST_F(WindowCommands, HideToBarHidesMainAndTheEditorAndShowsTheBar) {
  add_plan("a", 10 * kMinute);
  open(kMain);
  open(kEditor);
  open(kBar, false);
  clear();
  EXPECT_EQ(call(kMain, "win_hide_to_bar"), nullptr);
  EXPECT_EQ(visible(kMain), false);
  EXPECT_EQ(visible(kEditor), false);
  EXPECT_EQ(visible(kBar), true);
  EXPECT_THAT(log(), Contains("set_min_size main 1040x660"));
  // The bar was hidden when the command began, so only the show sends it data.
  const std::vector<Json> sent = bar_data();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at("id"), "a");
  // The command also records the bar as visible in the settings, which share the store's mutex
  // with the plans.
  std::lock_guard lock(fixture->store->mutex);
  EXPECT_EQ(*find_key(fixture->store->store.settings, "miniBarVisible"), true);
}

TEST_F(WindowCommands, HideToBarRefreshesAVisibleBarFirst) {
  add_plan("a", 10 * kMinute);
  open(kMain);
  open(kBar);
  clear();
  call(kMain, "win_hide_to_bar");
  // One named copy, because log() returns a new vector each time and iterators from two different
  // vectors cannot be compared.
  const std::vector<std::string> all = log();
  const auto first_data = std::find_if(all.begin(), all.end(),
                                       [](const std::string& line) { return line.starts_with("emit minibar minibar-data"); });
  const auto hide_main = std::find(all.begin(), all.end(), "hide main");
  // If no data line was logged, first_data is the end iterator and this fails.
  EXPECT_LT(first_data, hide_main);
}

TEST_F(WindowCommands, RestoreMainShowsAndFocusesIt) {
  open(kMain, false);
  clear();
  // The calling bar was never opened: this command works on main whoever calls it.
  EXPECT_EQ(call(kBar, "win_restore_main"), nullptr);
  EXPECT_EQ(visible(kMain), true);
  EXPECT_THAT(log(), Contains("focus main"));
}

TEST_F(WindowCommands, CloseSelfFromTheEditorOnlyHidesIt) {
  open(kEditor);
  clear();
  EXPECT_EQ(call(kEditor, "win_close_self"), nullptr);
  // Waits past the 300 ms of the pop-up's follow-up, to show that closing the editor starts no
  // delayed step.
  fixture->advance_ms(1000);
  EXPECT_THAT(log(), ElementsAre("hide planEditor"));
}

// The pop-up closes itself: it is hidden and the next queued reminder follows 300 ms later.
TEST_F(WindowCommands, CloseSelfFromTheReminderLetsTheNextOneFollow) {
  // Both are overdue when the reminders are scheduled. "a" fell due first and is shown first,
  // while "b" waits in the queue.
  add_plan("a", -2 * kMinute);
  add_plan("b", -kMinute);
  reschedule_reminders(*fixture->shell);
  fixture->settle();
  // The test plays the pop-up's page by hand: its load finishes, then it reports itself with
  // reminder_ready, and only then is the first reminder looked for.
  fixture->shell->finish_page_load(kReminder);
  fixture->settle();
  ASSERT_TRUE(fixture->shell->invoke(kReminder, "reminder_ready").ok());
  fixture->settle();
  const auto shown = [&] {
    std::vector<std::string> ids;
    for (const auto& [name, payload] : fixture->shell->page_events(kReminderLabel)) {
      if (name == kShowReminderEvent) ids.push_back(plan_id_of(payload));
    }
    return ids;
  };
  ASSERT_THAT(shown(), ElementsAre("a"));

  EXPECT_EQ(call(kReminder, "win_close_self"), nullptr);
  EXPECT_EQ(visible(kReminder), false);
  // Checks both sides of the delay: after 299 ms "b" is still waiting, and one more millisecond,
  // 300 in all, brings it.
  fixture->advance_ms(299);
  EXPECT_THAT(shown(), ElementsAre("a"));
  fixture->advance_ms(1);
  EXPECT_THAT(shown(), ElementsAre("a", "b"));
}

}  // namespace
}  // namespace vaskel
