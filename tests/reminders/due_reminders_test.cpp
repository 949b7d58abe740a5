/*
 * Checks the reminder pass, which turns due plans into alerts, one visible pop-up, a queue behind
 * it and a held-back list, and checks how that state is released, forgotten or reset. Most tests
 * add plans to a fixture, run a pass and then read the shown id, the two lists, the fired map and
 * the events sent. The fired map ties a plan id to a key made of id and remindAt, and this is what
 * stops a later pass from firing the same reminder twice. Tests that announce from threads or call
 * the shell directly let the fixture settle before they read events.
 */
#include "reminders/due_reminders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "reminders/reminder_fixture.h"

namespace vaskel {
namespace {

using testing::ReminderFixture;

// In milliseconds. The second argument of fixture.plan uses this unit relative to the fixture's
// time, so a negative value gives a reminder that is already due.
constexpr std::int64_t kMinute = 60000;
constexpr std::int64_t kHour = 3600000;

// An unordered_map has no fixed iteration order, so the keys are sorted before they are compared
// with a list.
std::vector<std::string> sorted_keys(const std::unordered_map<std::string, std::string>& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

TEST(DueReminders, FiresOncePerReminderTime) {
  ReminderFixture fixture;
  // One minute late is inside both the alert limit and the pop-up limit, so a single pass must
  // produce the two alerts and the window.
  fixture.add_plans({fixture.plan("a", -kMinute)});

  fixture.reschedule();
  EXPECT_EQ(fixture.current_id(), "a");
  EXPECT_EQ(fixture.sent("minibar-alert").size(), 1u);
  EXPECT_EQ(fixture.sent("main-alert").size(), 1u);
  EXPECT_TRUE(fixture.shell->has_window("reminder"));

  // Later passes, the pop-up closed unanswered in between: nothing fires again.
  fixture.make_popup_ready();
  fixture.close_popup();
  // Goes well past the 300 ms gap between pop-ups, so a wrongly queued repeat would be visible by
  // now.
  fixture.advance_ms(1000);
  fixture.reschedule();
  fixture.reschedule();
  EXPECT_EQ(fixture.shown_ids(), std::vector<std::string>{"a"});
  EXPECT_EQ(fixture.sent("main-alert").size(), 1u);

  // Snoozed to ten minutes later: a new key, so it fires again at its new time.
  const std::string later = format_ms_iso(fixture.now() + 10 * kMinute);
  fixture.change_plan("a", [&](Json& plan) { plan["remindAt"] = later; });
  // The new time is still ten minutes ahead, so this pass must add nothing.
  fixture.reschedule();
  EXPECT_EQ(fixture.shown_ids().size(), 1u);
  // The advance equals the snooze, so the next pass runs at the new remindAt itself, which already
  // counts as due.
  fixture.clock.advance_ms(10 * kMinute);
  fixture.reschedule();
  EXPECT_EQ(fixture.shown_ids(), (std::vector<std::string>{"a", "a"}));
  // The map holds one key per plan id; firing at the new time replaced the key of the old one.
  EXPECT_EQ(fixture.reminders().fired.get().at("a"), "a@" + later);
}

TEST(DueReminders, DueRuleDecidesWhichPlansFire) {
  // Wall-clock texts are read in the local zone: 11:00 at UTC+8 lies nine hours back.
  testing::ScopedEnv zone("TZ", "CST-8");
  ReminderFixture fixture;
  const std::string past = format_ms_iso(fixture.now() - kMinute);
  const std::string now_text = format_ms_iso(fixture.now());
  // One millisecond is the smallest step of these times, so this row and the "exactly now" row pin
  // the boundary from both sides.
  const std::string future = format_ms_iso(fixture.now() + 1);
  struct Row {
    const char* name;
    Json plan;
    bool fires;
  };
  // A plan fires when status is exactly "pending", ackAt is missing or null, and remindAt is a
  // text that reads as a time no later than now. Any other ackAt blocks it, even false or an empty
  // text. The rows share one store, so each needs its own id to be told apart in the fired map.
  const std::vector<Row> rows = {
      {"plain", {{"id", "plain"}, {"status", "pending"}, {"remindAt", past}, {"ackAt", nullptr}}, true},
      {"no ackAt key", {{"id", "noack"}, {"status", "pending"}, {"remindAt", past}}, true},
      {"exactly now", {{"id", "now"}, {"status", "pending"}, {"remindAt", now_text}}, true},
      {"local wall-clock text", {{"id", "wall"}, {"status", "pending"}, {"remindAt", "2025-06-15 11:00"}}, true},
      {"empty ackAt counts as acknowledged", {{"id", "ackempty"}, {"status", "pending"}, {"remindAt", past}, {"ackAt", ""}}, false},
      {"acknowledged", {{"id", "acked"}, {"status", "pending"}, {"remindAt", past}, {"ackAt", now_text}}, false},
      {"ackAt false", {{"id", "ackfalse"}, {"status", "pending"}, {"remindAt", past}, {"ackAt", false}}, false},
      {"done", {{"id", "done"}, {"status", "done"}, {"remindAt", past}}, false},
      {"status letter case", {{"id", "case"}, {"status", "Pending"}, {"remindAt", past}}, false},
      {"no status", {{"id", "nostatus"}, {"remindAt", past}}, false},
      {"one millisecond ahead", {{"id", "future"}, {"status", "pending"}, {"remindAt", future}}, false},
      {"empty remindAt", {{"id", "empty"}, {"status", "pending"}, {"remindAt", ""}}, false},
      {"unreadable remindAt", {{"id", "bad"}, {"status", "pending"}, {"remindAt", "tomorrow"}}, false},
      {"remindAt a number", {{"id", "number"}, {"status", "pending"}, {"remindAt", 1749988000000}}, false},
      {"remindAt null", {{"id", "null"}, {"status", "pending"}, {"remindAt", nullptr}}, false},
  };
  std::vector<Json> plans;
  std::vector<std::string> expected;
  for (const Row& row : rows) {
    plans.push_back(row.plan);
    if (row.fires) expected.push_back(plan_id_of(row.plan));
  }
  // Entries that are not objects have no fields to read; the pass must step over them and leave no
  // key behind.
  plans.push_back(Json::array({"not", "an", "object"}));
  plans.push_back(Json("text"));
  fixture.add_plans(plans);

  fixture.reschedule();
  std::sort(expected.begin(), expected.end());
  // The fired map is compared, not the pop-ups, because it also covers plans that are held back.
  // The wall-clock row is nine hours late, beyond the two-hour pop-up limit, and still has to be
  // listed.
  EXPECT_EQ(sorted_keys(fixture.reminders().fired.get()), expected);
}

TEST(DueReminders, PlanWithoutTextIdFiresOnceUnderTheEmptyId) {
  ReminderFixture fixture;
  Json plan = fixture.plan("x", -kMinute);
  plan.erase("id");
  fixture.add_plans({plan});
  fixture.reschedule();
  fixture.reschedule();
  const auto fired = fixture.reminders().fired.get();
  ASSERT_EQ(fired.size(), 1u);
  // With no id, the key is just "@" and the stored time. The second pass finds that key under the
  // empty id and does not fire again.
  EXPECT_EQ(fired.at(""), "@" + plan.at("remindAt").get<std::string>());
  EXPECT_EQ(fixture.current_id(), "");
}

TEST(DueReminders, LatenessDecidesAlertsAndPopUps) {
  struct Row {
    std::int64_t late_ms;
    bool alerts;
    bool pops_up;
  };
  // The two limits treat their edge differently: alerts are already off at exactly five minutes
  // (300000), while the pop-up still comes at exactly two hours (7200000) and stops one
  // millisecond later.
  const Row rows[] = {
      {0, true, true},
      {299999, true, true},
      {300000, false, true},
      {7200000, false, true},
      {7200001, false, false},
      {3 * kHour, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("late " + std::to_string(row.late_ms));
    // A new fixture for each row, since fired keys and held-back plans would otherwise carry over
    // and change the next row's counts.
    ReminderFixture fixture;
    fixture.add_plans({fixture.plan("p", -row.late_ms)});
    fixture.reschedule();
    EXPECT_EQ(fixture.sent("minibar-alert").size(), row.alerts ? 1u : 0u);
    EXPECT_EQ(fixture.sent("main-alert").size(), row.alerts ? 1u : 0u);
    EXPECT_EQ(fixture.current_id(), row.pops_up ? "p" : "<none>");
    // A plan too late to pop up is kept in the held-back list, from which it can be released
    // later.
    EXPECT_EQ(fixture.held_back_ids(), row.pops_up ? std::vector<std::string>{} : std::vector<std::string>{"p"});
    const auto suppressed = fixture.sent("reminder-suppressed");
    if (row.pops_up) {
      // With nothing held back the count stays at zero, and an unchanged count sends no event at
      // all.
      EXPECT_TRUE(suppressed.empty());
    } else {
      ASSERT_EQ(suppressed.size(), 1u);
      EXPECT_EQ(suppressed[0].payload, (Json{{"count", 1}}));
      EXPECT_FALSE(suppressed[0].target.has_value());
    }
  }
}

TEST(DueReminders, ReminderAtOrBeforeTheEpochNeedsOnlyTheCount) {
  ReminderFixture fixture;
  Json plan = fixture.plan("epoch", 0);
  // This time reads as 0 ms. The plan is decades late, yet the two-hour limit does not hold it
  // back; only the limit of five per pass applies. The alerts stay off.
  plan["remindAt"] = "1970-01-01T00:00:00.000Z";
  fixture.add_plans({plan});
  fixture.reschedule();
  EXPECT_EQ(fixture.current_id(), "epoch");
  EXPECT_TRUE(fixture.sent("main-alert").empty());
}

TEST(DueReminders, EightDueInOnePassPopFiveAndHoldBackThree) {
  ReminderFixture fixture;
  std::vector<Json> plans;
  // The plans are one to eight seconds late, far inside both lateness limits, so only the limit of
  // five can hold any of them back.
  for (int i = 1; i <= 8; ++i) plans.push_back(fixture.plan("p" + std::to_string(i), -i * 1000));
  fixture.add_plans(plans);

  fixture.reschedule();
  EXPECT_EQ(fixture.current_id(), "p1");
  // The shown plan counts toward the five, which leaves four places in the queue.
  EXPECT_EQ(fixture.queued_ids(), (std::vector<std::string>{"p2", "p3", "p4", "p5"}));
  // List order decides, not how long a plan has been due: p8 has the earliest remindAt and is
  // still held back.
  EXPECT_EQ(fixture.held_back_ids(), (std::vector<std::string>{"p6", "p7", "p8"}));
  const auto suppressed = fixture.sent("reminder-suppressed");
  ASSERT_EQ(suppressed.size(), 1u);
  // One event carries the total for the whole pass; there is not one event for each held-back
  // plan.
  EXPECT_EQ(suppressed[0].payload, (Json{{"count", 3}}));
  // All eight are on time, so all eight are announced.
  EXPECT_EQ(fixture.sent("main-alert").size(), 8u);

  // One pop-up at a time, in list order, each 300 ms after the previous one closed.
  fixture.make_popup_ready();
  // Each round closes the visible pop-up and checks that the next is absent at 299 ms and may open
  // at 300 ms. After the fifth closing the queue is empty, so the list of shown ids ends at five.
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(fixture.shown_ids().size(), static_cast<std::size_t>(i));
    fixture.close_popup();
    fixture.advance_ms(299);
    EXPECT_EQ(fixture.shown_ids().size(), static_cast<std::size_t>(i));
    fixture.advance_ms(1);
  }
  EXPECT_EQ(fixture.shown_ids(), (std::vector<std::string>{"p1", "p2", "p3", "p4", "p5"}));
  // The held-back three do not pop up on their own.
  EXPECT_EQ(fixture.held_back_ids().size(), 3u);
}

TEST(DueReminders, HeldBackCountIsAnnouncedOnlyWhenItChanges) {
  ReminderFixture fixture;
  // Three hours late is over the pop-up limit, so this pass raises the held-back count from 0 to
  // 1.
  fixture.add_plans({fixture.plan("old1", -3 * kHour)});
  fixture.reschedule();
  fixture.add_plans({fixture.plan("fresh", -kMinute)});
  fixture.reschedule();  // nothing held back: no announcement
  // A direct call goes through the same comparison with the last announced count, so it sends
  // nothing while the count is still 1.
  emit_suppressed_count(*fixture.shell);
  fixture.settle();
  fixture.add_plans({fixture.plan("old2", -3 * kHour)});
  fixture.reschedule();

  std::vector<Json> counts;
  for (const auto& event : fixture.sent("reminder-suppressed")) counts.push_back(event.payload);
  // There were four occasions to announce but only two events: 1 after old1 and 2 after old2. The
  // fresh plan and the direct call left the count as it was.
  EXPECT_EQ(counts, (std::vector<Json>{{{"count", 1}}, {{"count", 2}}}));
}

// Nine held back, two of them stale: seven could be released, so the limit of five shows.
TEST(DueReminders, FlushSuppressedReleasesUpToFiveDueOnes) {
  ReminderFixture fixture;
  std::vector<Json> plans;
  // All nine are beyond the two-hour limit, so none pops up and the queue starts empty for the
  // release below.
  for (int i = 1; i <= 9; ++i) plans.push_back(fixture.plan("h" + std::to_string(i), -3 * kHour));
  fixture.add_plans(plans);
  fixture.reschedule();
  ASSERT_EQ(fixture.held_back_ids().size(), 9u);

  // The first two went stale meanwhile: one acknowledged, one deleted.
  fixture.change_plan("h1", [](Json& plan) { plan["ackAt"] = "2025-06-15T12:00:00.000Z"; });
  {
    // The list is edited directly here, so the store's mutex is held until the index matches the
    // plans again.
    std::lock_guard lock(fixture.store->mutex);
    auto& stored = fixture.store->store.plans;
    stored.erase(std::remove_if(stored.begin(), stored.end(), [](const Json& p) { return plan_id_of(p) == "h2"; }),
                 stored.end());
    // Erasing h2 shifted the plans after it, so the index is rebuilt before the lock is released.
    reindex_plans(fixture.store->store);
  }

  const Result<Json> answer = fixture.shell->invoke("main", "flush_suppressed");
  fixture.settle();
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The stale h1 and h2 are dropped without using up the limit: nine minus two stale minus five
  // released leaves h8 and h9.
  EXPECT_EQ(*answer, (Json{{"ok", true}, {"shown", 5}}));
  // Nothing was on show, so the first released plan opens at once and the other four wait.
  EXPECT_EQ(fixture.current_id(), "h3");
  EXPECT_EQ(fixture.queued_ids(), (std::vector<std::string>{"h4", "h5", "h6", "h7"}));
  EXPECT_EQ(fixture.held_back_ids(), (std::vector<std::string>{"h8", "h9"}));
  EXPECT_EQ(fixture.sent("reminder-suppressed").back().payload, (Json{{"count", 2}}));

  const Result<Json> rest = fixture.shell->invoke("main", "flush_suppressed");
  fixture.settle();
  ASSERT_TRUE(rest.ok());
  // "shown" counts the plans released, not the windows opened: h3 is still on show, so these two
  // only join the end of the queue.
  EXPECT_EQ(*rest, (Json{{"ok", true}, {"shown", 2}}));
  EXPECT_EQ(fixture.queued_ids(), (std::vector<std::string>{"h4", "h5", "h6", "h7", "h8", "h9"}));
  EXPECT_TRUE(fixture.held_back_ids().empty());
  // Falling to zero is a change as well, so the page is told that nothing is held back any more.
  EXPECT_EQ(fixture.sent("reminder-suppressed").back().payload, (Json{{"count", 0}}));

  const Result<Json> empty = fixture.shell->invoke("main", "flush_suppressed");
  ASSERT_TRUE(empty.ok());
  // An empty list is not an error; the command still answers ok.
  EXPECT_EQ(*empty, (Json{{"ok", true}, {"shown", 0}}));
}

TEST(DueReminders, TakeDueSuppressedReturnsTheQueuedCopyNotTheLivePlan) {
  ReminderFixture fixture;
  fixture.add_plans({fixture.plan("h", -3 * kHour)});
  fixture.reschedule();
  // Only the title changes. Time, status and acknowledgement stay as they were, so the held-back
  // copy still counts as due.
  fixture.change_plan("h", [](Json& plan) { plan["title"] = "改过的标题"; });

  const std::optional<PlanCopy> copy = take_due_suppressed(*fixture.app);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->at("title"), "计划 h");
  // Taking a copy removes it from the list, so a second call finds nothing.
  EXPECT_FALSE(take_due_suppressed(*fixture.app).has_value());
}

TEST(DueReminders, HeldBackCopyOfAPlanMovedLaterIsDropped) {
  ReminderFixture fixture;
  fixture.add_plans({fixture.plan("h", -3 * kHour)});
  fixture.reschedule();
  const std::string later = format_ms_iso(fixture.now() + kHour);
  fixture.change_plan("h", [&](Json& plan) { plan["remindAt"] = later; });
  // Due is decided by the live plan, which now lies an hour ahead, and not by the time in the
  // copy. The copy is discarded as well, which the next check confirms.
  EXPECT_FALSE(take_due_suppressed(*fixture.app).has_value());
  EXPECT_TRUE(fixture.held_back_ids().empty());
}

TEST(DueReminders, ConcurrentPassesFireEachReminderOnce) {
  ReminderFixture fixture;
  std::vector<Json> plans;
  // The latest of these is 60059 ms late, still within the alert limit, so every plan must be
  // announced exactly once.
  for (int i = 0; i < 60; ++i) plans.push_back(fixture.plan("c" + std::to_string(i), -kMinute - i));
  fixture.add_plans(plans);

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Four threads make five passes each over the same plans. A plan must be claimed by one pass
    // only, whichever thread reaches it first.
    threads.emplace_back([&] {
      for (int pass = 0; pass < 5; ++pass) reschedule_reminders(*fixture.shell);
    });
  }
  for (std::thread& thread : threads) thread.join();
  fixture.settle();

