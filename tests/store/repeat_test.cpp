// Completion and the repeat rules, with the clock and the local zone set by the test. Without
// a saver thread every save request writes the plan files at once, so the tests read them.
#include "store/repeat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/scoped_time_zone.h"
#include "store/data_folder.h"
#include "store/time_text.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

using testing::ScopedTimeZone;
using testing::TempDataHome;

// Milliseconds of a stored time text.
std::int64_t utc_ms(const char* text) {
  // A text that does not parse fails the test and names itself, and 0 stands in so that the caller
  // can go on. It has to be EXPECT, as gtest's ASSERT macros return nothing and so cannot be used
  // in a function that returns a value.
  const std::optional<std::int64_t> ms = parse_time_ms(text);
  EXPECT_TRUE(ms.has_value()) << text;
  return ms.value_or(0);
}

// Gives each test its own data folder, zone and clock. Inside vaskel, plain `testing` is the
// project's helper namespace, so GoogleTest's own needs the leading colons.
class RepeatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pause flag and the parse cache live outside the fixture, so what an earlier test in the
    // same process left there must go first.
    clear_write_paused_for_testing();
    clear_time_parse_cache_for_test();
  }

  void use_zone(const char* zone) {
    // The cache is cleared after the zone is set, because a text without a zone, such as
    // "2024-03-01 09:00", means another instant in each zone. A result kept from the former zone
    // would be wrong here.
    zone_.set(zone);
    clear_time_parse_cache_for_test();
  }

  // A store holding `plan` (given the id "p") and nothing else.
  Store store_with(Json plan) {
    // Replaces an id the caller may have given. The index is rebuilt after the push, since the
    // functions under test find the plan by its id. The dirty flags are left alone, so a flag
    // found set later comes from the call under test.
    plan["id"] = "p";
    Store store;
    store.plans.push_back(std::move(plan));
    reindex_plans(store);
    return store;
  }

  // Refers into the store's vector, so it holds only while that store lives and its list is not
  // reallocated.
  const Json& plan_of(const Store& store) { return store.plans.front(); }

  // Empty when the file does not exist, which is how a test tells "never written" from "written
  // without this plan".
  std::optional<std::string> file(const char* name) { return testing::read_file(home_ / name); }

  TempDataHome home_;
  // The zone for tests that do not call use_zone.
  ScopedTimeZone zone_{"Asia/Shanghai"};
  // Must stay declared before scoped_clock_, which refers to it: members are built in this order
  // and destroyed in the reverse one.
  FakeClock clock_{0};
  ScopedClock scoped_clock_{clock_};
};

// One call of advance_repeat on a daily, weekly or monthly plan. The anchor also serves as the
// first remindAt, so a reminder that did not move shows up, except in the row whose anchor is
// still ahead.
struct AdvanceCase {
  const char* name;
  const char* zone;
  const char* repeat;
  const char* anchor;      // stored time text
  const char* now;         // stored time text
  const char* remind_at;   // expected stored time text
};

