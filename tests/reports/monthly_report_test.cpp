/*
 * Checks the monthly report, a JSON record that build_monthly_report derives from a store, a year
 * and a month. A plan enters it by two separate routes: its completion time feeds the completed
 * list and the totals by day, tag and importance, and its reminder feeds the due and pending
 * figures. Both routes use local days, so the tests set a time zone first, and they install a fake
 * clock where the current time affects what they compare. The tests go from month bounds through
 * single plans, rows, tags, rates and ordering to refused input and one complete record.
 */
#include "reports/monthly_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/scoped_time_zone.h"
#include "reports/report_test_support.h"

namespace vaskel {
namespace {

using testing::iso;
using testing::kMonthStartGapZone;
using testing::ms;
using testing::ScopedTimeZone;
using testing::store_with;

// Sets the id last, so it replaces any "id" already among the fields.
Json plan(std::string id, Json fields = Json::object()) {
  fields["id"] = std::move(id);
  return fields;
}

// Keeps the row order, so that comparing ids checks both membership and sorting.
std::vector<std::string> ids_of(const Json& rows) {
  std::vector<std::string> ids;
  for (const Json& row : rows) ids.push_back(row.at("id").get<std::string>());
  return ids;
}

// The month is [start, end) in local time: the first and the last millisecond count, the ones
// just outside do not, both for completions and for reminders.
TEST(MonthlyReportTest, MonthBoundsFollowLocalMidnights) {
  struct Case {
    const char* zone;
    std::int32_t year;
    std::uint32_t month;
    const char* start;
    const char* end;
    int days;
  };
  // The bounds are local midnights written in UTC: 1 March in Shanghai begins at 16:00Z on 28
  // February. The December case has its end in the following year.
  const Case cases[] = {
      {"Asia/Shanghai", 2025, 3, "2025-02-28T16:00:00.000Z", "2025-03-31T16:00:00.000Z", 31},
      {"Asia/Shanghai", 2024, 12, "2024-11-30T16:00:00.000Z", "2024-12-31T16:00:00.000Z", 31},
      {"UTC", 2024, 2, "2024-02-01T00:00:00.000Z", "2024-03-01T00:00:00.000Z", 29},
      {"UTC", 2023, 2, "2023-02-01T00:00:00.000Z", "2023-03-01T00:00:00.000Z", 28},
      // A month holding a clock change has bounds at two offsets.
      {"America/New_York", 2024, 3, "2024-03-01T05:00:00.000Z", "2024-04-01T04:00:00.000Z", 31},
      {"America/New_York", 2024, 11, "2024-11-01T04:00:00.000Z", "2024-12-01T05:00:00.000Z", 30},
      // 1 March's midnight is skipped: March starts, and February ends, at the change itself.
      {kMonthStartGapZone, 2025, 3, "2025-03-01T05:00:00.000Z", "2025-04-01T04:00:00.000Z", 31},
      {kMonthStartGapZone, 2025, 2, "2025-02-01T05:00:00.000Z", "2025-03-01T05:00:00.000Z", 28},
      // 1 November's midnight is shown twice: the earlier one bounds the months.
      {kMonthStartGapZone, 2025, 11, "2025-11-01T04:00:00.000Z", "2025-12-01T05:00:00.000Z", 30},
      {kMonthStartGapZone, 2025, 10, "2025-10-01T04:00:00.000Z", "2025-11-01T04:00:00.000Z", 31},
  };
  // Years later than any month tested, which shows that membership depends on the month asked for
  // and not on the current time.
  FakeClock now(ms("2030-01-01T00:00:00.000Z"));
  ScopedClock installed(now);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.zone << " " << c.year << "-" << c.month);
    ScopedTimeZone zone(c.zone);
    const std::int64_t start = ms(c.start);
    const std::int64_t end = ms(c.end);
    // Completion and reminder share one instant, and the status stays pending, so a single plan
    // tests the bounds of both lists at once.
    auto at = [](std::string id, std::int64_t instant) {
      return plan(std::move(id), {{"completedAt", iso(instant)}, {"remindAt", iso(instant)}, {"status", "pending"}});
    };
    // One millisecond separates "before" from "first" and "last" from "after"; a bound that is
    // wrong by even that much changes the lists.
    const Store store = store_with({at("before", start - 1), at("first", start), at("last", end - 1), at("after", end)});