  // How the plans divide between queue and held-back list depends on the interleaving, so only
  // their union with the shown plan is checked.
  std::vector<std::string> fired = fixture.queued_ids();
  for (const std::string& id : fixture.held_back_ids()) fired.push_back(id);
  fired.push_back(fixture.current_id());
  const std::set<std::string> distinct(fired.begin(), fired.end());
  // Both sizes are needed: the total shows that nothing was lost or added, the distinct count that
  // no id stands in for another.
  EXPECT_EQ(fired.size(), 60u);
  EXPECT_EQ(distinct.size(), 60u);
  EXPECT_EQ(fixture.sent("main-alert").size(), 60u);
  // The page heard the final held-back length last.
  EXPECT_EQ(fixture.sent("reminder-suppressed").back().payload,
            (Json{{"count", fixture.held_back_ids().size()}}));
}

TEST(DueReminders, RacingAnnouncementsEndWithTheLatestCount) {
  ReminderFixture fixture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        fixture.reminders().held_back.with([&](std::deque<PlanCopy>& queue) {
          // Every third step removes an entry, shifted by thread, so the length moves both ways.
          // That makes 67 removals against 133 additions, so at least 66 entries remain at the
          // end.
          if ((i + t) % 3 == 0 && !queue.empty()) queue.pop_front();
          else queue.push_back(Json{{"id", "r"}});
        });
        // The change and its announcement are separate steps, so other threads can alter the
        // length in between. An older count must still not be sent after a newer one.
        emit_suppressed_count(*fixture.shell);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  fixture.settle();
  emit_suppressed_count(*fixture.shell);  // nothing changed since the last recorded length
  fixture.settle();
  const auto events = fixture.sent("reminder-suppressed");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().payload, (Json{{"count", fixture.held_back_ids().size()}}));
}

