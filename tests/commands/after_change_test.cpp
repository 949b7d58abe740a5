// The after-change step as the plan commands run it on the headless shell: one reminder pass,
// one bar refresh and one "data-changed" on every path, in that order; nothing for a hidden
// bar; no lock held while an event goes out; and the event table with its targets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands/after_change.h"
#include "commands/plan_commands.h"
#include "core/events.h"
#include "reminders/due_reminders.h"
#include "reminders/mini_bar.h"
#include "store/plan_record.h"
#include "store/time_text.h"
#include "support/headless_fixture.h"

namespace vaskel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::HeadlessFixture;
using testing::HeadlessFixtureOptions;

constexpr std::int64_t kMinute = 60000;

HeadlessFixtureOptions plan_options() {
  auto registry = std::make_shared<CommandRegistry>();
  const Status registered = register_plan_commands(*registry);
  if (!registered) throw std::runtime_error(registered.error());
  HeadlessFixtureOptions options;
  options.registry = registry;
  return options;
}

// The plan commands on the headless shell, with the main page loaded and the reminder bar
// shown (unless a test says otherwise).
class AfterChange : public ::testing::Test {
 protected:
  enum class Bar { kShown, kHidden, kMissing };

  void open(Bar bar = Bar::kShown) {
    // The old fixture goes first: its end restores XDG_DATA_HOME as it found it.
    fixture.reset();
    fixture = std::make_unique<HeadlessFixture>(plan_options());
    ASSERT_TRUE(fixture->open_window("main").ok());
    if (bar != Bar::kMissing) {
      WindowOptions options;
      options.visible = bar == Bar::kShown;
      ASSERT_TRUE(fixture->open_window(std::string(kMiniBarLabel), options).ok());
    }
    fixture->shell->clear_log();
  }

  std::int64_t now() const { return now_ms(); }

  // A pending, unacknowledged plan due `offset_ms` from now.
  Json plan(std::string id, std::int64_t offset_ms) const {
    return Json{{"id", id},         {"title", "计划 " + id}, {"status", "pending"}, {"ackAt", nullptr},
                {"importance", 3},  {"tags", Json::array()}, {"repeat", "none"},
                {"remindAt", format_ms_iso(now() + offset_ms)}};
  }
  void put(std::vector<Json> plans) {
    std::lock_guard lock(fixture->store->mutex);
    for (Json& entry : plans) fixture->store->store.plans.push_back(std::move(entry));
    reindex_plans(fixture->store->store);
  }

  Result<Json> try_call(std::string name, Json arguments) {
    Result<Json> answer = fixture->shell->invoke("main", std::move(name), std::move(arguments));
    fixture->settle();
    return answer;
  }
  Json call(std::string name, Json arguments) {
    Result<Json> answer = try_call(name, std::move(arguments));
    EXPECT_TRUE(answer.ok()) << name << ": " << (answer ? "" : answer.error());
    return answer ? *answer : Json("<refused>");
  }

  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& sent : fixture->shell->events()) names.push_back(sent.name);
    return names;
  }
  std::vector<HeadlessShell::SentEvent> sent(std::string_view name) const {
    std::vector<HeadlessShell::SentEvent> matching;
    for (auto& event : fixture->shell->events()) {
      if (event.name == name) matching.push_back(std::move(event));
    }
    return matching;
  }
  int count(std::string_view name) const { return static_cast<int>(sent(name).size()); }

  std::unique_ptr<HeadlessFixture> fixture;
};

struct Call {
  const char* name;
  Json arguments;
};

// Every path past argument reading: changes, unknown ids, refused data, no-op changes.
const std::vector<Call>& every_path() {
  static const std::vector<Call> calls = {
      {"add_plan", {{"data", {{"title", "新"}}}}},
      {"add_plan", {{"data", nullptr}}},
      {"update_plan", {{"id", "a"}, {"patch", {{"title", "改"}}}}},
      {"update_plan", {{"id", "a"}, {"patch", {{"id", "b"}}}}},
      {"update_plan", {{"id", "none"}, {"patch", Json::object()}}},
      {"delete_plan", {{"id", "a"}}},
      {"delete_plan", {{"id", "none"}}},
      {"complete_plan", {{"id", "a"}}},
      {"complete_plan", {{"id", "done"}}},  // already done: nothing changes
      {"complete_plan", {{"id", "none"}}},
      {"reopen_plan", {{"id", "done"}}},
      {"reopen_plan", {{"id", "none"}}},
      {"snooze_plan", {{"id", "a"}, {"minutes", 5}}},
      {"snooze_plan", {{"id", "none"}, {"minutes", 5}}},
      {"ack_plan", {{"id", "a"}}},
      {"ack_plan", {{"id", "none"}}},
  };
  return calls;
}