TEST_F(RepeatTest, AdvanceFindsTheFirstOccurrenceAfterNowInLocalTime) {
  // The occurrence must lie strictly after now, and it is the local wall clock that repeats, not a
  // fixed number of hours. In the spring row 07:30Z is 02:30 in New York. That time does not exist
  // on 10 March, so the result is 11 March 02:30, by then 06:30Z. In the autumn row 01:30 comes
  // twice on 3 November, so that day is passed over too and 4 November 01:30, now 06:30Z, is
  // expected.
  const AdvanceCase cases[] = {
      // Shanghai (UTC+8, no daylight saving): 09:00 local is 01:00Z.
      {"daily, later the same day", "Asia/Shanghai", "daily", "2024-03-01T01:00:00.000Z",
       "2024-03-10T04:00:00.000Z", "2024-03-11T01:00:00.000Z"},
      {"daily, earlier the same day", "Asia/Shanghai", "daily", "2024-03-01T01:00:00.000Z",
       "2024-03-10T00:00:00.000Z", "2024-03-10T01:00:00.000Z"},
      {"daily, exactly at an occurrence", "Asia/Shanghai", "daily", "2024-03-01T01:00:00.000Z",
       "2024-03-10T01:00:00.000Z", "2024-03-11T01:00:00.000Z"},
      {"daily, years after the anchor", "Asia/Shanghai", "daily", "2020-01-01T01:00:00.000Z",
       "2024-03-10T04:00:00.000Z", "2024-03-11T01:00:00.000Z"},
      {"daily, anchor milliseconds kept", "Asia/Shanghai", "daily", "2024-03-01T01:00:00.250Z",
       "2024-03-10T04:00:00.000Z", "2024-03-11T01:00:00.250Z"},
      {"anchor in the future is the next occurrence", "Asia/Shanghai", "daily",
       "2024-04-01T01:00:00.000Z", "2024-03-10T04:00:00.000Z", "2024-04-01T01:00:00.000Z"},
      {"weekly keeps the weekday", "Asia/Shanghai", "weekly", "2024-03-04T00:30:00.000Z",
       "2024-03-13T04:00:00.000Z", "2024-03-18T00:30:00.000Z"},
      // Monthly on the 31st at 10:00 local (02:00Z) clamps to each month's end.
      {"monthly clamps to 29 February", "Asia/Shanghai", "monthly", "2024-01-31T02:00:00.000Z",
       "2024-02-10T04:00:00.000Z", "2024-02-29T02:00:00.000Z"},
      {"monthly returns to the 31st", "Asia/Shanghai", "monthly", "2024-01-31T02:00:00.000Z",
       "2024-03-05T04:00:00.000Z", "2024-03-31T02:00:00.000Z"},
      {"monthly clamps to 30 April", "Asia/Shanghai", "monthly", "2024-01-31T02:00:00.000Z",
       "2024-04-05T04:00:00.000Z", "2024-04-30T02:00:00.000Z"},
      {"monthly across the year end", "Asia/Shanghai", "monthly", "2023-12-31T02:00:00.000Z",
       "2024-02-01T04:00:00.000Z", "2024-02-29T02:00:00.000Z"},
      {"monthly after this month's day", "Asia/Shanghai", "monthly", "2024-01-15T02:00:00.000Z",
       "2024-03-20T04:00:00.000Z", "2024-04-15T02:00:00.000Z"},
      // The anchor's local date decides the day: 2024-01-31 00:30 local is 30 January in UTC.
      {"monthly by the local day of the month", "Asia/Shanghai", "monthly",
       "2024-01-30T16:30:00.000Z", "2024-02-10T04:00:00.000Z", "2024-02-28T16:30:00.000Z"},
      // New York: daylight saving starts 2024-03-10 02:00 and ends 2024-11-03 02:00.
      {"weekly keeps 08:30 across the spring change", "America/New_York", "weekly",
       "2024-03-04T13:30:00.000Z", "2024-03-06T12:00:00.000Z", "2024-03-11T12:30:00.000Z"},
      {"daily keeps 09:00 across the spring change", "America/New_York", "daily",
       "2024-03-09T14:00:00.000Z", "2024-03-10T16:00:00.000Z", "2024-03-11T13:00:00.000Z"},
      {"daily skips a time the spring change skips", "America/New_York", "daily",
       "2024-03-09T07:30:00.000Z", "2024-03-10T06:00:00.000Z", "2024-03-11T06:30:00.000Z"},
      {"daily skips a time the autumn change shows twice", "America/New_York", "daily",
       "2024-11-02T05:30:00.000Z", "2024-11-02T16:00:00.000Z", "2024-11-04T06:30:00.000Z"},
      {"daily keeps 09:00 across the autumn change", "America/New_York", "daily",
       "2024-11-02T13:00:00.000Z", "2024-11-03T13:00:00.000Z", "2024-11-03T14:00:00.000Z"},
      {"monthly keeps 09:00 across the spring change", "America/New_York", "monthly",
       "2024-02-15T14:00:00.000Z", "2024-03-01T17:00:00.000Z", "2024-03-15T13:00:00.000Z"},
  };
  for (const AdvanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the plan is built and advanced, as the zone decides which local time and day the
    // anchor stands for.
    use_zone(c.zone);
    clock_.set_wall_ms(utc_ms(c.now));
    // ackAt and snoozed start with values that differ from the expected null and 0, so the checks
    // below prove a reset and not just a default.
    Store store = store_with(Json{{"repeat", c.repeat}, {"repeatAnchor", c.anchor}, {"remindAt", c.anchor},
                                  {"status", "pending"}, {"repeatDone", 0}, {"ackAt", "2024-03-01T00:00:00.000Z"},
                                  {"snoozed", 2}, {"title", "t"}});
    const std::optional<Json> changed = advance_repeat(store, "p");
    ASSERT_TRUE(changed.has_value());
    // The returned plan must show the state after the change, the same as the one in the store.
    EXPECT_EQ(*changed, plan_of(store));
    EXPECT_EQ(plan_of(store).at("remindAt"), c.remind_at);
    EXPECT_EQ(plan_of(store).at("repeatDone"), 1);
    EXPECT_EQ(plan_of(store).at("status"), "pending");
    EXPECT_TRUE(plan_of(store).at("ackAt").is_null());
    EXPECT_EQ(plan_of(store).at("snoozed"), 0);
    EXPECT_EQ(plan_of(store).at("updatedAt"), c.now);
    // The anchor stays as it was, and that is why clamping does not stick: a series from 31
    // January gives 29 February and then 31 March, not 29 March.
    EXPECT_EQ(plan_of(store).at("repeatAnchor"), c.anchor);
  }
}