    const Json report = build_monthly_report(store, c.year, c.month);

    // Stops here on a refusal, as such an answer holds only "ok" and "error" and the lookups below
    // would throw.
    ASSERT_EQ(report.at("ok"), true) << report.dump();
    EXPECT_EQ(report.at("daysInMonth"), c.days);
    // Completions run from newest to oldest and pending rows from earliest to latest, hence the
    // opposite orders of the same two plans.
    EXPECT_EQ(ids_of(report.at("completed")), (std::vector<std::string>{"last", "first"}));
    EXPECT_EQ(ids_of(report.at("pending")), (std::vector<std::string>{"first", "last"}));
    EXPECT_EQ(report.at("dueTotal"), 2);
    const Json& by_day = report.at("byDay");
    // Must hold before front() and back() are used.
    ASSERT_EQ(by_day.size(), static_cast<std::size_t>(c.days));
    EXPECT_EQ(by_day.front().at("count"), 1);
    EXPECT_EQ(by_day.back().at("count"), 1);
    // "cum" is a running total, so the last day shows both completions.
    EXPECT_EQ(by_day.back().at("cum"), 2);
  }
}

// One plan at a time, March 2025, computed at 2025-03-15T04:00Z.
TEST(MonthlyReportTest, EachPlanLandsInTheRightCounters) {
  // The first four describe completions in the month, where completed_total is the sum of on_time,
  // overdue_done and no_due. The last three describe reminders in the month and narrow step by
  // step: due, of those still open, and of those already past.
  struct Expected {
    int completed_total, on_time, overdue_done, no_due, due_total, pending_due, overdue_open;
  };
  struct Case {
    const char* name;
    const char* zone;
    Json plan;
    Expected counts;
    std::vector<bool> completed_overdue;  // the `overdue` of each completed row
    std::vector<bool> pending_overdue;    // and of each pending row
  };
  // Lateness compares local days, not instants. 16:05Z on 10 March is 00:05 on 11 March in
  // Shanghai and so late, while in UTC both times fall on 10 March. A plan can count on both
  // routes: the weekly one is completed on 5 March, ahead of its reminder on 20 March, and is on
  // time, pending and not overdue.
  const Case cases[] = {
      {"reminded 09:00, completed 23:50 the same local day: on time", "Asia/Shanghai",
       {{"remindAt", "2025-03-10T01:00:00.000Z"}, {"completedAt", "2025-03-10T15:50:00.000Z"}, {"status", "done"}},
       {1, 1, 0, 0, 1, 0, 0}, {false}, {}},
      {"completed 00:05 the next local day: late", "Asia/Shanghai",
       {{"remindAt", "2025-03-10T01:00:00.000Z"}, {"completedAt", "2025-03-10T16:05:00.000Z"}, {"status", "done"}},
       {1, 0, 1, 0, 1, 0, 0}, {true}, {}},
      {"the same instants are one day in UTC: on time", "UTC",
       {{"remindAt", "2025-03-10T01:00:00.000Z"}, {"completedAt", "2025-03-10T16:05:00.000Z"}, {"status", "done"}},
       {1, 1, 0, 0, 1, 0, 0}, {false}, {}},
      {"completed without a reminder", "Asia/Shanghai",
       {{"completedAt", "2025-03-10T01:00:00.000Z"}, {"status", "done"}}, {1, 0, 0, 1, 0, 0, 0}, {false}, {}},
      {"a reminder text that does not parse counts as none", "Asia/Shanghai",
       {{"remindAt", "明天上午"}, {"completedAt", "2025-03-10T01:00:00.000Z"}, {"status", "done"}},
       {1, 0, 0, 1, 0, 0, 0}, {false}, {}},
      {"a reminder that is not a text counts as none", "Asia/Shanghai",
       {{"remindAt", 1741568400000}, {"completedAt", "2025-03-10T01:00:00.000Z"}, {"status", "done"}},
       {1, 0, 0, 1, 0, 0, 0}, {false}, {}},
      {"done, due in the month, completed in April: due but not pending", "Asia/Shanghai",
       {{"remindAt", "2025-03-10T01:00:00.000Z"}, {"completedAt", "2025-04-02T01:00:00.000Z"}, {"status", "done"}},
       {0, 0, 0, 0, 1, 0, 0}, {}, {}},
      {"a repeating plan moved on to its next time is in both lists", "Asia/Shanghai",
       {{"remindAt", "2025-03-20T01:00:00.000Z"}, {"completedAt", "2025-03-05T01:00:00.000Z"},
        {"status", "pending"}, {"repeat", "weekly"}},
       {1, 1, 0, 0, 1, 1, 0}, {false}, {false}},
      {"completed in the month, reminded in February: late, not due", "Asia/Shanghai",
       {{"remindAt", "2025-02-20T01:00:00.000Z"}, {"completedAt", "2025-03-05T01:00:00.000Z"}, {"status", "done"}},
       {1, 0, 1, 0, 0, 0, 0}, {true}, {}},
      {"open and due before now: overdue", "Asia/Shanghai",
       {{"remindAt", "2025-03-01T01:00:00.000Z"}, {"status", "pending"}}, {0, 0, 0, 0, 1, 1, 1}, {}, {true}},
      {"an unreadable completion time counts as none", "Asia/Shanghai",
       {{"remindAt", "2025-03-20T01:00:00.000Z"}, {"completedAt", "昨天"}, {"status", "pending"}},
       {0, 0, 0, 0, 1, 1, 0}, {}, {false}},
      {"only the exact text done is done", "Asia/Shanghai",
       {{"remindAt", "2025-03-10T01:00:00.000Z"}, {"status", " done"}}, {0, 0, 0, 0, 1, 1, 1}, {}, {true}},
      {"the first instant of a month whose midnight is skipped", kMonthStartGapZone,
       {{"remindAt", "2025-03-01T05:00:00.000Z"}, {"completedAt", "2025-03-01T05:30:00.000Z"}, {"status", "done"}},
       {1, 1, 0, 0, 1, 0, 0}, {false}, {}},
  };
  // Noon on 15 March in Shanghai: open reminders of 1 and 10 March are past, the one of 20 March
  // is still ahead. This decides overdue_open and the flag on pending rows.
  FakeClock now(ms("2025-03-15T04:00:00.000Z"));
  ScopedClock installed(now);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTimeZone zone(c.zone);
    // With a single plan each figure is 0 or 1, so a wrong counter cannot be offset by another
    // plan.
    const Json report = build_monthly_report(store_with({plan("p", c.plan)}), 2025, 3);
    ASSERT_EQ(report.at("ok"), true);
    EXPECT_EQ(report.at("completedTotal"), c.counts.completed_total);
    EXPECT_EQ(report.at("onTime"), c.counts.on_time);
    EXPECT_EQ(report.at("overdueDone"), c.counts.overdue_done);
    EXPECT_EQ(report.at("noDue"), c.counts.no_due);
    EXPECT_EQ(report.at("dueTotal"), c.counts.due_total);
    EXPECT_EQ(report.at("pendingDue"), c.counts.pending_due);
    EXPECT_EQ(report.at("overdueOpen"), c.counts.overdue_open);
    // Comparing whole vectors checks the number of rows as well as their flags; an empty one
    // demands no row at all.
    std::vector<bool> completed_overdue, pending_overdue;
    for (const Json& row : report.at("completed")) completed_overdue.push_back(row.at("overdue").get<bool>());
    for (const Json& row : report.at("pending")) pending_overdue.push_back(row.at("overdue").get<bool>());
    EXPECT_EQ(completed_overdue, c.completed_overdue);
    EXPECT_EQ(pending_overdue, c.pending_overdue);
  }
}

