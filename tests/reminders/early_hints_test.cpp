/*
 * Checks the hints that announce a reminder ahead of its time. A hint's fire time is remindAt
 * minus one of the plan's offsets, and it can be raised from that moment for two minutes. The
 * collector receives the plans, the current time and a map of keys already raised; the tests fill
 * that map between passes from the hints returned, then check that purging removes keys once their
 * window is over. The time is always passed in, so each boundary can be set to the millisecond.
 */
#include "reminders/early_hints.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "store/plan_record.h"
#include "store/time_text.h"

namespace vaskel {
namespace {

constexpr std::int64_t kNow = 1749988800000;  // 2025-06-15T12:00:00Z
constexpr std::int64_t kMinute = 60000;

// Builds a plan that meets every condition except possibly the time, so a test has to vary only
// what it is about.
Json pending_plan(std::string id, std::int64_t remind_at_ms, Json offsets) {
  return Json{{"id", std::move(id)},
              {"status", "pending"},
              {"ackAt", nullptr},
              {"remindAt", format_ms_iso(remind_at_ms)},
              {"remindOffsets", std::move(offsets)}};
}

std::vector<std::string> keys_of(const std::vector<EarlyHint>& hints) {
  std::vector<std::string> keys;
  for (const EarlyHint& hint : hints) keys.push_back(hint.key);
  return keys;
}

TEST(EarlyOffsets, KeepsWholeIntegersInRangeAndAtMostTheFirstTen) {
  struct Row {
    const char* name;
    Json offsets;
    std::vector<std::int64_t> expected;
  };
  // 31536000000 ms is 365 days, the largest offset accepted; one more is refused. 600000.0 is
  // refused although it is whole, because it is stored as a floating-point number.
  // 18446744073709551615 does not fit a signed 64-bit integer and must not wrap to a negative one.
  // The kept offsets stay in list order, unsorted.
  const std::vector<Row> rows = {
      {"bad entries skipped one by one",
       Json::parse(R"([0, -5, 1.5, 600000.0, "600000", null, true, 31536000001,
                       18446744073709551615, 31536000000, 1])"),
       {31536000000, 1}},
      {"twelve valid: the first ten", Json::parse("[1,2,3,4,5,6,7,8,9,10,11,12]"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"invalid entries do not count toward ten", Json::parse("[0,1,0,2,0,3,0,4,0,5,0,6,0,7,0,8,0,9,0,10,0,11]"),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"not an array", Json("600000"), {}},
      {"an object", Json{{"a", 600000}}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(early_offsets(Json{{"remindOffsets", row.offsets}}), row.expected);
  }
  EXPECT_TRUE(early_offsets(Json{{"id", "no offsets"}}).empty());
}

TEST(EarlyHints, OnlyPendingUnacknowledgedPlansWithATimeAheadRaiseHints) {
  const Json offsets = Json::array({10 * kMinute});
  // Ten minutes ahead with a ten-minute offset puts the fire time exactly at kNow, so the base
  // plan raises a hint and a changed field alone can stop it.
  const Json base = pending_plan("p", kNow + 10 * kMinute, offsets);
  struct Row {
    const char* name;
    Json plan;
    bool raises;
  };
  const auto with = [&](const char* key, Json value) {
    Json plan = base;
    plan[key] = std::move(value);
    return plan;
  };
  Json without_ack = base;
  without_ack.erase("ackAt");
  // The overdue row has an offset of 1, so its fire time is kNow - 2, inside the two-minute
  // window. Only the rule that remindAt must still lie ahead keeps it from raising a hint.
  const std::vector<Row> rows = {
      {"pending, ackAt null", base, true},
      {"ackAt missing", without_ack, true},
      {"ackAt empty text", with("ackAt", ""), false},
      {"acknowledged", with("ackAt", "2025-06-15T11:00:00.000Z"), false},
      {"done", with("status", "done"), false},
      {"status missing", [&] { Json plan = base; plan.erase("status"); return plan; }(), false},
      {"remindAt unreadable", with("remindAt", "soon"), false},
      {"remindAt a number", with("remindAt", kNow + 10 * kMinute), false},
      {"already due", pending_plan("p", kNow, offsets), false},
      {"overdue", pending_plan("p", kNow - 1, Json::array({1})), false},
      {"not an object", Json::array({base}), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(collect_early_hints({row.plan}, kNow, {}).size(), row.raises ? 1u : 0u);
  }
}

TEST(EarlyHints, FireWithinTwoMinutesFromTheFireTime) {
  struct Row {
    std::int64_t now_minus_fire;  // how far the pass is past the fire time
    bool raises;
  };
  // The window includes its start and excludes its end: 0 to 119999 ms after the fire time raises
  // a hint, 120000 does not.
  const std::vector<Row> rows = {{-1, false}, {0, true}, {1, true}, {119999, true}, {120000, false},
                                 {3600000, false}};  // a machine that slept through the window
  const std::int64_t offset = 10 * kMinute;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.now_minus_fire);
    const std::int64_t fire = kNow - row.now_minus_fire;
    // At 120000 ms past the fire time the reminder itself is still eight minutes ahead, so it is
    // the window that stops the hint there.
    const Json plan = pending_plan("p", fire + offset, Json::array({offset}));
    const std::vector<EarlyHint> hints = collect_early_hints({plan}, kNow, {});
    ASSERT_EQ(hints.size(), row.raises ? 1u : 0u);
    if (row.raises) {
      EXPECT_EQ(hints[0].fire_ms, fire);
    }
  }
}

TEST(EarlyHints, KeyNamesIdStoredTimeAndOffsetAndTheCopyIsMarked) {
  // remindAt as stored, not reformatted: a local time text keeps its own form in the key.
  Json plan{{"id", "p1"}, {"title", "周会"}, {"status", "pending"}, {"remindAt", "2025-06-15T12:10:00.000Z"},
            {"remindOffsets", Json::array({600000})}, {"extra", Json{{"kept", 1}}}};
  // 12:10 minus 600000 ms is 12:00, which is kNow, so the hint is just due.
  const std::vector<EarlyHint> hints = collect_early_hints({plan}, kNow, {});
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0].key, "p1@2025-06-15T12:10:00.000Z@600000");
  // The copy keeps every stored field, including ones the collector does not use such as "extra",
  // and gains two marks.
  Json expected = plan;
  expected["_earlyHint"] = true;
  expected["_earlyOffsetMs"] = 600000;
  EXPECT_EQ(hints[0].copy, expected);
  EXPECT_TRUE(hints[0].copy.at("_earlyOffsetMs").is_number_integer());