TEST_F(RepeatTest, AdvanceReadsALocalWallClockAnchor) {
  use_zone("America/New_York");
  // This is 12:00 in New York, past that day's 09:00, so the next occurrence is 11 March. The
  // anchor was written in winter time, but 09:00 on that day is summer time, hence 13:00Z and not
  // 14:00Z.
  clock_.set_wall_ms(utc_ms("2024-03-10T16:00:00.000Z"));
  Store store = store_with(Json{{"repeat", "daily"}, {"repeatAnchor", "2024-03-01 09:00"}});
  ASSERT_TRUE(advance_repeat(store, "p").has_value());
  EXPECT_EQ(plan_of(store).at("remindAt"), "2024-03-11T13:00:00.000Z");
}

TEST_F(RepeatTest, AdvanceWritesThePlanFile) {
  clock_.set_wall_ms(utc_ms("2024-03-10T04:00:00.000Z"));
  Store store = store_with(Json{{"repeat", "daily"}, {"repeatAnchor", "2024-03-01T01:00:00.000Z"}});
  ASSERT_TRUE(advance_repeat(store, "p").has_value());
  const std::optional<std::string> plans = file("plans.json");
  ASSERT_TRUE(plans.has_value());
  // The search text has no blank after the colon because the files are written as compact JSON.
  EXPECT_NE(plans->find("\"remindAt\":\"2024-03-11T01:00:00.000Z\""), std::string::npos) << *plans;
  EXPECT_FALSE(store.plans_dirty);
}

// The end fields are Json and not typed values, so that rows can hold a text, a fraction or a
// number where another kind is expected.
struct EndCase {
  const char* name;
  Json until;
  Json count;
  Json done;
  bool ends;
  Json done_after;  // repeatDone after the call
};