TEST_F(AfterChange, EveryPathSendsOneBarRefreshThenOneDataChanged) {
  for (const Call& c : every_path()) {
    SCOPED_TRACE(std::string(c.name) + " " + c.arguments.dump());
    open();
    Json done = plan("done", 3 * 60 * kMinute);
    done["status"] = "done";
    put({plan("a", 60 * kMinute), plan("b", 2 * 60 * kMinute), done});
    call(c.name, c.arguments);
    EXPECT_THAT(event_names(), ElementsAre("minibar-data", "data-changed"));
    const auto changed = sent("data-changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].target, std::nullopt);
    EXPECT_EQ(changed[0].payload, nullptr);
    EXPECT_THAT(changed[0].recipients, ElementsAre("main", "minibar"));
  }
}

TEST_F(AfterChange, RefusedCallsAndListPlansSendNothing) {
  open();
  put({plan("a", 60 * kMinute)});
  EXPECT_FALSE(try_call("update_plan", {{"id", "a"}}).ok());
  EXPECT_FALSE(try_call("snooze_plan", {{"id", 5}, {"minutes", 5}}).ok());
  EXPECT_FALSE(try_call("add_plan", Json::object()).ok());
  call("list_plans", Json::object());
  EXPECT_THAT(event_names(), IsEmpty());
}

TEST_F(AfterChange, TheBarShowsTheNextReminderAsTheChangeLeftIt) {
  open();
  put({plan("a", 60 * kMinute), plan("b", 2 * 60 * kMinute)});
  call("snooze_plan", {{"id", "b"}, {"minutes", 5}});
  call("ack_plan", {{"id", "b"}});
  call("ack_plan", {{"id", "a"}});
  const auto bar = sent("minibar-data");
  ASSERT_EQ(bar.size(), 3u);
  EXPECT_EQ(bar[0].payload["id"], "b");  // snoozed to five minutes from now: the earliest
  EXPECT_EQ(bar[0].payload["title"], "计划 b");
  EXPECT_EQ(bar[0].payload["overdue"], false);
  EXPECT_EQ(bar[1].payload["id"], "a");
  EXPECT_EQ(bar[2].payload, nullptr);  // nothing pending is left
  for (const auto& event : bar) EXPECT_EQ(event.target, std::optional<std::string>("minibar"));
}

TEST_F(AfterChange, AHiddenOrMissingBarGetsNoData) {
  for (Bar bar : {Bar::kHidden, Bar::kMissing}) {
    SCOPED_TRACE(bar == Bar::kHidden ? "hidden" : "missing");
    open(bar);
    put({plan("a", 60 * kMinute)});
    call("snooze_plan", {{"id", "a"}, {"minutes", 5}});
    call("delete_plan", {{"id", "none"}});
    EXPECT_THAT(event_names(), ElementsAre("data-changed", "data-changed"));
  }
}

TEST_F(AfterChange, ARemindAtMovedIntoThePastFiresInsideTheSameCall) {
  open();
  put({plan("a", 60 * kMinute)});
  const std::string past = format_ms_iso(now() - kMinute);
  const Json updated = call("update_plan", {{"id", "a"}, {"patch", {{"remindAt", past}}}});
  ASSERT_EQ(updated["remindAt"], past);
  // The alerts of the reminder pass went out before the step's own events.
  EXPECT_THAT(event_names(), ElementsAre("minibar-alert", "main-alert", "minibar-data", "data-changed"));
  EXPECT_EQ(fixture->app->reminders.fired.get().at("a"), "a@" + past);
  EXPECT_EQ(sent("minibar-data")[0].payload["overdue"], true);
  // Its pop-up is under way.
  EXPECT_TRUE(fixture->app->reminders.showing.get());
  EXPECT_TRUE(fixture->shell->has_window("reminder"));
}

TEST_F(AfterChange, AnOldReminderTimeIsHeldBackInsideTheSameCall) {
  open();
  put({plan("a", 60 * kMinute)});
  const std::string old = format_ms_iso(now() - 3 * 60 * kMinute);
  call("update_plan", {{"id", "a"}, {"patch", {{"remindAt", old}}}});
  EXPECT_THAT(event_names(), ElementsAre("reminder-suppressed", "minibar-data", "data-changed"));
  EXPECT_EQ(sent("reminder-suppressed")[0].payload, (Json{{"count", 1}}));
  const auto held = fixture->app->reminders.held_back.get();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(plan_id_of(held[0]), "a");
  EXPECT_FALSE(fixture->shell->has_window("reminder"));
}

TEST_F(AfterChange, EverySnoozeOfABurstIsAnnounced) {
  open();
  ASSERT_TRUE(fixture->open_window("dayDrawer").ok());
  fixture->shell->clear_log();
  put({plan("a", 60 * kMinute)});
  for (int i = 0; i < 5; ++i) call("snooze_plan", {{"id", "a"}, {"minutes", 10 + i}});
  // The pages wait 60 ms after the last one; the back end announces every change.
  int received = 0;
  for (const auto& [name, payload] : fixture->shell->page_events("dayDrawer")) {
    received += name == "data-changed" ? 1 : 0;
  }
  EXPECT_EQ(received, 5);
  EXPECT_EQ(count("data-changed"), 5);
}

// Records, for every event that goes out through send_event, the locks held at that moment.
class LockProbe {
 public:
  explicit LockProbe(AppState& state)
      : probe_([this, &state](const EventInfo& event) { record(state, event); }) {}

  std::vector<std::string> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> held() const {
    std::lock_guard lock(mutex_);
    return held_;
  }

 private:
  void record(AppState& state, const EventInfo& event) {
    ReminderState& reminders = state.reminders;
    const std::vector<std::pair<const char*, Mutex*>> locks = {
        {"store", &state.store->mutex},          {"fired", &reminders.fired.mutex},
        {"popup_queue", &reminders.popup_queue.mutex}, {"held_back", &reminders.held_back.mutex},
        {"showing", &reminders.showing.mutex},   {"current", &reminders.current.mutex},
        {"early_hints", &reminders.early_hints.mutex},
    };
    std::vector<std::string> held;
    // Tried from another thread: a lock the sending thread holds cannot be taken there.
    std::thread tester([&] {
      for (const auto& [name, mutex] : locks) {
        if (mutex->try_lock()) mutex->unlock();
        else held.push_back(std::string(event.name) + " under " + name);
      }
    });
    tester.join();
    std::lock_guard lock(mutex_);
    events_.push_back(std::string(event.name));
    held_.insert(held_.end(), held.begin(), held.end());
  }

  mutable std::mutex mutex_;
  std::vector<std::string> events_;  // guarded by mutex_
  std::vector<std::string> held_;    // guarded by mutex_
  ScopedEventProbe probe_;
};

TEST_F(AfterChange, NoLockIsHeldWhileTheEventGoesOut) {
  open();
  put({plan("a", 60 * kMinute), plan("b", 2 * 60 * kMinute)});
  LockProbe probe(*fixture->app);
  call("add_plan", {{"data", {{"title", "新"}, {"remindAt", format_ms_iso(now() - kMinute)}}}});
  call("update_plan", {{"id", "a"}, {"patch", {{"remindAt", format_ms_iso(now() - 3 * 60 * kMinute)}}}});
  call("snooze_plan", {{"id", "b"}, {"minutes", 5}});
  call("complete_plan", {{"id", "b"}});
  call("delete_plan", {{"id", "a"}});
  call("ack_plan", {{"id", "none"}});
  // Each command's bar data and "data-changed", after the due plan's alerts and the held-back
  // count; the bar's data, too, goes out with no lock held.
  EXPECT_THAT(probe.events(),
              ElementsAre("minibar-alert", "main-alert", "minibar-data", "data-changed", "reminder-suppressed",
                          "minibar-data", "data-changed", "minibar-data", "data-changed", "minibar-data",
                          "data-changed", "minibar-data", "data-changed", "minibar-data", "data-changed"));
  EXPECT_THAT(probe.held(), IsEmpty());
}

// The scheduler's passes run on their own thread while the commands run on the UI thread;
// both take the store and the reminder locks. This finishes only when neither waits for the
// other in a cycle, and ThreadSanitizer checks the order in which they take the locks.
// The bar is hidden and every due time is over five minutes old, so neither thread formats a
// local time: glibc guards tzset with a lock that ThreadSanitizer cannot see.
TEST_F(AfterChange, CommandsAndSchedulerPassesRunSideBySide) {
  open(Bar::kHidden);
  const std::int64_t late = -10 * kMinute;
  std::vector<Json> plans;
  for (int i = 0; i < 20; ++i) {
    plans.push_back(plan("p" + std::to_string(i), i < 10 ? late - i * kMinute : i * kMinute));
  }
  put(plans);
  std::atomic<bool> stop{false};
  std::thread scheduler([&] {
    Shell& shell = *fixture->shell;
    while (!stop.load()) {
      reschedule_reminders(shell);
      refresh_mini_bar(shell);
    }
  });
  for (int round = 0; round < 40; ++round) {
    const std::string id = "p" + std::to_string(round % 20);
    const std::string past = format_ms_iso(now() + late);
    switch (round % 4) {
      case 0: call("snooze_plan", {{"id", id}, {"minutes", -1}}); break;
      case 1: call("update_plan", {{"id", id}, {"patch", {{"remindAt", past}}}}); break;
      case 2: call("ack_plan", {{"id", id}}); break;
      case 3: call("add_plan", {{"data", {{"title", id}, {"remindAt", past}}}}); break;
    }
  }
  stop.store(true);
  scheduler.join();
  fixture->settle();
  EXPECT_EQ(count("data-changed"), 40);
  EXPECT_EQ(count("minibar-alert"), 0);
  std::lock_guard lock(fixture->store->mutex);
  EXPECT_EQ(fixture->store->store.plans.size(), 30u);
}

// ---- The event table -----------------------------------------------------------------------

TEST(EventTable, HoldsSeventeenDistinctKebabCaseEventsForKnownWindows) {
  const std::set<std::string_view> labels = {"main", "reminder", "minibar", "dayDrawer", "planEditor"};
  std::set<std::string_view> names;
  ASSERT_EQ(event_table().size(), kEventCount);
  for (const EventInfo& entry : event_table()) {
    SCOPED_TRACE(std::string(entry.name));
    EXPECT_TRUE(names.insert(entry.name).second);
    for (char c : entry.name) EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) || c == '-');
    if (!entry.to_all_windows()) {
      EXPECT_TRUE(labels.contains(entry.target));
    }
    EXPECT_EQ(find_event(entry.name), &entry);
  }
  EXPECT_EQ(names.size(), 17u);
  EXPECT_EQ(find_event("Data-changed"), nullptr);
  EXPECT_EQ(find_event("data-changed "), nullptr);
}

TEST_F(AfterChange, AnEventReachesOnlyTheLoadedPagesOfItsTarget) {
  open(Bar::kMissing);
  ASSERT_TRUE(fixture->open_window("dayDrawer").ok());
  WindowOptions editor;
  editor.label = "planEditor";
  ASSERT_TRUE(fixture->shell->create_window(editor).ok());  // its page has not loaded
  fixture->settle();
  fixture->shell->clear_log();
  send_event(*fixture->shell, event::kDrawerShown);
  send_event(*fixture->shell, event::kThemeChanged, Json{{"theme", "dark"}});
  send_event(*fixture->shell, event::kMiniBarData, nullptr);  // no bar: nobody
  fixture->settle();
  const auto events = fixture->shell->events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].target, std::optional<std::string>("dayDrawer"));
  EXPECT_THAT(events[0].recipients, ElementsAre("dayDrawer"));
  EXPECT_EQ(events[1].target, std::nullopt);
  EXPECT_THAT(events[1].recipients, ElementsAre("dayDrawer", "main"));
  EXPECT_EQ(events[1].payload, (Json{{"theme", "dark"}}));
  EXPECT_THAT(events[2].recipients, IsEmpty());
}

}  // namespace
}  // namespace vaskel