  Json without_id = plan;
  // A number is not a text id, so the key starts with an empty id, but the hint is still raised.
  without_id["id"] = 7;
  EXPECT_EQ(keys_of(collect_early_hints({without_id}, kNow, {})),
            std::vector<std::string>{"@2025-06-15T12:10:00.000Z@600000"});
}

TEST(EarlyHints, RaisedKeysAreSkippedAndANewRemindAtIsANewKey) {
  const Json plan = pending_plan("p", kNow + 10 * kMinute, Json::array({10 * kMinute}));
  const std::vector<EarlyHint> first = collect_early_hints({plan}, kNow, {});
  ASSERT_EQ(first.size(), 1u);
  // Stands in for the caller, which has to record each key with its fire time.
  EarlyHintMap raised{{first[0].key, first[0].fire_ms}};
  // One second later the window is still open, so only the recorded key prevents a repeat.
  EXPECT_TRUE(collect_early_hints({plan}, kNow + 1000, raised).empty());

  // Snoozed by five minutes, with a second offset that is due at the new time.
  const Json moved = pending_plan("p", kNow + 5 * kMinute, Json::array({10 * kMinute, 5 * kMinute}));
  // At the new time the ten-minute offset would have fired five minutes ago, outside the window.
  // The five-minute offset fires exactly now, and its key differs from the recorded one.
  EXPECT_EQ(keys_of(collect_early_hints({moved}, kNow, raised)),
            std::vector<std::string>{"p@" + format_ms_iso(kNow + 5 * kMinute) + "@300000"});
}

TEST(EarlyHints, AtMostFivePerPassInPlanAndOffsetOrder) {
  std::vector<Json> plans;
  for (int index = 0; index < 7; ++index) {
    // All seven share the fire time kNow, so only the limit of five separates them.
    plans.push_back(pending_plan("p" + std::to_string(index), kNow + kMinute, Json::array({kMinute})));
  }
  const std::vector<EarlyHint> first = collect_early_hints(plans, kNow, {});
  ASSERT_EQ(keys_of(first).size(), 5u);
  EarlyHintMap raised;
  for (std::size_t index = 0; index < first.size(); ++index) {
    EXPECT_EQ(plan_id_of(first[index].copy), "p" + std::to_string(index));
    raised.emplace(first[index].key, first[index].fire_ms);
  }
  // The other two come on the next pass, their window still open.
  const std::vector<EarlyHint> second = collect_early_hints(plans, kNow + 1000, raised);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(plan_id_of(second[0].copy), "p5");
  EXPECT_EQ(plan_id_of(second[1].copy), "p6");

  // Within one plan the limit also stops the offsets.
  const Json many = pending_plan("m", kNow + kMinute,
                                 Json::array({kMinute, kMinute + 1, kMinute + 2, kMinute + 3, kMinute + 4,
                                              kMinute + 5}));
  // The six offsets fire between kNow and kNow - 5 ms, all with open windows. The first five use
  // up the limit, so the sixth and the second plan get nothing.
  const std::vector<EarlyHint> offsets = collect_early_hints({many, plans[0]}, kNow, {});
  ASSERT_EQ(offsets.size(), 5u);
  EXPECT_EQ(offsets.back().copy.at("_earlyOffsetMs"), kMinute + 4);
}

TEST(EarlyHints, TheSameKeyIsRaisedOncePerPass) {
  // One offset listed twice, and the plan stored twice under one id.
  const Json plan = pending_plan("p", kNow + kMinute, Json::array({kMinute, kMinute}));
  // Four candidates share one key, and the map passed in is empty, so the collector has to notice
  // repeats within its own pass.
  EXPECT_EQ(collect_early_hints({plan, plan}, kNow, {}).size(), 1u);
}

TEST(EarlyHints, PurgeDropsKeysTwoMinutesAfterTheirFireTime) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // "old" is dropped at exactly 120000 ms and "edge" has one millisecond left. Collecting stops at
  // the same boundary, so a purged key cannot be raised again for that fire time.
  EarlyHintMap raised{{"old", kNow - 120000}, {"edge", kNow - 119999}, {"ahead", kNow + 5}, {"far", kMax - 10}};
  purge_early_hints(raised, kNow);
  EXPECT_FALSE(raised.contains("old"));
  EXPECT_TRUE(raised.contains("edge"));
  EXPECT_TRUE(raised.contains("ahead"));
  // fire + 120 s saturates instead of wrapping to the past.
  EXPECT_TRUE(raised.contains("far"));
}

}  // namespace
}  // namespace vaskel