// The first entry is a bare text that would parse as a time in March. It must still not count,
// because only an object can hold a completion or a reminder.
TEST(MonthlyReportTest, EntriesThatAreNotObjectsTakePartInNothing) {
  ScopedTimeZone zone("UTC");
  const Json report = build_monthly_report(store_with({"2025-03-05T01:00:00.000Z", 7, nullptr, Json::array()}), 2025, 3);
  EXPECT_EQ(report.at("completedTotal"), 0);
  EXPECT_EQ(report.at("dueTotal"), 0);
}

// Rows carry the stored values as they are; the figures use the tolerant readings.
TEST(MonthlyReportTest, RowsPassStoredValuesThrough) {
  ScopedTimeZone zone("UTC");
  FakeClock now(ms("2025-03-15T00:00:00.000Z"));
  ScopedClock installed(now);
  // The first plan mixes usable and odd values. Its number id becomes "", the tags that are not
  // texts are dropped while " 会议 " keeps its blanks, and "extra" does not reach the row. The
  // reminder is passed on with its blanks, yet is still read as 20 March, which puts the plan in
  // the pending list. Importance is the exception to passing through: 9 is answered as 5.
  const Store store = store_with({
      {{"id", 5}, {"tags", {" 会议 ", 3, "项目", nullptr}}, {"remindAt", " 2025-03-20T01:00:00.000Z "},
       {"completedAt", "2025-03-05T01:00:00.000Z"}, {"status", "pending"}, {"importance", 9}, {"extra", 1}},
      {{"id", "b"}, {"title", "周报"}, {"summary", "已交"}, {"completedAt", "2025-03-06T01:00:00.000Z"}},
  });
  const Json report = build_monthly_report(store, 2025, 3);
  EXPECT_EQ(report.at("completed").dump(),
            R"([{"completedAt":"2025-03-06T01:00:00.000Z","id":"b","importance":3,"overdue":false,)"
            R"("remindAt":null,"summary":"已交","tags":[],"title":"周报"},)"
            R"({"completedAt":"2025-03-05T01:00:00.000Z","id":"","importance":5,"overdue":false,)"
            R"("remindAt":" 2025-03-20T01:00:00.000Z ","summary":null,"tags":[" 会议 ","项目"],"title":""}])");
  // Plan "b" has no reminder and is absent here. Pending rows have no "completedAt" key, even when
  // the plan has a completion time.
  EXPECT_EQ(report.at("pending").dump(),
            R"([{"id":"","importance":5,"overdue":false,"remindAt":" 2025-03-20T01:00:00.000Z ",)"
            R"("summary":null,"tags":[" 会议 ","项目"],"title":""}])");
}

