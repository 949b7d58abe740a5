/*
 * Follows the reminder popup from a plan falling due to its delivery, closing and replacement by
 * the next in the queue. A scheduling pass queues due plans and creates the window hidden; the
 * reminder is sent only when the page has loaded and has also called reminder_ready. After a close
 * or a destroyed window the next one follows 300 ms later, so tests advance the fixture's time to
 * just before and onto that moment. The state behind this is read through fixture.reminders(). The
 * last tests cover the repeat interval and the alerts sent to the bar and the main window.
 */
#include "reminders/popup_window.h"

#include <gtest/gtest.h>

#include "reminders/reminder_fixture.h"
#include "reminders/reremind.h"
#include "store/settings.h"

namespace vaskel {
namespace {

using testing::ReminderFixture;

// In milliseconds; a negative offset passed to fixture.plan makes a plan that is already due.
constexpr std::int64_t kMinute = 60000;

std::vector<std::string> lines_for(const testing::HeadlessFixture& fixture, std::string_view prefix) {
  return fixture.shell->log_lines(prefix);
}

TEST(ReminderPopup, CreatedHiddenAtTheCornerAndDeliveredOnceBothSignalsCame) {
  // The two signals may come in either order, so the whole scenario runs once for each, with a new
  // fixture.
  enum class First { kPageLoad, kReady };
  for (const First first : {First::kPageLoad, First::kReady}) {
    SCOPED_TRACE(first == First::kPageLoad ? "page load first" : "reminder_ready first");
    ReminderFixture fixture;
    fixture.add_plans({fixture.plan("a", -kMinute)});
    fixture.reschedule();

    const std::optional<WindowOptions> options = fixture.shell->created_options("reminder");
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(options->page, "reminder.html");
    EXPECT_EQ(options->title, "计划提醒 - Vaskel");
    EXPECT_FALSE(options->visible);
    EXPECT_FALSE(options->decorations);
    EXPECT_FALSE(options->resizable);
    EXPECT_TRUE(options->always_on_top);
    EXPECT_TRUE(options->skip_taskbar);
    EXPECT_EQ(options->inner_size, (LogicalSize{460, 300}));
    // 1920 by 1080 primary screen less the 56-pixel panel strip, 24 pixels from the corner.
    EXPECT_EQ(options->position, (LogicalPoint{1920 - 460 - 24, 1080 - 56 - 300 - 24}));
    // Neither signal has come yet, so the window exists but must not be on screen.
    EXPECT_TRUE(lines_for(fixture, "show reminder").empty());

    const auto page_load = [&] {
      fixture.shell->finish_page_load("reminder");
      fixture.settle();
    };
    const auto ready = [&] {
      // A failed ASSERT inside a lambda leaves only the lambda; the test itself would go on.
      ASSERT_TRUE(fixture.shell->invoke("reminder", "reminder_ready").ok());
      fixture.settle();
    };
    if (first == First::kPageLoad) page_load(); else ready();
    // One signal alone must deliver nothing, whichever it is.
    EXPECT_TRUE(fixture.shown_ids().empty());
    if (first == First::kPageLoad) ready(); else page_load();
    EXPECT_EQ(fixture.shown_ids(), std::vector<std::string>{"a"});
    EXPECT_EQ(lines_for(fixture, "show reminder").size(), 1u);
    // Showing and focusing belong to the delivery, so each is logged once, just as the reminder is
    // sent once.
    EXPECT_EQ(lines_for(fixture, "focus reminder").size(), 1u);

    // A repeated signal delivers nothing more.
    ready();
    page_load();
    EXPECT_EQ(fixture.shown_ids(), std::vector<std::string>{"a"});
  }
}

TEST(ReminderPopup, ShowReminderCarriesTheCopyAsItFired) {
  ReminderFixture fixture;
  Json plan = fixture.plan("a", -kMinute);
  // An extra key beside the usual plan fields: the page must get the whole plan, not a selection
  // of known fields.
  plan["custom"] = Json{{"kept", true}};
  fixture.add_plans({plan});
  fixture.reschedule();
  fixture.make_popup_ready();
  const auto events = fixture.shell->page_events("reminder");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "show-reminder");
  EXPECT_EQ(events[0].second, plan);
}

TEST(ReminderPopup, ReadyFromAnotherPageDoesNotCount) {
  ReminderFixture fixture;
  fixture.add_plans({fixture.plan("a", -kMinute)});
  fixture.reschedule();
  // The load signal is given here so that the missing subscription is the only thing holding the
  // reminder back.
  fixture.shell->finish_page_load("reminder");
  fixture.settle();
  // Tries a different window and a call from no window. Both are answered with success and null,
  // yet neither may mark the popup's page as subscribed, or the event could go out before that
  // page listens.
  for (const std::optional<std::string>& caller : {std::optional<std::string>("main"), std::optional<std::string>()}) {
    const Result<Json> answer = fixture.shell->invoke(caller, "reminder_ready");
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, Json(nullptr));
  }
  fixture.settle();
  EXPECT_FALSE(fixture.reminders().page_subscribed.load());
  EXPECT_TRUE(fixture.shown_ids().empty());
}