TEST(ReminderSignatures, ChangedIdsAfterAnImport) {
  const std::vector<Json> before = {
      {{"id", "same"}, {"status", "pending"}, {"remindAt", "2025-06-15T12:00:00.000Z"}, {"ackAt", nullptr}},
      {{"id", "moved"}, {"status", "pending"}, {"remindAt", "2025-06-15T12:00:00.000Z"}},
      {{"id", "acked"}, {"status", "pending"}, {"remindAt", "2025-06-15T12:00:00.000Z"}},
      {{"id", "done"}, {"status", "pending"}},
      {{"id", "gone"}, {"status", "pending"}},
      {{"id", "retitled"}, {"status", "pending"}, {"title", "旧"}},
      {{"id", ""}, {"status", "pending"}},
      {{"status", "pending"}},
  };
  const std::vector<Json> after = {
      // A missing ackAt and a null one give the same signature.
      {{"id", "same"}, {"status", "pending"}, {"remindAt", "2025-06-15T12:00:00.000Z"}},
      {{"id", "moved"}, {"status", "pending"}, {"remindAt", "2025-06-15T13:00:00.000Z"}},
      {{"id", "acked"}, {"status", "pending"}, {"remindAt", "2025-06-15T12:00:00.000Z"}, {"ackAt", ""}},
      {{"id", "done"}, {"status", "done"}},
      {{"id", "retitled"}, {"status", "pending"}, {"title", "新"}},
      {{"id", "new"}, {"status", "pending"}},
  };
  const auto earlier = reminder_signatures(before);
  // Plans with an empty or missing id get no signature, as they could not be told apart.
  EXPECT_FALSE(earlier.contains(""));
  // A signature joins status, ackAt and remindAt as JSON text with a bar between them; a missing
  // value leaves its place empty. The quotes matter: an empty ackAt text gives two quote marks,
  // which differs from a missing one, so "acked" counts as changed.
  EXPECT_EQ(earlier.at("moved"), "\"pending\"||\"2025-06-15T12:00:00.000Z\"");
  // The ids come back sorted. "gone" is listed because its plan vanished, "new" is not because it
  // had no earlier signature, and "retitled" is not because the title is not part of one.
  EXPECT_EQ(changed_reminder_ids(earlier, after), (std::vector<std::string>{"acked", "done", "gone", "moved"}));
}