TEST_F(RepeatTest, SeriesEndsAfterTheEndDateOrCount) {
  // Next occurrence: 2024-03-11 09:00 local in Shanghai, which is still 10 March in UTC.
  const std::string now = "2024-03-10T04:00:00.000Z";
  // The count is compared with repeatDone before it is raised: with a count of 3, done 2 goes on
  // and becomes 3, while done 3 ends the series and stays 3. The end date is inclusive, so the
  // occurrence on 11 March survives an end date of 11 March but not one of 10 March. Values of the
  // wrong kind never end a series. At the largest integer repeatDone stays where it is instead of
  // wrapping.
  const EndCase cases[] = {
      {"no end", "", 0, 0, false, 1},
      {"on the end date itself", "2024-03-11", 0, 0, false, 1},
      {"after the local end date", "2024-03-10", 0, 0, true, 0},
      {"end date trimmed", " 2024-03-10 ", 0, 0, true, 0},
      {"unreadable end date is no end", "soon", 0, 0, false, 1},
      {"end date not a text is no end", 20240310, 0, 0, false, 1},
      {"count not reached", "", 3, 2, false, 3},
      {"count reached", "", 3, 3, true, 3},
      {"count passed", "", 3, 7, true, 7},
      {"count 0 never ends", "", 0, 500, false, 501},
      {"fractional count is no count", "", 2.0, 5, false, 6},
      {"negative count is no count", "", -1, 5, false, 6},
      {"negative done still counts up", "", 0, -5, false, -4},
      {"fractional done restarts at 1", "", 0, 2.5, false, 1},
      {"text done restarts at 1", "", 0, "7", false, 1},
      {"done against a count reads text as 0", "", 1, "7", false, 1},
      {"largest done does not overflow", "", 0, std::numeric_limits<std::int64_t>::max(), false,
       std::numeric_limits<std::int64_t>::max()},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    clock_.set_wall_ms(utc_ms(now.c_str()));
    const char* anchor = "2024-03-01T01:00:00.000Z";
    Store store = store_with(Json{{"repeat", "daily"}, {"repeatAnchor", anchor}, {"remindAt", anchor},
                                  {"repeatUntil", c.until}, {"repeatCount", c.count}, {"repeatDone", c.done},
                                  {"status", "pending"}, {"ackAt", "x"}, {"snoozed", 4}});
    // A value comes back for an ended series as well, so callers must read the status to learn
    // whether it goes on.
    ASSERT_TRUE(advance_repeat(store, "p").has_value());
    const Json& plan = plan_of(store);
    EXPECT_EQ(plan.at("repeatDone"), c.done_after);
    EXPECT_TRUE(plan.at("ackAt").is_null());
    EXPECT_EQ(plan.at("snoozed"), 0);
    EXPECT_EQ(plan.at("updatedAt"), now);
    if (c.ends) {
      EXPECT_EQ(plan.at("status"), "done");
      EXPECT_EQ(plan.at("completedAt"), now);
      EXPECT_EQ(plan.at("lastDoneAt"), now);
      // No further occurrence is scheduled; the reminder time keeps its last value.
      EXPECT_EQ(plan.at("remindAt"), anchor);
      // Flushed at once: the ended series now lives in the archive only.
      EXPECT_NE(file("plans-archive.json").value_or("").find("\"id\":\"p\""), std::string::npos);
      // The rows share one data folder, and earlier rows left this id in plans.json, so its
      // absence shows that the file was written anew.
      EXPECT_EQ(file("plans.json").value_or("").find("\"id\":\"p\""), std::string::npos);
    } else {
      EXPECT_EQ(plan.at("status"), "pending");
      EXPECT_EQ(plan.at("remindAt"), "2024-03-11T01:00:00.000Z");
      EXPECT_FALSE(plan.contains("completedAt"));
      // Moving on to the next occurrence does not itself record a completion; mark_plan_completed
      // sets these two fields.
      EXPECT_FALSE(plan.contains("lastDoneAt"));
    }
  }
}