// Whole numbers are clamped to the range, and anything else reads as 3, including 4.5, the text
// "4", true and null.
TEST(MonthlyReportTest, ImportanceIsAnIntegerClampedToTwoToFive) {
  struct Case {
    Json stored;
    int read;
  };
  // The two extreme values guard the clamp against narrowing. The largest unsigned value turned
  // into a signed one would be -1 and read as 2 instead of 5.
  const Case cases[] = {
      {4, 4}, {2, 2}, {5, 5}, {9, 5}, {-3, 2}, {0, 2}, {std::numeric_limits<std::uint64_t>::max(), 5},
      {std::numeric_limits<std::int64_t>::min(), 2}, {3.0, 3}, {4.5, 3}, {"4", 3}, {true, 3}, {nullptr, 3},
  };
  ScopedTimeZone zone("UTC");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.dump());
    const Json report = build_monthly_report(
        store_with({plan("p", {{"importance", c.stored}, {"completedAt", "2025-03-05T01:00:00.000Z"}})}), 2025, 3);
    EXPECT_EQ(report.at("completed").at(0).at("importance"), c.read);
    // The plan must be counted under the value that was read, not the stored one: a 9 appears in
    // the row for 5, and the other rows stay at 0.
    for (const Json& row : report.at("byImportance")) {
      EXPECT_EQ(row.at("count"), row.at("importance") == c.read ? 1 : 0) << row.dump();
    }
  }
  // A plan with no importance key at all reads as 3, too.
  const Json report = build_monthly_report(store_with({plan("p", {{"completedAt", "2025-03-05T01:00:00.000Z"}})}), 2025, 3);
  EXPECT_EQ(report.at("completed").at(0).at("importance"), 3);
}