TEST(ReminderPopup, QueuedRemindersFollowThreeHundredMillisecondsAfterEachClose) {
  ReminderFixture fixture;
  // The offsets make "a" the longest overdue, then "b", then "c", which fixes the order of
  // showing.
  fixture.add_plans({fixture.plan("a", -3000), fixture.plan("b", -2000), fixture.plan("c", -1000)});
  fixture.reschedule();
  fixture.make_popup_ready();
  ASSERT_EQ(fixture.shown_ids(), std::vector<std::string>{"a"});

  // b was completed in the main window while a showed: its copy is dropped, c follows.
  fixture.change_plan("b", [](Json& plan) { plan["status"] = "done"; });
  fixture.close_popup();
  EXPECT_EQ(lines_for(fixture, "hide reminder").size(), 1u);
  // 299 and then 1 pin the delay to exactly 300 ms. "c" appears at that same moment, so skipping
  // the finished "b" costs no second wait.
  fixture.advance_ms(299);
  EXPECT_EQ(fixture.shown_ids(), std::vector<std::string>{"a"});
  fixture.advance_ms(1);
  EXPECT_EQ(fixture.shown_ids(), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(fixture.queued_ids().empty());
  // One window, reused.
  EXPECT_EQ(lines_for(fixture, "create reminder").size(), 1u);
}

TEST(ReminderPopup, SystemCloseHidesResetsAndShowsTheNext) {
  ReminderFixture fixture;
  fixture.add_plans({fixture.plan("a", -2000), fixture.plan("b", -1000)});
  fixture.reschedule();
  fixture.make_popup_ready();

  // A close request is turned into hiding, so the window survives and can be reused;
  // inject_destroyed in the tests below really removes it.
  fixture.shell->inject_close_request("reminder");
  fixture.settle();
  EXPECT_TRUE(fixture.shell->has_window("reminder"));
  EXPECT_EQ(fixture.shell->is_visible("reminder"), std::optional<bool>(false));
  const auto events = fixture.shell->page_events("reminder");
  ASSERT_EQ(events.size(), 2u);
  // The page stays loaded while hidden, so it is told to reset; otherwise it would keep the old
  // reminder.
  EXPECT_EQ(events[1], (std::pair<std::string, Json>{"reminder-reset", nullptr}));
  // Must be false by now, since the next reminder can only follow when nothing counts as showing.
  EXPECT_FALSE(fixture.reminders().showing.get());

  fixture.advance_ms(300);
  EXPECT_EQ(fixture.shown_ids(), (std::vector<std::string>{"a", "b"}));
}

TEST(ReminderPopup, WindowDestroyedBeforeDeliveryShowsThatReminderFirstInANewWindow) {
  ReminderFixture fixture;
  fixture.add_plans({fixture.plan("a", -2000), fixture.plan("b", -1000)});
  fixture.reschedule();
  // "a" is current but undelivered, because the page has given neither signal.
  ASSERT_EQ(fixture.current_id(), "a");

  fixture.shell->inject_destroyed("reminder");
  fixture.settle();
  EXPECT_EQ(fixture.current_id(), "<none>");
  EXPECT_FALSE(fixture.reminders().showing.get());
  // An undelivered reminder goes back to the front of the queue; otherwise "a" would be lost, or
  // come after "b".
  EXPECT_EQ(fixture.queued_ids(), (std::vector<std::string>{"a", "b"}));

  fixture.advance_ms(299);
  EXPECT_FALSE(fixture.shell->has_window("reminder"));
  fixture.advance_ms(1);
  EXPECT_TRUE(fixture.shell->has_window("reminder"));
  // The new window has a new page, which must load and subscribe again before it gets anything.
  fixture.make_popup_ready();
  EXPECT_EQ(fixture.shown_ids(), std::vector<std::string>{"a"});
}

TEST(ReminderPopup, WindowDestroyedAfterDeliveryStillLetsTheQueueGoOn) {
  ReminderFixture fixture;
  fixture.add_plans({fixture.plan("a", -2000), fixture.plan("b", -1000)});
  fixture.reschedule();
  fixture.make_popup_ready();
  ASSERT_EQ(fixture.shown_ids(), std::vector<std::string>{"a"});
  // Checked first, so that the empty deadline after the destruction proves that it was cleared.
  ASSERT_TRUE(fixture.reminders().remind_deadline.get().has_value());

  fixture.shell->inject_destroyed("reminder");
  fixture.settle();
  // Both signals belonged to the destroyed page. If they stayed set, the next reminder would be
  // sent to a page that is not ready for it.
  EXPECT_FALSE(fixture.reminders().page_loaded.get());
  EXPECT_FALSE(fixture.reminders().page_subscribed.load());
  EXPECT_FALSE(fixture.reminders().remind_deadline.get().has_value());
  // "a" had already been delivered, so unlike in the test above it is not queued again.
  EXPECT_EQ(fixture.queued_ids(), std::vector<std::string>{"b"});

  fixture.advance_ms(300);
  ASSERT_TRUE(fixture.shell->has_window("reminder"));
  fixture.make_popup_ready();
  EXPECT_EQ(fixture.shown_ids(), std::vector<std::string>{"b"});
}

TEST(ReminderPopup, WindowDestroyedWhileQuittingLeavesTheQueueAlone) {
  ReminderFixture fixture;
  fixture.add_plans({fixture.plan("a", -2000), fixture.plan("b", -1000)});
  fixture.reschedule();
  // Has to be set before the window goes, because the destroy handling decides by it whether to
  // carry on with the queue.
  fixture.app->quitting.store(true);
  fixture.shell->inject_destroyed("reminder");
  // Well past the 300 ms after which a new window would otherwise appear.
  fixture.advance_ms(1000);
  EXPECT_FALSE(fixture.reminders().showing.get());
  EXPECT_FALSE(fixture.shell->has_window("reminder"));
  // "a" is not put back either, although it was never delivered.
  EXPECT_EQ(fixture.queued_ids(), std::vector<std::string>{"b"});
}

TEST(ReminderPopup, WindowThatCannotBeBuiltIsRetriedByTheNextPass) {
  ReminderFixture fixture;
  fixture.shell->fail_next_window("reminder", "no web view");
  fixture.add_plans({fixture.plan("a", -kMinute)});
  fixture.reschedule();
  EXPECT_FALSE(fixture.shell->has_window("reminder"));
  EXPECT_FALSE(fixture.reminders().showing.get());
  EXPECT_EQ(fixture.current_id(), "<none>");
  // A plan recorded as fired would not be taken up again, so a failed build must leave it out of
  // this set for the next pass to find.
  EXPECT_FALSE(fixture.reminders().fired.get().contains("a"));

  // The failure was armed for one window only, so this pass can build it.
  fixture.reschedule();
  EXPECT_TRUE(fixture.shell->has_window("reminder"));
  fixture.make_popup_ready();
  EXPECT_EQ(fixture.shown_ids(), std::vector<std::string>{"a"});
}

TEST(ReminderPopup, EarlyHintDroppedOnceItsPlanIsDue) {
  ReminderFixture fixture;
  // Kept unmodified, to compare at the end with what the page received.
  const Json b = fixture.plan("b", 10 * kMinute);
  fixture.add_plans({fixture.plan("a", -kMinute), b});
  fixture.reschedule();
  fixture.make_popup_ready();

  Json hint = b;
  // The hint is a copy of the plan with two extra keys; 600000 ms is the ten minutes by which it
  // precedes the plan's time.
  hint["_earlyHint"] = true;
  hint["_earlyOffsetMs"] = 600000;
  enqueue_reminder(*fixture.shell, hint);
  fixture.settle();
  // The hint waits behind "a", which is still showing.
  EXPECT_EQ(fixture.queued_ids(), std::vector<std::string>{"b"});

  // b's own time comes while a is still up: the hint is stale, the plan's reminder shows.
  fixture.clock.advance_ms(10 * kMinute);
  fixture.reschedule();
  fixture.close_popup();
  fixture.advance_ms(300);
  std::vector<Json> shown;
  for (const auto& [name, payload] : fixture.shell->page_events("reminder")) {
    if (name == "show-reminder") shown.push_back(payload);
  }
  ASSERT_EQ(shown.size(), 2u);
  // Equality with the plain plan rules out the hint, which would carry the two extra keys. The
  // count of two above shows that "b" came only once.
  EXPECT_EQ(shown[1], b);
}

TEST(ReminderPopup, EarlyHintIsDeliveredWithoutAReRemindDeadline) {
  ReminderFixture fixture;
  Json hint = fixture.plan("b", 10 * kMinute);
  fixture.add_plans({hint});
  hint["_earlyHint"] = true;
  hint["_earlyOffsetMs"] = 600000;
  enqueue_reminder(*fixture.shell, hint);
  fixture.settle();
  fixture.make_popup_ready();
  ASSERT_EQ(fixture.shown_ids(), std::vector<std::string>{"b"});
  // A hint is no reminder that has fallen due, so its delivery must not start the repeat timer.
  EXPECT_FALSE(fixture.reminders().remind_deadline.get().has_value());
  EXPECT_EQ(fixture.reminders().remind_count.get(), 0u);
}

TEST(ReminderPopup, DeliveryArmsTheReRemindDeadlineOnTheWallClock) {
  struct Row {
    Json minutes;
    std::optional<std::string> variable;
    // nullopt means that no deadline may be set at all.
    std::optional<std::int64_t> interval;
  };
  // 30 minutes are 30 * 60000 = 1800000 ms. The variable is in milliseconds and replaces that
  // value, but cannot switch repeats on when the setting is 0. Minutes given as text are accepted:
  // "2" gives 120000.
  const Row rows[] = {
      {30, std::nullopt, 1800000},
      {30, " +5000 ", 5000},
      {0, "5000", std::nullopt},
      {"2", std::nullopt, 120000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(dump_compact(row.minutes) + " / " + row.variable.value_or("unset"));
    testing::ScopedEnv variable("TARN_REREMIND_MS", row.variable);
    ReminderFixture fixture;
    {
      std::lock_guard lock(fixture.store->mutex);
      fixture.store->store.settings["reRemindMinutes"] = row.minutes;
    }
    // Starts from a count other than zero, so the later 0 shows that delivery resets it.
    fixture.reminders().remind_count.set(2);
    fixture.add_plans({fixture.plan("a", -kMinute)});
    fixture.reschedule();
    fixture.make_popup_ready();
    const std::optional<std::int64_t> deadline = fixture.reminders().remind_deadline.get();
    if (row.interval) {
      ASSERT_TRUE(deadline.has_value());
      // The deadline is an absolute wall-clock time, not a remaining duration.
      EXPECT_EQ(*deadline, fixture.clock.wall().milliseconds() + *row.interval);
    } else {
      EXPECT_FALSE(deadline.has_value());
    }
    EXPECT_EQ(fixture.reminders().remind_count.get(), 0u);
    // Closing clears the deadline and the count.
    fixture.close_popup();
    EXPECT_FALSE(fixture.reminders().remind_deadline.get().has_value());
  }
}

// An override is a positive decimal number that fits into 64 unsigned bits. Surrounding white
// space is trimmed, including the ideographic space U+3000, and one leading plus is allowed.
// 18446744073709551615 is the largest value; one more is rejected, not wrapped. Zero is refused in
// each spelling, so the variable cannot turn repeats off.
TEST(ReminderPopup, ReRemindOverrideParsing) {
  struct Row {
    const char* text;
    std::optional<std::uint64_t> value;
  };
  const Row rows[] = {
      {"5000", 5000},
      {" +5000 ", 5000},
      {"\t42\n", 42},
      {"\u30007\u3000", 7},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"0", std::nullopt},
      {"+0", std::nullopt},
      {"00", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-5", std::nullopt},
      {"++5", std::nullopt},
      {"5 000", std::nullopt},
      {"5s", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(parse_re_remind_override(row.text), row.value) << '"' << row.text << '"';
  }
}

// An interval of 0 means no repeats. An unusable override such as "0" or "letters" falls back to
// the setting, while a setting of 0 or less, or a fraction such as 1.5, gives 0. " 12 " is read as
// 12 * 60000 = 720000. The largest signed 64-bit minute count would overflow when multiplied, so
// the result stops at the unsigned maximum.
TEST(ReminderPopup, ReRemindIntervalFromSettingsAndVariable) {
  struct Row {
    Json minutes;
    std::optional<std::string_view> variable;
    std::uint64_t interval;
  };
  const Row rows[] = {
      {30, std::nullopt, 1800000},
      {30, " +5000 ", 5000},
      {30, "0", 1800000},
      {30, "letters", 1800000},
      {0, "5000", 0},
      {-3, "5000", 0},
      {1.5, std::nullopt, 0},
      {" 12 ", std::nullopt, 720000},
      {Json::parse("9223372036854775807"), std::nullopt, 18446744073709551615ull},
  };
  for (const Row& row : rows) {
    Json settings = default_settings();
    settings["reRemindMinutes"] = row.minutes;
    EXPECT_EQ(re_remind_interval_for(settings, row.variable), row.interval)
        << dump_compact(row.minutes) << " / " << row.variable.value_or("unset");
  }
  // Settings without the key count as off, and the variable alone does not change that.
  EXPECT_EQ(re_remind_interval_for(Json::object(), "5000"), 0u);
}

TEST(ReminderAlerts, PayloadsOfAPlanThatJustFellDue) {
  testing::ScopedEnv zone("TZ", "CST-8");
  ReminderFixture fixture;
  Json full = fixture.plan("a", -4 * kMinute);  // 11:56Z is 19:56 at UTC+8
  // Has no id, title, importance or tags, so the second alert of each kind shows what is sent in
  // their place.
  Json bare = {{"status", "pending"}, {"remindAt", format_ms_iso(fixture.now() - kMinute)}};
  fixture.add_plans({full, bare});
  fixture.reschedule();

  // Alerts run for 24 hours from the moment of firing, not from the plan's own time; both plans
  // share this value though their times differ.
  const std::int64_t until = fixture.now() + 86400000;
  const auto bar = fixture.sent("minibar-alert");
  // Each due plan gets its alert at once, although the popup shows them one after the other.
  ASSERT_EQ(bar.size(), 2u);
  EXPECT_EQ(bar[0].target, std::optional<std::string>("minibar"));
  EXPECT_EQ(bar[0].payload, (Json{{"time", "06-15 19:56"}, {"title", "计划 a"}, {"importance", 4}, {"id", "a"},
                                  {"until", until}, {"flash", true}, {"tags", Json::array({"工作"})}}));
  EXPECT_EQ(bar[1].payload, (Json{{"time", "06-15 19:59"}, {"title", nullptr}, {"importance", 3}, {"id", nullptr},
                                  {"until", until}, {"flash", true}, {"tags", Json::array()}}));
  const auto main = fixture.sent("main-alert");
  ASSERT_EQ(main.size(), 2u);
  // The bar's alert is addressed to its window, while this one is emitted without a target.
  EXPECT_FALSE(main[0].target.has_value());
  EXPECT_EQ(main[0].payload, (Json{{"title", "计划 a"}, {"id", "a"}, {"until", until}}));
  EXPECT_EQ(main[1].payload, (Json{{"title", nullptr}, {"id", nullptr}, {"until", until}}));
}

}  // namespace
}  // namespace vaskel