TEST_F(RepeatTest, CountedSeriesRunsItsCountThenEnds) {
  clock_.set_wall_ms(utc_ms("2024-03-10T04:00:00.000Z"));
  Store store = store_with(Json{{"repeat", "weekly"}, {"repeatAnchor", "2024-03-04T00:30:00.000Z"},
                                {"repeatCount", 3}, {"repeatDone", 0}});
  // Three calls move the reminder and raise repeatDone from 0 to 3. The fourth finds 3 of 3 done
  // and ends the series, leaving the reminder on 25 March.
  const char* expected[] = {"2024-03-11T00:30:00.000Z", "2024-03-18T00:30:00.000Z", "2024-03-25T00:30:00.000Z"};
  for (const char* remind_at : expected) {
    ASSERT_TRUE(advance_repeat(store, "p").has_value());
    EXPECT_EQ(plan_of(store).at("remindAt"), remind_at);
    EXPECT_EQ(plan_of(store).at("status"), "pending");
    // The clock must pass the occurrence, or the next call would find the same one again. From 11
    // March 00:31Z the next is 18 March 00:30Z.
    clock_.set_wall_ms(utc_ms(remind_at) + 60000);  // the user completes it a minute late
  }
  EXPECT_EQ(plan_of(store).at("repeatDone"), 3);
  ASSERT_TRUE(advance_repeat(store, "p").has_value());
  EXPECT_EQ(plan_of(store).at("status"), "done");
  EXPECT_EQ(plan_of(store).at("repeatDone"), 3);
  EXPECT_EQ(plan_of(store).at("remindAt"), "2024-03-25T00:30:00.000Z");
}

TEST_F(RepeatTest, AdvanceChangesNothingWithoutARuleOrAnchor) {
  clock_.set_wall_ms(utc_ms("2024-03-10T04:00:00.000Z"));
  const char* anchor = "2024-03-01T01:00:00.000Z";
  // Rule names must match exactly, with no change of case and no trimming, and the anchor must be
  // a text that parses. Each row breaks just one of these conditions.
  const Json cases[] = {
      Json{{"repeat", "Daily"}, {"repeatAnchor", anchor}},
      Json{{"repeat", " daily"}, {"repeatAnchor", anchor}},
      Json{{"repeat", "none"}, {"repeatAnchor", anchor}},
      Json{{"repeat", "yearly"}, {"repeatAnchor", anchor}},
      Json{{"repeat", 1}, {"repeatAnchor", anchor}},
      Json{{"repeatAnchor", anchor}},
      Json{{"repeat", "daily"}},
      Json{{"repeat", "daily"}, {"repeatAnchor", "bad"}},
      Json{{"repeat", "daily"}, {"repeatAnchor", 1709254800000}},
      Json{{"repeat", "daily"}, {"repeatAnchor", nullptr}},
  };
  for (const Json& plan : cases) {
    SCOPED_TRACE(plan.dump());
    Store store = store_with(plan);
    // Copied after store_with, so that the added id is part of the comparison.
    const Json before = plan_of(store);
    EXPECT_FALSE(advance_repeat(store, "p").has_value());
    EXPECT_EQ(plan_of(store), before);
    EXPECT_FALSE(store.plans_dirty || store.archive_dirty);
  }
  Store store = store_with(Json{{"repeat", "daily"}, {"repeatAnchor", anchor}});
  EXPECT_FALSE(advance_repeat(store, "unknown").has_value());
  // The folder is shared by the whole test, so this also shows that none of the rejected plans
  // above caused a write.
  EXPECT_FALSE(file("plans.json").has_value());
}

TEST_F(RepeatTest, AdvancingADoneSeriesTakesItOutOfTheArchive) {
  clock_.set_wall_ms(utc_ms("2024-03-10T04:00:00.000Z"));
  Store store = store_with(Json{{"repeat", "daily"}, {"repeatAnchor", "2024-03-01T01:00:00.000Z"},
                                {"status", "done"}});
  // Puts the plan where an earlier save of a done plan would have left it. The store itself does
  // not read this file here.
  testing::write_file(home_ / "plans-archive.json", "{\"plans\":[{\"id\":\"p\",\"status\":\"done\"}],\"version\":1}");
  ASSERT_TRUE(advance_repeat(store, "p").has_value());
  EXPECT_EQ(plan_of(store).at("status"), "pending");
  // Both files must be rewritten when a plan leaves "done". Writing plans.json alone would leave
  // the plan in both files.
  EXPECT_EQ(file("plans-archive.json"), "{\"plans\":[],\"version\":1}");
  EXPECT_NE(file("plans.json").value_or("").find("\"id\":\"p\""), std::string::npos);
}