TEST(MonthlyReportTest, TagsAreCountedPerPlanAndNoReportTagsLeaveTheirPlansOut) {
  ScopedTimeZone zone("UTC");
  // Only a noReport that is the boolean true excludes; the text "yes" on 杂项 does not. 休假 and 杂项
  // have no colour of their own.
  const Json tags = {{{"name", "会议"}, {"color", "#06B6D4"}},
                     {{"name", "项目"}, {"color", "#F97316"}},
                     {{"name", "私事"}, {"color", "#111111"}, {"noReport", true}},
                     {{"name", "休假"}, {"noReport", true}},
                     {{"name", "杂项"}, {"noReport", "yes"}}};
  // Builds a plan completed on 5 March. A reminder is added only on request, so the other plans
  // cannot raise dueTotal.
  auto done_with = [](std::string id, Json plan_tags, const char* remind = nullptr) {
    Json fields = {{"tags", std::move(plan_tags)}, {"completedAt", "2025-03-05T01:00:00.000Z"}};
    if (remind) fields["remindAt"] = remind;
    return plan(std::move(id), std::move(fields));
  };
  // Eight plans, of which the two tagged 私事 and 休假 drop out, leaving six. A plan counts once under
  // each of its distinct trimmed tags, so "two tags" adds to both 会议 and 项目, and the counts by tag
  // add up to 7, more than the number of plans.
  const Store store = store_with(
      {
          done_with("two tags", {"会议", "项目"}),
          done_with("trimmed", {" 会议 ", "   ", ""}),
          done_with("repeated tag counts once", {"项目", "项目 "}),
          done_with("unknown tag", {"出差"}),
          done_with("b before a by bytes", {"Zeta"}),
          done_with("excluded, trimmed", {"会议", " 私事 "}, "2025-03-06T01:00:00.000Z"),
          done_with("excluded too", {"休假"}),
          done_with("杂项 is not excluded", {"杂项"}),
      },
      tags);
  const Json report = build_monthly_report(store, 2025, 3);
  EXPECT_EQ(report.at("completedTotal"), 6);
  // The one plan with a reminder is excluded, so a 1 here would mean that exclusion reached the
  // completions but not the due figures.
  EXPECT_EQ(report.at("dueTotal"), 0);
  // Sorted by count, highest first, then by the bytes of the name: Zeta before 出差 before 杂项. Tags
  // missing from the settings, or listed there without a colour, share the grey #64748B.
  EXPECT_EQ(report.at("byTag").dump(),
            R"([{"color":"#06B6D4","count":2,"name":"会议"},{"color":"#F97316","count":2,"name":"项目"},)"
            R"({"color":"#64748B","count":1,"name":"Zeta"},{"color":"#64748B","count":1,"name":"出差"},)"
            R"({"color":"#64748B","count":1,"name":"杂项"}])");
  // Ordered by bytes and not by the settings, where 私事 comes before 休假.
  EXPECT_EQ(report.at("excludedTags").dump(), R"(["休假","私事"])");
}

// The rate is the late share of the completions in percent, with one decimal. 1 of 16 is 6.25 and
// gives 6.3, where rounding halves to even would give 6.2; 1 of 80 is 1.25 and gives 1.3. With no
// completions the rate is 0.0 and no division by zero may show through.
TEST(MonthlyReportTest, OverdueRateRoundsHalvesAwayFromZero) {
  struct Case {
    int late;
    int total;
    double rate;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, 0.0, "0.0"},    {1, 3, 33.3, "33.3"}, {2, 3, 66.7, "66.7"}, {1, 16, 6.3, "6.3"},
      {1, 80, 1.3, "1.3"},   {1, 8, 12.5, "12.5"}, {3, 3, 100.0, "100.0"}, {0, 4, 0.0, "0.0"},
  };
  ScopedTimeZone zone("UTC");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.late << " of " << c.total);
    std::vector<Json> plans;
    for (int index = 0; index < c.total; ++index) {
      // The first c.late plans are reminded the day before their completion and count as late; the
      // others are reminded and completed at the same instant and are on time.
      plans.push_back(plan(std::to_string(index), {{"remindAt", index < c.late ? "2025-03-04T01:00:00.000Z"
                                                                               : "2025-03-05T01:00:00.000Z"},
                                                   {"completedAt", "2025-03-05T01:00:00.000Z"}}));
    }
    const Json report = build_monthly_report(store_with(std::move(plans)), 2025, 3);
    EXPECT_EQ(report.at("overdueDone"), c.late);
    EXPECT_EQ(report.at("overdueRate").get<double>(), c.rate);
    // The text check tells 0.0 and 100.0 from the integers 0 and 100, which compare equal as
    // numbers.
    EXPECT_EQ(report.at("overdueRate").dump(), c.text);
  }
}