TEST(ReminderSignatures, LaterPlanWithTheSameIdWins) {
  const auto signatures = reminder_signatures({{{"id", "d"}, {"status", "pending"}}, {{"id", "d"}, {"status", "done"}}});
  EXPECT_EQ(signatures.at("d"), "\"done\"||");
}

TEST(DueReminders, ForgetRemindersLetsAnImportedPlanFireAgain) {
  ReminderFixture fixture;
  std::vector<Json> plans;
  // f1 to f5 fill the limit of five, so f6 and f7 are held back by count and "old" by lateness.
  for (int i = 1; i <= 7; ++i) plans.push_back(fixture.plan("f" + std::to_string(i), -i * 1000));
  plans.push_back(fixture.plan("old", -3 * kHour));
  fixture.add_plans(plans);
  fixture.reschedule();
  ASSERT_EQ(fixture.queued_ids(), (std::vector<std::string>{"f2", "f3", "f4", "f5"}));
  ASSERT_EQ(fixture.held_back_ids(), (std::vector<std::string>{"f6", "f7", "old"}));

  // Must be taken before the edits below, since the comparison needs the state as it was.
  const auto before = reminder_signatures(fixture.store->store.plans);
  // Two minutes late lies within the pop-up limit, so "old" can pop up this time.
  const std::string new_time = format_ms_iso(fixture.now() - 2 * kMinute);
  fixture.change_plan("old", [&](Json& plan) { plan["remindAt"] = new_time; });
  fixture.change_plan("f3", [](Json& plan) { plan["title"] = "只改标题"; });
  fixture.change_plan("f4", [](Json& plan) { plan["status"] = "done"; });
  const std::vector<std::string> changed = changed_reminder_ids(before, fixture.store->store.plans);
  ASSERT_EQ(changed, (std::vector<std::string>{"f4", "old"}));

  // Forgetting an id clears it from the queue, the held-back list and the fired map. A key left in
  // one of them would block the plan or show an outdated copy.
  forget_reminders(fixture.reminders(), changed);
  EXPECT_EQ(fixture.queued_ids(), (std::vector<std::string>{"f2", "f3", "f5"}));
  EXPECT_EQ(fixture.held_back_ids(), (std::vector<std::string>{"f6", "f7"}));
  EXPECT_FALSE(fixture.reminders().fired.get().contains("old"));

  fixture.reschedule();
  // "old" fires again under its new time and joins the end. f4 is done and stays away; f6 and f7
  // remain held back because their fired keys were kept.
  EXPECT_EQ(fixture.queued_ids(), (std::vector<std::string>{"f2", "f3", "f5", "old"}));
}