TEST_F(RepeatTest, CompletingAPlanThatDoesNotRepeatMovesItToTheArchive) {
  clock_.set_wall_ms(utc_ms("2024-03-10T04:00:00.000Z"));
  // The null Json stands for a plan with no repeat key at all, which must behave like "none".
  for (const Json& repeat : {Json("none"), Json()}) {
    SCOPED_TRACE(repeat.dump());
    Json plan{{"status", "pending"}, {"title", "t"}};
    if (!repeat.is_null()) plan["repeat"] = repeat;
    Store store = store_with(plan);
    // The completion time comes from the caller and is a minute before the clock, so the checks
    // can tell completedAt from updatedAt, which takes the clock's time.
    const std::optional<Json> completed = mark_plan_completed(store, "p", "2024-03-10T03:59:00.000Z");
    ASSERT_TRUE(completed.has_value());
    EXPECT_EQ(*completed, plan_of(store));
    EXPECT_EQ(plan_of(store).at("status"), "done");
    EXPECT_EQ(plan_of(store).at("completedAt"), "2024-03-10T03:59:00.000Z");
    EXPECT_EQ(plan_of(store).at("updatedAt"), "2024-03-10T04:00:00.000Z");
    EXPECT_FALSE(plan_of(store).contains("lastDoneAt"));
    // The save that ran at once already moved the plan: no copy is left in plans.json.
    EXPECT_EQ(file("plans.json"), "{\"plans\":[],\"version\":1}");
    EXPECT_NE(file("plans-archive.json").value_or("").find("\"id\":\"p\""), std::string::npos);
  }
}

TEST_F(RepeatTest, CompletingARepeatingPlanKeepsItsStatus) {
  clock_.set_wall_ms(utc_ms("2024-03-10T04:00:00.000Z"));
  // Looser than advance_repeat: here any of these texts counts as repeating, even one that names
  // no known rule, so the plan stays pending and is not archived.
  for (const char* repeat : {"weekly", "Weekly", "bogus"}) {
    SCOPED_TRACE(repeat);
    Store store = store_with(Json{{"status", "pending"}, {"repeat", repeat}});
    ASSERT_TRUE(mark_plan_completed(store, "p", "2024-03-10T03:59:00.000Z").has_value());
    EXPECT_EQ(plan_of(store).at("status"), "pending");
    EXPECT_EQ(plan_of(store).at("completedAt"), "2024-03-10T03:59:00.000Z");
    EXPECT_EQ(plan_of(store).at("lastDoneAt"), "2024-03-10T03:59:00.000Z");
    EXPECT_NE(file("plans.json").value_or("").find("\"id\":\"p\""), std::string::npos);
  }
  Store store = store_with(Json{{"status", "pending"}});
  EXPECT_FALSE(mark_plan_completed(store, "other", "x").has_value());
}

TEST_F(RepeatTest, RemoveRepeatAnchorReturnsTheRemovedValue) {
  Json plan{{"repeatAnchor", "2024-03-01T01:00:00.000Z"}, {"title", "t"}};
  EXPECT_EQ(remove_repeat_anchor(plan), Json("2024-03-01T01:00:00.000Z"));
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(plan, (Json{{"title", "t"}}));
  // A second removal finds no key, returns nothing and leaves the plan alone, so a caller need not
  // check first.
  EXPECT_FALSE(remove_repeat_anchor(plan).has_value());
  EXPECT_EQ(plan, (Json{{"title", "t"}}));
  // Plan lists may hold entries that are not objects, and such a value must give an empty result
  // and not an exception.
  Json not_a_plan = 5;
  EXPECT_FALSE(remove_repeat_anchor(not_a_plan).has_value());
}

}  // namespace
}  // namespace vaskel