TEST(MonthlyReportTest, RowsAreOrderedByTheirOwnTimeWithStoreOrderForTies) {
  ScopedTimeZone zone("UTC");
  FakeClock now(ms("2025-03-01T00:00:00.000Z"));
  ScopedClock installed(now);
  // Pending with a completion time, so each plan appears in both lists and one store shows both
  // orders.
  auto row = [](std::string id, const char* completed, const char* remind) {
    return plan(std::move(id), {{"completedAt", completed}, {"remindAt", remind}, {"status", "pending"}});
  };
  // By completion, b (9 March) leads, and a, c and d tie on 2 March at 00:00Z and keep store
  // order. By reminder, d (5 March) leads, b and c tie on 10 March, and a (20 March) ends the
  // list. Plan d also shows that instants are compared, not texts: its 08:00+08:00 would otherwise
  // sort apart from the tie.
  const Store store = store_with({
      row("a", "2025-03-02T00:00:00.000Z", "2025-03-20T00:00:00.000Z"),
      row("b", "2025-03-09T00:00:00.000Z", "2025-03-10T00:00:00.000Z"),
      row("c", "2025-03-02T00:00:00.000Z", "2025-03-10T00:00:00.000Z"),
      // The same instant written another way.
      row("d", "2025-03-02T08:00:00+08:00", "2025-03-05T00:00:00.000Z"),
  });
  const Json report = build_monthly_report(store, 2025, 3);
  EXPECT_EQ(ids_of(report.at("completed")), (std::vector<std::string>{"b", "a", "c", "d"}));
  EXPECT_EQ(ids_of(report.at("pending")), (std::vector<std::string>{"d", "b", "c", "a"}));
}

TEST(MonthlyReportTest, CompletionsAreCountedOnTheirLocalDay) {
  ScopedTimeZone zone("Asia/Shanghai");
  auto done_at = [](std::string id, const char* completed) { return plan(std::move(id), {{"completedAt", completed}}); };
  // 16:30Z on 28 February is already 00:30 on 1 March in Shanghai. The third plan begins April one
  // millisecond after the second closes March, so it must not count.
  const Store store = store_with({
      done_at("March 1 local", "2025-02-28T16:30:00.000Z"),
      done_at("March 31 local", "2025-03-31T15:59:59.999Z"),
      done_at("April 1 local", "2025-03-31T16:00:00.000Z"),
      done_at("March 10", "2025-03-10T02:00:00.000Z"),
      done_at("March 10 too", "2025-03-10T15:00:00.000Z"),
  });
  const Json report = build_monthly_report(store, 2025, 3);
  const Json& by_day = report.at("byDay");
  // The indexes used below reach 30, so the length is settled first.
  ASSERT_EQ(by_day.size(), 31u);
  std::vector<int> counts, cums;
  for (const Json& day : by_day) {
    counts.push_back(day.at("count").get<int>());
    cums.push_back(day.at("cum").get<int>());
  }
  // Index is day minus one: 0 for 1 March, 9 for the two completions of 10 March, 30 for 31 March.
  std::vector<int> expected_counts(31, 0);
  expected_counts[0] = 1;
  expected_counts[9] = 2;
  expected_counts[30] = 1;
  EXPECT_EQ(counts, expected_counts);
  // The running total is 1 up to 9 March, jumps to 3 on the 10th and ends at 4, which must equal
  // the month's total.
  EXPECT_EQ(cums[8], 1);
  EXPECT_EQ(cums[9], 3);
  EXPECT_EQ(cums[30], report.at("completedTotal").get<int>());
  EXPECT_EQ(by_day.at(30).at("day"), 31);
}