TEST(DueReminders, RestoreEmptiesTheStateAndAnnouncesZero) {
  ReminderFixture fixture;
  std::vector<Json> plans;
  for (int i = 1; i <= 3; ++i) plans.push_back(fixture.plan("r" + std::to_string(i), -i * 1000));
  // With this plan every part of the state has content before the reset: r1 shown, r2 and r3
  // queued, "old" held back, four fired keys.
  plans.push_back(fixture.plan("old", -3 * kHour));
  fixture.add_plans(plans);
  fixture.reschedule();

  reset_reminders_after_restore(*fixture.shell);
  fixture.settle();
  EXPECT_EQ(fixture.current_id(), "<none>");
  EXPECT_FALSE(fixture.reminders().showing.get());
  EXPECT_TRUE(fixture.queued_ids().empty());
  EXPECT_TRUE(fixture.held_back_ids().empty());
  EXPECT_TRUE(fixture.reminders().fired.get().empty());
  EXPECT_EQ(fixture.sent("reminder-suppressed").back().payload, (Json{{"count", 0}}));
  // Every due plan fires again from the restored data.
  fixture.reschedule();
  // The times have not changed, so r1 can only return because its fired key was cleared.
  EXPECT_EQ(fixture.current_id(), "r1");
}

}  // namespace
}  // namespace vaskel

