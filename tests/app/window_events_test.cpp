/*
 * Runs a program built by ProgramFixture through injected window, tray and exit events and checks
 * how it reacts. A test prepares state on fixture.app, injects an event through fixture.shell,
 * lets the fixture settle and then reads the shell's log, windows and exit code or the app's own
 * flags. The quitting flag links many of the cases: a close, a destroyed window or an exit request
 * is handled one way while it is false and another way once it is true. Timed behaviour, such as
 * the show guard and the delay before the next pop-up, is stepped with advance_ms.
 */
#include "app/window_events.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/program_fixture.h"
#include "reminders/mini_bar.h"
#include "reminders/popup_window.h"
#include "windows/main_window.h"

namespace vaskel {
namespace {

using testing::ProgramFixture;

// Compares whole lines, so "hide main" is not found inside a longer line. It says nothing about
// position or how often the line occurs.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The shell log after `action`, from a cleared log.
template <typename Action>
std::vector<std::string> log_of(ProgramFixture& fixture, Action action) {
  // Settling before the log is cleared keeps lines caused by the set-up out of the result;
  // settling again after the action brings in work that the action only queued.
  fixture.settle();
  fixture.shell->clear_log();
  action();
  fixture.settle();
  return fixture.shell->log();
}

TEST(CloseMainTest, OnlyTheExactTextQuitEndsTheProgram) {
  struct Case {
    const char* name;
    std::optional<Json> close_action;  // none: key removed
    bool quits;
  };
  // The comparison is exact in case and type: only the text "quit" ends the program, and anything
  // else, an absent key included, ends up as the tray behaviour.
  const Case cases[] = {
      {"quit", Json("quit"), true},
      {"tray", Json("tray"), false},
      {"capitalised Quit", Json("Quit"), false},
      {"missing", std::nullopt, false},
      {"number 5", Json(5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFixture fixture;
    if (c.close_action) {
      fixture.set_setting("closeAction", *c.close_action);
    } else {
      // An absent key differs from a stored null, so the key itself is erased, and under the mutex
      // that guards the store.
      std::lock_guard lock(fixture.app->store->mutex);
      fixture.app->store->store.settings.erase("closeAction");
    }
    auto log = log_of(fixture, [&] { fixture.shell->inject_close_request("main"); });
    if (c.quits) {
      EXPECT_EQ(fixture.shell->exit_code(), std::optional<int>(0));
      EXPECT_TRUE(fixture.app->quitting.load());
      // A quit leaves exactly one set with the "exit-" prefix. Hiding to the tray must leave none,
      // because the program goes on running.
      EXPECT_EQ(fixture.backup_sets("exit-").size(), 1u);
    } else {
      EXPECT_EQ(fixture.shell->exit_code(), std::nullopt);
      EXPECT_FALSE(fixture.app->quitting.load());
      EXPECT_TRUE(fixture.shell->has_window("main")) << "closing to the tray keeps main alive";
      EXPECT_TRUE(has_line(log, "hide main"));
      EXPECT_TRUE(fixture.backup_sets("exit-").empty());
    }
  }
}

TEST(CloseMainTest, ClosingToTheTrayHidesTheEditorAndResetsTheDrawer) {
  ProgramFixture fixture;
  // Both windows have to exist before the close, otherwise there would be nothing to hide and no
  // lines to look for.
  ASSERT_TRUE(fixture.shell->create_window({.label = "planEditor"}));
  ASSERT_TRUE(fixture.shell->create_window({.label = "dayDrawer"}));
  auto log = log_of(fixture, [&] { fixture.shell->inject_close_request("main"); });
  EXPECT_TRUE(has_line(log, "hide planEditor"));
  EXPECT_TRUE(has_line(log, "hide dayDrawer"));
  // The script tests the function before calling it, so it does nothing on a page that has not
  // defined it.
  EXPECT_TRUE(has_line(log, "eval dayDrawer window.__DRAWER_RESET__ && window.__DRAWER_RESET__();"));
  EXPECT_TRUE(has_line(log, "set_min_size main 1040x660"));
  // main goes last, after the editor and the drawer are hidden. The editor is only hidden, not
  // destroyed, so its window still exists afterwards.
  EXPECT_EQ(log.back(), "hide main");
  EXPECT_TRUE(fixture.shell->has_window("planEditor"));
}

TEST(CloseMainTest, TheTitleBarsCloseButtonTakesTheSameWay) {
  for (const char* action : {"tray", "quit"}) {
    SCOPED_TRACE(action);
    ProgramFixture fixture;
    fixture.set_setting("closeAction", action);
    // The command itself answers with success in both cases. The difference shows only after
    // settling: "tray" keeps the window and sets no exit code, "quit" removes the window and exits
    // with 0.
    Result<Json> answer = fixture.shell->invoke("main", "win_close");
    ASSERT_TRUE(answer) << answer.error();
    fixture.settle();
    const bool quits = std::string(action) == "quit";
    EXPECT_EQ(fixture.shell->exit_code(), quits ? std::optional<int>(0) : std::nullopt);
    EXPECT_EQ(fixture.shell->has_window("main"), !quits);
  }
}

TEST(CloseMainTest, WhileQuittingTheCloseGoesAhead) {
  ProgramFixture fixture;
  // The flag is set by hand, without running the quit itself, so it alone decides that the close
  // is no longer turned into a hide.
  fixture.app->quitting = true;
  fixture.shell->inject_close_request("main");
  fixture.settle();
  EXPECT_FALSE(fixture.shell->has_window("main"));
}

// The rule needs the setting on, a window that is not maximised and y at or below 0: -12 and 0
// hide main, 1 does not. A maximised window is spared even at y 0.
TEST(TopEdgeRuleTest, HidesMainBehindTheBarOnlyAtTheTopEdge) {
  struct Case {
    const char* name;
    bool auto_hide_top;
    bool maximized;
    std::int64_t y;
    bool hides;
  };
  const Case cases[] = {
      {"top edge", true, false, 0, true},
      {"above the screen", true, false, -12, true},
      {"one pixel below", true, false, 1, false},
      {"setting off", false, false, 0, false},
      {"maximised", true, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFixture fixture;
    fixture.app->auto_hide_top_on = c.auto_hide_top;
    // An armed guard would suppress the hide by itself, so it is cleared to let only the inputs of
    // the table decide.
    fixture.app->auto_hide_guard = false;
    fixture.shell->set_window_state("main", [&](WindowState& state) {
      state.visible = true;
      state.maximized = c.maximized;
    });
    ASSERT_TRUE(fixture.shell->create_window({.label = "planEditor"}));
    auto log = log_of(fixture, [&] { fixture.shell->inject_moved("main", {40, c.y}); });
    EXPECT_EQ(has_line(log, "hide main"), c.hides);
    EXPECT_EQ(has_line(log, "hide planEditor"), c.hides);
    EXPECT_EQ(has_line(log, "create minibar"), c.hides);
    // The bar's visibility is also kept as a setting, which has to agree with the window that was
    // created.
    EXPECT_EQ(setting_is_true(fixture.settings(), "miniBarVisible"), c.hides);
  }
}

TEST(TopEdgeRuleTest, TheGuardOfAShowHoldsUntilAMoveBelowTheEdgeOrItsTimeEnds) {
  ProgramFixture fixture;
  fixture.app->auto_hide_top_on = true;
  // Shown from the tray: the show arms the guard.
  fixture.shell->inject_tray_menu("tray", "open");
  fixture.settle();
  // Without this check the test could pass its first step for another reason than the guard.
  ASSERT_TRUE(fixture.app->auto_hide_guard.load());

  auto log = log_of(fixture, [&] { fixture.shell->inject_moved("main", {0, 0}); });
  EXPECT_FALSE(has_line(log, "hide main")) << "the show's own move must not hide main";
  EXPECT_TRUE(fixture.app->auto_hide_guard.load()) << "a move at y 0 keeps the guard";

  // y 5 lies below the edge, so this move disarms the guard without any time passing, and the next
  // move to y 0 hides main.
  fixture.shell->inject_moved("main", {0, 5});
  fixture.settle();
  EXPECT_FALSE(fixture.app->auto_hide_guard.load()) << "a move to y 5 ends the guard at once";
  log = log_of(fixture, [&] { fixture.shell->inject_moved("main", {0, 0}); });
  EXPECT_TRUE(has_line(log, "hide main"));

  // The guard also ends on its own 1200 ms after the show.
  ProgramFixture timed;
  timed.app->auto_hide_top_on = true;
  timed.shell->inject_tray_menu("tray", "open");
  // 1199 ms is the last moment at which the guard still holds; one more makes 1200. Both moves go
  // to y 0, which does not end the guard, so only the elapsed time can explain the second result.
  timed.advance_ms(1199);
  log = log_of(timed, [&] { timed.shell->inject_moved("main", {0, 0}); });
  EXPECT_FALSE(has_line(log, "hide main"));
  timed.advance_ms(1);
  log = log_of(timed, [&] { timed.shell->inject_moved("main", {0, 0}); });
  EXPECT_TRUE(has_line(log, "hide main"));
}

// Two due plans; "late" is older, so it is first in line for the pop-up.
std::vector<std::pair<std::string, std::string>> two_due_plans() {
  // The string pieces join into one JSON document. "first" has its reminder at 11:58 and "second"
  // at 11:59, one minute later.
  return {{"plans.json",
           R"({"plans":[)"
           R"({"id":"first","title":"甲","status":"pending","remindAt":"2025-06-15T11:58:00.000Z"},)"
           R"({"id":"second","title":"乙","status":"pending","remindAt":"2025-06-15T11:59:00.000Z"})"
           R"(],"version":1})"}};
}

// Returns a copy made under the mutex, so callers hold no reference into the store after it is
// unlocked. The id must exist: id_index turns it into a position in plans.
Json plan_copy(ProgramFixture& fixture, const std::string& id) {
  std::lock_guard lock(fixture.app->store->mutex);
  const Store& store = fixture.app->store->store;
  return store.plans.at(store.id_index.at(id));
}

// No current reminder gives nullopt, while a plan without an id gives an empty string, so the two
// cases stay apart.
std::optional<std::string> current_id(ProgramFixture& fixture) {
  std::optional<PlanCopy> current = fixture.app->reminders.current.get();
  if (!current) return std::nullopt;
  return current->value("id", std::string());
}

TEST(PopupRecoveryTest, AReminderWhoseWindowVanishedIsShownAgainBeforeTheQueue) {
  ProgramFixture fixture({.data_files = two_due_plans()});
  ReminderState& reminders = fixture.app->reminders;
  ASSERT_TRUE(fixture.shell->create_window({.label = "reminder"}));
  // "first" was being opened when its window went; "second" waits in the queue.
  reminders.showing.set(true);
  reminders.current.set(plan_copy(fixture, "first"));
  reminders.shown_at.set(reminder_now_ms());
  reminders.page_loaded.set(true);
  reminders.page_subscribed = true;
  reminders.remind_deadline.set(reminder_now_ms() + 60000);
  reminders.remind_count.set(1);
  reminders.popup_queue.with([&](auto& queue) { queue.push_back(plan_copy(fixture, "second")); });

  fixture.shell->inject_destroyed("reminder");
  fixture.settle();
  EXPECT_FALSE(reminders.showing.get());
  EXPECT_FALSE(reminders.page_loaded.get());
  EXPECT_FALSE(reminders.page_subscribed.load());
  EXPECT_EQ(reminders.remind_deadline.get(), std::nullopt);
  EXPECT_EQ(reminders.remind_count.get(), 0u);
  EXPECT_EQ(reminders.shown_at.get(), std::nullopt);
  // The queue held only "second"; the lost reminder is put in front of it, giving "first",
  // "second".
  auto queue = reminders.popup_queue.get();
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue.front().value("id", ""), "first");

  fixture.advance_ms(299);
  EXPECT_FALSE(reminders.showing.get()) << "the next pop-up waits 300 ms";
  // 299 + 1 reaches the 300 ms delay exactly, so the pop-up may appear now and not earlier.
  fixture.advance_ms(1);
  EXPECT_TRUE(reminders.showing.get());
  EXPECT_EQ(current_id(fixture), std::optional<std::string>("first"));
  EXPECT_TRUE(fixture.shell->has_window("reminder")) << "a new window is built for it";
}

TEST(PopupRecoveryTest, WhileQuittingNothingIsQueuedAgain) {
  ProgramFixture fixture({.data_files = two_due_plans()});
  ReminderState& reminders = fixture.app->reminders;
  ASSERT_TRUE(fixture.shell->create_window({.label = "reminder"}));
  reminders.showing.set(true);
  reminders.current.set(plan_copy(fixture, "first"));
  fixture.app->quitting = true;
  fixture.shell->inject_destroyed("reminder");
  // 1000 ms is well past the 300 ms after which a lost reminder would otherwise return, so an
  // empty queue here is not just a matter of waiting. The showing flag is still cleared.
  fixture.advance_ms(1000);
  EXPECT_FALSE(reminders.showing.get());
  EXPECT_TRUE(reminders.popup_queue.get().empty());
}

TEST(ReminderCloseTest, TheSystemCloseHidesThePopUpAndKeepsItAlive) {
  ProgramFixture fixture;
  ASSERT_TRUE(fixture.shell->create_window({.label = "reminder"}));
  fixture.shell->finish_page_load("reminder");
  fixture.app->reminders.showing.set(true);
  auto log = log_of(fixture, [&] { fixture.shell->inject_close_request("reminder"); });
  EXPECT_TRUE(has_line(log, "hide reminder"));
  EXPECT_TRUE(fixture.shell->has_window("reminder"));
  auto events = fixture.shell->page_events("reminder");
  ASSERT_FALSE(events.empty());
  // The window and its page live on, so the page is told to reset through an event with a null
  // payload.
  EXPECT_EQ(events.back(), (std::pair<std::string, Json>{"reminder-reset", nullptr}));
  EXPECT_FALSE(fixture.app->reminders.showing.get());
}

TEST(DrawerDestroyedTest, BringsMainBackUnlessQuitting) {
  for (bool quitting : {false, true}) {
    SCOPED_TRACE(quitting ? "quitting" : "running");
    ProgramFixture fixture;
    ASSERT_TRUE(fixture.shell->create_window({.label = "dayDrawer"}));
    fixture.app->quitting = quitting;
    auto log = log_of(fixture, [&] { fixture.shell->inject_destroyed("dayDrawer"); });
    // The same loss of the drawer shows main in a running program but must not bring a window back
    // during a quit.
    EXPECT_EQ(has_line(log, "show main"), !quitting);
  }
}

TEST(RunEventTest, TheShellsOwnExitRequestIsRefusedUntilQuitting) {
  ProgramFixture fixture;
  // This request carries no exit code. While quitting is false it is refused and the event loop
  // keeps running; the same request after the flag is set ends with code 0.
  fixture.shell->inject_exit_request();
  fixture.settle();
  EXPECT_EQ(fixture.shell->exit_code(), std::nullopt);
  EXPECT_FALSE(fixture.shell->loop_ended());

  fixture.app->quitting = true;
  fixture.shell->inject_exit_request();
  fixture.settle();
  EXPECT_EQ(fixture.shell->exit_code(), std::optional<int>(0));
}

TEST(RunEventTest, AnExitRequestWithACodeAlwaysPasses) {
  ProgramFixture fixture;
  // With quitting known to be false, only the code in the request can explain why it passes. The 3
  // arrives unchanged.
  ASSERT_FALSE(fixture.app->quitting.load());
  fixture.shell->request_exit(3);
  fixture.settle();
  EXPECT_EQ(fixture.shell->exit_code(), std::optional<int>(3));
}

}  // namespace
}  // namespace vaskel