// The completion falls on the 29th itself, 11:00 local time, so an array one entry short would
// lose it.
TEST(MonthlyReportTest, LeapFebruaryHasTwentyNineDays) {
  ScopedTimeZone zone("Asia/Shanghai");
  const Json report =
      build_monthly_report(store_with({plan("p", {{"completedAt", "2024-02-29T03:00:00.000Z"}})}), 2024, 2);
  EXPECT_EQ(report.at("daysInMonth"), 29);
  ASSERT_EQ(report.at("byDay").size(), 29u);
  EXPECT_EQ(report.at("byDay").back().dump(), R"({"count":1,"cum":1,"day":29})");
}

// The store has an open plan and a known tag, but nothing completed. "byTag" lists only tags that
// completions carry and is empty, while the rows by importance and by day are still there with a
// count of 0.
TEST(MonthlyReportTest, NoCompletionsGiveZeroFigures) {
  ScopedTimeZone zone("UTC");
  const Json report = build_monthly_report(
      store_with({plan("open", {{"remindAt", "2025-03-05T00:00:00.000Z"}})}, {{{"name", "会议"}}}), 2025, 3);
  EXPECT_EQ(report.at("overdueRate").dump(), "0.0");
  EXPECT_EQ(report.at("byTag"), Json::array());
  EXPECT_EQ(report.at("excludedTags"), Json::array());
  for (const Json& row : report.at("byImportance")) EXPECT_EQ(row.at("count"), 0);
  for (const Json& day : report.at("byDay")) EXPECT_EQ(day.at("count"), 0);
  EXPECT_EQ(report.at("pendingDue"), 1);
}

// Refusals come back as a record with "ok" false and a message, not as an exception. The month is
// held to 1 to 12, and years far outside the usual range are refused even where they fit the
// integer type.
TEST(MonthlyReportTest, RefusesMonthsAndYearsOutsideTheCalendar) {
  struct Case {
    std::int32_t year;
    std::uint32_t month;
    const char* error;  // nullptr: accepted
    const char* label;
  };
  // The largest year with month 12 is the hard case, since the month ends in a January whose year
  // no longer fits in 32 bits. Accepted years are padded to four characters, the minus sign
  // included: 5 gives 0005 and -1 gives -001, while 123456 is written in full.
  const Case cases[] = {
      {2025, 0, "月份无效（1-12）", nullptr},
      {2025, 13, "月份无效（1-12）", nullptr},
      {2025, std::numeric_limits<std::uint32_t>::max(), "月份无效（1-12）", nullptr},
      {std::numeric_limits<std::int32_t>::max(), 12, "年月无效", nullptr},
      {std::numeric_limits<std::int32_t>::max(), 1, "年月无效", nullptr},
      {std::numeric_limits<std::int32_t>::min(), 1, "年月无效", nullptr},
      {300'000'000, 6, "年月无效", nullptr},
      {-300'000'000, 6, "年月无效", nullptr},
      {2025, 1, nullptr, "2025-01"},
      {2025, 12, nullptr, "2025-12"},
      {5, 3, nullptr, "0005-03"},
      {123456, 7, nullptr, "123456-07"},
      {-1, 1, nullptr, "-001-01"},
  };
  ScopedTimeZone zone("Asia/Shanghai");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.year << "-" << c.month);
    const Json report = build_monthly_report(store_with({}), c.year, c.month);
    if (c.error) {
      // Compares the whole object, so a refusal may not carry any figures along.
      EXPECT_EQ(report, (Json{{"ok", false}, {"error", c.error}}));
    } else {
      EXPECT_EQ(report.at("ok"), true);
      EXPECT_EQ(report.at("monthLabel"), c.label);
      EXPECT_EQ(report.at("year"), c.year);
      EXPECT_EQ(report.at("month"), c.month);
    }
  }
}