namespace vaskel {
namespace {

// The pass reads stored time texts without the parse cache; it must agree with the parser.
TEST(DueRule, RemindAtReadsLikeTheTimeParser) {
  // POSIX zone texts count west as positive, so CST-8 means UTC+8. Away from UTC, a local time
  // wrongly read as UTC gives a different value.
  testing::ScopedEnv zone("TZ", "CST-8");
  // These probe calendar limits, letter case, separators, zone offsets and shortened forms. No
  // expected values are listed because the parser's own answer is the reference, also for texts it
  // cannot read.
  std::vector<std::string> texts = {
      "2024-02-29T23:59:59.999Z", "2025-02-29T00:00:00.000Z", "2025-13-01T00:00:00.000Z",
      "2025-06-15T24:00:00.000Z", "2025-06-15T12:60:00.000Z", "2016-12-31T23:59:60.000Z",
      "0000-01-01T00:00:00.000Z", "9999-12-31T23:59:59.999Z", "2025-06-15t12:00:00.000z",
      "2025-06-15T12:00:00.000+08:00", "2025-06-15 12:00:00.000Z", " 2025-06-15T12:00:00.000Z",
      "2025-06-15T12:00:00.0a0Z", "2025-06-15T12:00:00,000Z", "2025-06-15T12:00", "2025-06-15",
  };
  // Runs from one day and 1 ms before the epoch up to 2100. The step is about 90 days but not a
  // whole number of days, so the time of day varies too.
  for (std::int64_t ms = -86400001; ms < 4102444800000; ms += 7777777777) texts.push_back(format_ms_iso(ms));
  for (const std::string& text : texts) {
    EXPECT_EQ(remind_at_ms(Json{{"remindAt", text}}), parse_time_ms(text)) << text;
  }
}

}  // namespace
}  // namespace vaskel
