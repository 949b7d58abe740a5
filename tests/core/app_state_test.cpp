// AppState as setup builds it: the autoHideTop copy, the fresh reminder state, the shared
// store, its lookup through the shell, and the set-once application handle slot.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "core/app_state.h"
#include "support/headless_fixture.h"

namespace vaskel {
namespace {

using testing::HeadlessFixture;

TEST(AppState, AutoHideTopOnOnlyForTheJsonValueTrue) {
  struct Row {
    std::string settings;
    bool expected;
  };
  const std::vector<Row> rows = {
      {R"({"autoHideTop": true})", true},
      {R"({"autoHideTop": false})", false},
      {R"({"autoHideTop": "true"})", false},
      {R"({"autoHideTop": 1})", false},
      {R"({"autoHideTop": null})", false},
      {R"({"theme": "dark"})", true},  // missing: the load fills in the default, true
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.settings);
    // The settings go in before construction, since the flag is a copy made while the fixture is
    // set up; hence a new fixture for each row. Text "true" and number 1 count as off: there is no
    // conversion to boolean.
    HeadlessFixture fixture({.data_files = {{"settings.json", row.settings}}});
    EXPECT_EQ(fixture.app->auto_hide_top_on.load(), row.expected);
  }
}

TEST(AppState, StartsWithAFreshReminderStateAndClearFlags) {
  HeadlessFixture fixture;
  AppState& state = *fixture.app;
  EXPECT_FALSE(state.quitting.load());
  EXPECT_FALSE(state.auto_hide_guard.load());
  // Members read with load() are atomics; those read with get() are guarded values. An empty
  // optional here means "none yet", which a zero or an empty text could not express.
  const ReminderState& reminders = state.reminders;
  EXPECT_TRUE(reminders.fired.get().empty());
  EXPECT_TRUE(reminders.early_hints.get().empty());
  EXPECT_EQ(reminders.pass_count.load(), 0u);
  EXPECT_TRUE(reminders.popup_queue.get().empty());
  EXPECT_TRUE(reminders.held_back.get().empty());
  EXPECT_EQ(reminders.held_back_sent.get(), 0u);
  EXPECT_FALSE(reminders.save_error_sent.get().has_value());
  EXPECT_FALSE(reminders.current.get().has_value());
  EXPECT_FALSE(reminders.remind_deadline.get().has_value());
  EXPECT_EQ(reminders.remind_count.get(), 0u);
  EXPECT_FALSE(reminders.shown_at.get().has_value());
  EXPECT_FALSE(reminders.showing.get());
  EXPECT_FALSE(reminders.page_loaded.get());
  EXPECT_FALSE(reminders.page_subscribed.load());
}

TEST(AppState, IsFoundThroughTheShellAndSharesTheStoreWithOtherHolders) {
  HeadlessFixture fixture;
  // Asserted first because app_state() hands out a reference, whose address is then compared with
  // the same object.
  ASSERT_EQ(find_app_state(*fixture.shell), fixture.app);
  EXPECT_EQ(&app_state(*fixture.shell), fixture.app.get());
  // The saver holds its own reference to the same guarded store.
  StorePtr saver_reference = fixture.app->store;
  // Compares addresses, not contents: an equal copy of the store would not do, as changes made
  // through one holder must reach the others.
  EXPECT_EQ(saver_reference.get(), fixture.store.get());
}

TEST(AppState, AnotherThreadSeesTheFlagsWithoutALock) {
  HeadlessFixture fixture;
  std::shared_ptr<AppState> state = fixture.app;
  // The lambda holds its own shared pointer, so the state outlives the thread's use of it. The
  // join below orders the store before the load, which makes the result certain.
  std::thread guard_clearer([state] { state->auto_hide_guard.store(true); });
  guard_clearer.join();
  EXPECT_TRUE(state->auto_hide_guard.load());
}

TEST(GuardedValue, ExchangeTakesTheOldValueInOneStep) {
  Guarded<std::optional<PlanCopy>> current;
  current.set(Json{{"id", "a"}});
  // With a separate get and set, two threads could both take the same plan; exchange hands it to
  // one of them and leaves the slot empty.
  std::optional<PlanCopy> taken = current.exchange(std::nullopt);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ((*taken)["id"], "a");
  EXPECT_FALSE(current.get().has_value());
  EXPECT_EQ(current.with([](auto& value) { return value.has_value(); }), false);
}

TEST(ApplicationHandleSlot, KeepsTheFirstHandleAndDropsLaterOnes) {
  HeadlessFixture first;
  // A second fixture supplies a different shell, so the check below can tell "kept the first" from
  // "took the later one".
  HeadlessFixture second;
  ApplicationHandleSlot slot;
  EXPECT_EQ(slot.get(), nullptr);
  EXPECT_TRUE(slot.fill(first.shell));
  EXPECT_FALSE(slot.fill(second.shell));
  EXPECT_EQ(slot.get(), first.shell);
  slot.clear_for_testing();
}

}  // namespace
}  // namespace vaskel