// The whole record of a small month, as the command answers it.
TEST(MonthlyReportTest, WholeRecord) {
  ScopedTimeZone zone("Asia/Shanghai");
  FakeClock now(ms("2025-02-10T04:05:06.789Z"));
  ScopedClock installed(now);
  // "late" is due on 3 February and completed on the 4th, which makes the only completion overdue
  // and the rate 100.0. "open" is due on 20 February, ten days after the clock, so it is pending
  // but not overdue. Both reminders lie in the month, hence a dueTotal of 2 beside a pendingDue of
  // 1.
  const Store store = store_with(
      {
          plan("late", {{"title", "月报"}, {"tags", {"汇报"}}, {"importance", 4}, {"status", "done"},
                        {"remindAt", "2025-02-03T01:00:00.000Z"}, {"completedAt", "2025-02-04T02:00:00.000Z"}}),
          plan("open", {{"title", "验收"}, {"importance", 5}, {"remindAt", "2025-02-20T01:00:00.000Z"}}),
      },
      {{{"name", "汇报"}, {"color", "#EC4899"}}});
  const Json report = build_monthly_report(store, 2025, 2);
  Json by_day = report.at("byDay");
  EXPECT_EQ(by_day.size(), 28u);
  // Index 3 is 4 February, when the late plan was completed at 10:00 local time.
  EXPECT_EQ(by_day.at(3).dump(), R"({"count":1,"cum":1,"day":4})");
  Json rest = report;
  // The 28 day entries are checked above, so they are taken out to keep the expected text short.
  rest.erase("byDay");
  // "generatedAt" is the fake clock's instant in UTC with milliseconds, even though the zone is
  // Shanghai. The texts pin the key names and the fixed label and colour of each importance, so a
  // change to any of these has to be made here too.
  EXPECT_EQ(rest.dump(),
            R"({"byImportance":[{"color":"#94A3B8","count":0,"importance":2,"label":"一般"},)"
            R"({"color":"#5B6472","count":0,"importance":3,"label":"中等"},)"
            R"({"color":"#EA580C","count":1,"importance":4,"label":"重要"},)"
            R"({"color":"#DC2626","count":0,"importance":5,"label":"紧急"}],)"
            R"("byTag":[{"color":"#EC4899","count":1,"name":"汇报"}],)"
            R"("completed":[{"completedAt":"2025-02-04T02:00:00.000Z","id":"late","importance":4,"overdue":true,)"
            R"("remindAt":"2025-02-03T01:00:00.000Z","summary":null,"tags":["汇报"],"title":"月报"}],)"
            R"("completedTotal":1,"daysInMonth":28,"dueTotal":2,"excludedTags":[],)"
            R"("generatedAt":"2025-02-10T04:05:06.789Z","month":2,"monthLabel":"2025-02","noDue":0,"ok":true,)"
            R"("onTime":0,"overdueDone":1,"overdueOpen":0,"overdueRate":100.0,)"
            R"("pending":[{"id":"open","importance":5,"overdue":false,"remindAt":"2025-02-20T01:00:00.000Z",)"
            R"("summary":null,"tags":[],"title":"验收"}],"pendingDue":1,"year":2025})");
}

}  // namespace
}  // namespace vaskel
