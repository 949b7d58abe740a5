/*
 * Checks how any JSON value becomes a complete plan record, and the helpers that make ids, read
 * numbers and shorten texts. Most cases are tables run through expect_key_rows, which normalises
 * an object with one key and compares that key alone; a few compare whole records as text. Results
 * depend on the process-wide clock, time zone and id counter, so the PlanRecordTest fixture sets
 * all three before each test. The plain tests further down install their own clock where they need
 * one.
 */
#include "store/plan_record.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/scoped_time_zone.h"
#include "base/utf8.h"
#include "store/time_text.h"

namespace vaskel {
namespace {

using testing::ScopedTimeZone;

constexpr std::int64_t kNowMs = 1710000000123;  // 2024-03-09T16:00:00.123Z
constexpr const char* kNowText = "2024-03-09T16:00:00.123Z";
constexpr std::int64_t kMarchFirst8Utc = 1709280000000;  // 2024-03-01T08:00:00Z

// Plans are normalised at a fixed time in the user's zone (UTC+8), with a fresh id counter.
class PlanRecordTest : public ::testing::Test {
 protected:
  // clock_ is declared first, so it is ready when installed_ takes it, whatever order is written
  // here.
  PlanRecordTest() : installed_(clock_), zone_("Asia/Shanghai") {}
  void SetUp() override {
    // Each generated id uses up a counter value, so the expected ids hold only when counting
    // starts afresh.
    reset_plan_id_counter_for_test();
    clear_time_parse_cache_for_test();
  }
  void TearDown() override { reset_plan_id_counter_for_test(); }

  FakeClock clock_{kNowMs};
  ScopedClock installed_;
  ScopedTimeZone zone_;
};

// One key of the plan normalised from {key: value}; a null `value` leaves the key out.
struct KeyRow {
  // Both members are JSON source, so a text value carries its own quotes: R"("5")" is a text and
  // "5" a number.
  const char* value;
  const char* expected;
};

// Each row gets a plan of its own, but all rows share the clock and the id counter, so their order
// matters where ids are generated. A key that is absent from the result ends the table at that
// row.
void expect_key_rows(std::string_view key, const std::vector<KeyRow>& rows) {
  for (const KeyRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << key << " = " << (row.value ? row.value : "(absent)"));
    Json input = Json::object();
    if (row.value != nullptr) input[std::string(key)] = Json::parse(row.value);
    const Json plan = normalize_plan(input);
    const Json* member = find_key(plan, key);
    ASSERT_NE(member, nullptr);
    // Dumped text tells 3 from 3.0, which a comparison of the JSON values would treat as equal.
    EXPECT_EQ(dump_compact(*member), dump_compact(Json::parse(row.expected)));
  }
}

// The 19 keys that a normalised plan has whatever the input was.
const std::set<std::string> kListedKeys = {
    "id", "title", "content", "summary", "importance", "remindAt", "repeat", "repeatAnchor", "repeatUntil",
    "repeatCount", "repeatDone", "status", "createdAt", "updatedAt", "completedAt", "lastDoneAt", "ackAt",
    "snoozed", "tags"};

std::set<std::string> keys_of(const Json& object) {
  std::set<std::string> keys;
  for (const auto& item : object.items()) keys.insert(item.key());
  return keys;
}

TEST_F(PlanRecordTest, NonObjectInputGivesACompleteDefaultRecord) {
  // The expected id begins with this time in base 36, so the clock must stand at this very
  // millisecond.
  clock_.set_wall_ms(kMarchFirst8Utc);
  const char* const expected =
      R"({"ackAt":null,"completedAt":null,"content":"","createdAt":"2024-03-01T08:00:00.000Z","id":"lt8d6gw09faepr",)"
      R"("importance":3,"lastDoneAt":null,"remindAt":null,"repeat":"none","repeatAnchor":"2024-03-01T08:00:00.000Z",)"
      R"("repeatCount":0,"repeatDone":0,"repeatUntil":"","snoozed":0,"status":"pending","summary":"","tags":[],)"
      R"("title":"未命名计划","updatedAt":"2024-03-01T08:00:00.000Z"})";
  for (const char* input : {"42", "[1,2]", "null", "\"a plan\"", "true"}) {
    SCOPED_TRACE(input);
    // Without the reset, the second input would get the next id and no longer match the shared
    // expected text.
    reset_plan_id_counter_for_test();
    EXPECT_EQ(dump_compact(normalize_plan(Json::parse(input))), expected);
  }
}

TEST_F(PlanRecordTest, WholeRecordAsTheFileHoldsIt) {
  const Json input = Json::parse(R"({
    "id": "lt8d6gw09faepr", "title": "  写周报 ", "content": "- [ ] 事项\n", "summary": 7,
    "importance": "4级", "remindAt": "2024-03-01 16:00", "repeat": " Weekly ", "repeatAnchor": "bad",
    "repeatUntil": " 2024-03-31 ", "repeatCount": 10000, "repeatDone": -1, "status": "Done",
    "createdAt": " 2024-02-01 ", "updatedAt": "old", "ackAt": "  ", "snoozed": "3",
    "tags": [" 工作 ", "工作", "", 3, "b"], "remindOffsets": [600000, 3600000], "color": {"x": [1]}
  })");
  // Keys come out sorted. "4级" gives 4 by its leading digits, 16:00 local time becomes 08:00 UTC,
  // and the unusable anchor takes over that reminder time. The count of 10000 is cut to 9999, the
  // negative repeatDone rises to 0, and "Done" falls back to pending because status is matched by
  // case.
  EXPECT_EQ(dump_compact(normalize_plan(input)),
            R"({"ackAt":null,"color":{"x":[1]},"completedAt":null,"content":"- [ ] 事项","createdAt":" 2024-02-01 ",)"
            R"("id":"lt8d6gw09faepr","importance":4,"lastDoneAt":null,"remindAt":"2024-03-01T08:00:00.000Z",)"
            R"("remindOffsets":[600000,3600000],"repeat":"weekly","repeatAnchor":"2024-03-01T08:00:00.000Z",)"
            R"("repeatCount":9999,"repeatDone":0,"repeatUntil":"2024-03-31","snoozed":3,"status":"pending",)"
            R"("summary":"","tags":["工作","b"],"title":"写周报","updatedAt":"2024-03-09T16:00:00.123Z"})");
}

TEST_F(PlanRecordTest, UnknownKeysSurviveAndNoOtherKeyIsAdded) {
  const Json input = Json::parse(R"({
    "remindOffsets": [600000, "x", 1.5, -3], "custom": {"nested": [1, null]}, "_earlyHint": null,
    "deletedAt": "2024-01-01T00:00:00Z", "importance": 9, "title": ""
  })");
  const Json plan = normalize_plan(input);
  std::set<std::string> expected_keys = kListedKeys;
  for (const char* key : {"remindOffsets", "custom", "_earlyHint", "deletedAt"}) {
    expected_keys.insert(key);
    // Values under unlisted keys are passed on as they are, even a null or a list with mixed
    // kinds.
    EXPECT_EQ(*find_key(plan, key), *find_key(input, key)) << key;
  }
  // Comparing whole sets catches a lost key as well as an added one: 19 listed keys and 4 from the
  // input.
  EXPECT_EQ(keys_of(plan), expected_keys);
  EXPECT_EQ(keys_of(normalize_plan(Json::object())), kListedKeys);
}

TEST_F(PlanRecordTest, Importance) {
  // Whole numbers are clamped to 2 through 5, so 7 becomes 5 and -1 becomes 2. What gives no whole
  // number becomes 3, including a text or an unsigned value too large for a signed 64-bit integer.
  expect_key_rows("importance", {
      {"7", "5"}, {"-1", "2"}, {"2", "2"}, {"5", "5"}, {"4", "4"},
      {"2.5", "3"}, {"4.0", "3"},  // a fractional number, 4.0 included
      {R"("4级")", "4"}, {R"("高")", "3"}, {R"(" 9 ")", "5"}, {R"("-7")", "2"}, {R"("+4")", "4"}, {R"("")", "3"},
      {R"("99999999999999999999")", "3"},
      {"true", "3"}, {"null", "3"}, {"{}", "3"}, {"[5]", "3"}, {nullptr, "3"},
      {"18446744073709551615", "3"}, {"-9223372036854775808", "2"}, {"9223372036854775807", "5"},
  });
}

TEST_F(PlanRecordTest, RemindAt) {
  // Numbers, and texts that are plain integers, go by the epoch rule; other texts are parsed as
  // times. Without an offset a time is local: 2024-03-01 means midnight in Shanghai, which is
  // 16:00 UTC on 29 February. What cannot be understood becomes null, not the current time.
  expect_key_rows("remindAt", {
      {"1709280000", R"("2024-03-01T08:00:00.000Z")"},     // seconds
      {"1709280000000", R"("2024-03-01T08:00:00.000Z")"},  // milliseconds
      {R"("1709280000000")", R"("2024-03-01T08:00:00.000Z")"},
      {R"(" +1709280000 ")", R"("2024-03-01T08:00:00.000Z")"},
      {"4102444800000", R"("2100-01-01T00:00:00.000Z")"},
      {"5", "null"}, {"-5", "null"}, {"4102444800001", "null"}, {R"("4102444800001")", "null"},
      {"1.5", "null"}, {"1709280000.0", "null"}, {"18446744073709551615", "null"},
      {R"("2024-03-01 16:00")", R"("2024-03-01T08:00:00.000Z")"},  // local time
      {R"("2024-03-01T08:00:00+08:00")", R"("2024-03-01T00:00:00.000Z")"},
      {R"(" 2024-03-01T08:00:00.5Z ")", R"("2024-03-01T08:00:00.500Z")"},
      {R"("2024-03-01")", R"("2024-02-29T16:00:00.000Z")"},
      {R"("next week")", "null"}, {R"("")", "null"}, {R"("99999999999999999999")", "null"},
      {"null", "null"}, {nullptr, "null"}, {"true", "null"}, {R"(["2024-03-01T08:00:00Z"])", "null"},
  });
}

TEST_F(PlanRecordTest, EpochRuleBoundaries) {
  // Values above 1000000000 and up to 100000000000 count as seconds and are multiplied by 1000;
  // larger ones up to 4102444800000 are already milliseconds. The upper limit is applied to the
  // number as given, so 100000000000 yields 100000000000000.
  const struct {
    std::int64_t value;
    std::optional<std::int64_t> ms;
  } rows[] = {
      {4102444800001, std::nullopt},     {4102444800000, 4102444800000}, {100000000001, 100000000001},
      {100000000000, 100000000000000},   {1000000001, 1000000001000},    {1000000000, std::nullopt},
      {0, std::nullopt},                 {-5, std::nullopt},             {INT64_MAX, std::nullopt},
      {INT64_MIN, std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(epoch_rule_ms(row.value), row.ms) << row.value;
}

TEST_F(PlanRecordTest, TitleContentSummaryAndStatus) {
  // A value that is neither text nor null is turned into its JSON text, so 123 becomes "123". The
  // default title steps in only for null, an absent key or a text that is blank after trimming.
  expect_key_rows("title", {
      {R"("   ")", R"("未命名计划")"}, {nullptr, R"("未命名计划")"}, {"null", R"("未命名计划")"},
      {R"("　")", R"("未命名计划")"},  // U+3000 alone
      {"123", R"("123")"}, {"true", R"("true")"}, {R"({"a":1})", R"("{\"a\":1}")"}, {"[]", R"("[]")"},
      {R"("  写周报 ")", R"("写周报")"},
  });
  for (const char* key : {"content", "summary"}) {
    // Here, unlike in a title, a number is not converted but gives an empty text.
    expect_key_rows(key, {{R"(" x\n")", R"("x")"}, {"5", R"("")"}, {"null", R"("")"}, {nullptr, R"("")"}});
  }
  // Matched exactly: another case or a leading space makes the plan pending.
  expect_key_rows("status", {
      {R"("done")", R"("done")"}, {R"("Done")", R"("pending")"}, {R"(" done")", R"("pending")"},
      {"true", R"("pending")"}, {nullptr, R"("pending")"},
  });
}

TEST_F(PlanRecordTest, CreatedAtAndUpdatedAt) {
  // Any non-empty text stands, but a number is replaced by the current time even where remindAt
  // would accept it as an epoch.
  expect_key_rows("createdAt", {
      {R"(" x ")", R"(" x ")"},  // neither trimmed nor checked
      {R"("")", R"("2024-03-09T16:00:00.123Z")"}, {"1709280000", R"("2024-03-09T16:00:00.123Z")"},
      {nullptr, R"("2024-03-09T16:00:00.123Z")"},
  });
  // Normalising counts as an update, so the incoming value is ignored.
  expect_key_rows("updatedAt", {{R"("2020-01-01T00:00:00.000Z")", R"("2024-03-09T16:00:00.123Z")"}});
}

TEST_F(PlanRecordTest, CompletedAtLastDoneAtAndAckAt) {
  // The number 5 becomes null while the text " 5 " is only trimmed, because any non-blank text is
  // worth keeping. Booleans, lists and objects pass through unchanged.
  const std::vector<KeyRow> rows = {
      {R"("  ")", "null"}, {R"("yesterday")", R"("yesterday")"}, {R"(" yesterday ")", R"("yesterday")"},
      {"1709280000", R"("2024-03-01T08:00:00.000Z")"}, {R"("1709280000")", R"("2024-03-01T08:00:00.000Z")"},
      {R"(" 1709280000000 ")", R"("2024-03-01T08:00:00.000Z")"},
      {"false", "false"}, {"[1]", "[1]"}, {R"({"a":1})", R"({"a":1})"},
      {"5", "null"}, {"1.5", "null"}, {"18446744073709551615", "null"},
      {R"(" 5 ")", R"("5")"},                      // an integer the epoch rule rejects stays a text
      {R"("99999999999999999999")", R"("99999999999999999999")"},
      {R"("2024-03-01")", R"("2024-03-01")"},      // kept, not parsed
      {"null", "null"}, {nullptr, "null"},
  };
  for (const char* key : {"completedAt", "lastDoneAt", "ackAt"}) expect_key_rows(key, rows);
}

TEST_F(PlanRecordTest, CountersAndRepeatRules) {
  // Takes integers written as text and keeps negative ones; the two repeat counters below do
  // neither.
  expect_key_rows("snoozed", {
      {R"("3")", "3"}, {"-2", "-2"}, {"1.5", "0"}, {R"(" -4 ")", "-4"}, {R"("3.0")", "0"}, {R"("x")", "0"},
      {"18446744073709551615", "0"}, {"9223372036854775807", "9223372036854775807"}, {"true", "0"},
      {nullptr, "0"},
  });
  // Limited to 0 through 9999. A text or a fractional number, 2.0 included, gives 0.
  expect_key_rows("repeatCount", {
      {"10000", "9999"}, {R"("5")", "0"}, {"-1", "0"}, {"5", "5"}, {"2.0", "0"}, {"18446744073709551615", "0"},
      {nullptr, "0"},
  });
  // The same rule with a higher cap, 999999.
  expect_key_rows("repeatDone", {
      {"-1", "0"}, {"1000000", "999999"}, {"12", "12"}, {R"("12")", "0"}, {"18446744073709551615", "0"},
  });
  // Trimmed and lower-cased before matching, unlike status.
  expect_key_rows("repeat", {
      {R"(" Weekly ")", R"("weekly")"}, {R"("yearly")", R"("none")"}, {R"("DAILY")", R"("daily")"},
      {R"("monthly")", R"("monthly")"}, {"1", R"("none")"}, {nullptr, R"("none")"},
  });
  // The date must exist in the calendar, so 30 February is dropped. A valid one is trimmed but not
  // rewritten: 2024-3-5 gets no leading zeros.
  expect_key_rows("repeatUntil", {
      {R"("2024-02-30")", R"("")"}, {R"("soon")", R"("")"}, {R"(" 2024-03-31 ")", R"("2024-03-31")"},
      {"20240331", R"("")"}, {R"("2024-3-5")", R"("2024-3-5")"}, {nullptr, R"("")"},
  });
}

TEST_F(PlanRecordTest, RepeatAnchorFallsBackToRemindAtThenCreatedAt) {
  // A text that parses as a time is kept exactly as written, spaces included. A number is not
  // accepted as an anchor, so the reminder time takes its place. The last fallback is the
  // normalised createdAt, which may be unparsed text such as "whenever" or the current time.
  const struct {
    const char* input;
    const char* anchor;
  } rows[] = {
      {R"({"repeatAnchor": "2024-03-01 08:00", "remindAt": 1709280000})", "2024-03-01 08:00"},
      {R"({"repeatAnchor": " 2024-03-01T08:00:00Z ", "remindAt": 1709280000})", " 2024-03-01T08:00:00Z "},
      {R"({"repeatAnchor": "bad", "remindAt": 1709280000})", "2024-03-01T08:00:00.000Z"},
      {R"({"repeatAnchor": 1709280000, "remindAt": "2024-03-02T00:00:00Z"})", "2024-03-02T00:00:00.000Z"},
      {R"({"repeatAnchor": "bad", "createdAt": "whenever"})", "whenever"},
      {R"({"repeatAnchor": "bad", "remindAt": "bad"})", kNowText},
      {R"({})", kNowText},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(*find_key(normalize_plan(Json::parse(row.input)), "repeatAnchor"), row.anchor) << row.input;
  }
}

TEST_F(PlanRecordTest, IdIsKeptWhenANonEmptyText) {
  clock_.set_wall_ms(kMarchFirst8Utc);
  // A single space counts as an id and is not trimmed. The first two rows generate nothing, so the
  // empty text gets the first id of the counter and the number 5 the second.
  expect_key_rows("id", {
      {R"("abc")", R"("abc")"}, {R"(" ")", R"(" ")"},
      {R"("")", R"("lt8d6gw09faepr")"}, {"5", R"("lt8d6gw0f0qzhx")"},
  });
}

TEST_F(PlanRecordTest, Tags) {
  // Ten tags is the limit, applied after trimming and removing duplicates: ten copies of "a" use
  // one place, so "b" still fits. Case makes tags differ, and U+3000 is trimmed like a space.
  const char* twelve = R"(["t1","t2","t3","t4","t5","t6","t7","t8","t9","t10","t11","t12"])";
  const char* first_ten = R"(["t1","t2","t3","t4","t5","t6","t7","t8","t9","t10"])";
  expect_key_rows("tags", {
      {R"([" a ", "a", "", 3, "b"])", R"(["a","b"])"},
      {twelve, first_ten},
      {R"(["a","a","a","a","a","a","a","a","a","a","b"])", R"(["a","b"])"},  // skipped ones do not count
      {R"(["A", "a", "　A　", null, ["x"]])", R"(["A","a"])"},
      {R"("a")", "[]"}, {"null", "[]"}, {nullptr, "[]"},
  });
}

TEST(PlanIdTest, GoldenIdsAndBase36) {
  FakeClock clock(kMarchFirst8Utc);
  ScopedClock installed(clock);
  reset_plan_id_counter_for_test();
  // The millisecond time takes the first eight characters of an id; the other six come from a
  // finer part that includes the counter.
  EXPECT_EQ(to_base36(static_cast<std::uint64_t>(kMarchFirst8Utc)), "lt8d6gw0");
  EXPECT_EQ(new_plan_id(), "lt8d6gw09faepr");
  EXPECT_EQ(new_plan_id(), "lt8d6gw0f0qzhx");  // same nanosecond, next counter value
  reset_plan_id_counter_for_test();
}

TEST(PlanIdTest, Base36Table) {
  const struct {
    std::uint64_t value;
    const char* text;
  } rows[] = {{0, "0"}, {9, "9"}, {35, "z"}, {36, "10"}, {1295, "zz"}, {UINT64_MAX, "3w5e11264sgsf"}};
  // 1295 is 35 * 36 + 35, the largest value with two digits. The largest 64-bit value needs 13.
  for (const auto& row : rows) EXPECT_EQ(to_base36(row.value), row.text) << row.value;
}

TEST(PlanIdTest, IdsDifferAcrossThreadsInOneNanosecond) {
  // With the clock standing still only the counter can tell the ids apart, so a counter that was
  // not atomic could produce repeats here.
  FakeClock clock(kMarchFirst8Utc);
  ScopedClock installed(clock);
  reset_plan_id_counter_for_test();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 1000;
  // Sized before the threads start, so each one appends to its own inner list and the outer vector
  // is not reallocated under them.
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kPerThread; ++i) made[t].push_back(new_plan_id());
    });
  }
  // All threads must have finished before `made` is read.
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> distinct;
  for (const auto& ids : made) {
    for (const std::string& id : ids) {
      EXPECT_EQ(id.substr(0, 8), "lt8d6gw0");
      // Eight characters of time and six of suffix; the length stays the same for all 4000 ids.
      EXPECT_EQ(id.size(), 14u);
      distinct.insert(id);
    }
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kPerThread));
  reset_plan_id_counter_for_test();
}

TEST(NowMsTest, ReadsTheInstalledClock) {
  FakeClock clock(kNowMs);
  ScopedClock installed(clock);
  EXPECT_EQ(now_ms(), kNowMs);
  clock.set_wall_ms(-5000);
  // A clock set before 1970 is reported as 0 and not as a negative time.
  EXPECT_EQ(now_ms(), 0);
}

TEST(TruncateStringFieldTest, CutsByCharacters) {
  std::string chinese;
  for (int i = 0; i < 201; ++i) chinese += "计";
  // The literal is split before "cd" because c and d are hex digits and would be read as part of
  // the \x80 escape.
  Json plan = {{"title", chinese}, {"content", "ab\xF0\x9F\x98\x80" "cd"}, {"importance", 3}};
  truncate_string_field(plan, "title", 200);
  EXPECT_EQ(count_code_points(plan["title"].get<std::string>()), 200u);
  // The character takes three bytes in UTF-8, so 200 of them make 600 bytes. The second call finds
  // the text at its limit and changes nothing.
  EXPECT_EQ(plan["title"].get<std::string>().size(), 600u);
  truncate_string_field(plan, "title", 200);
  EXPECT_EQ(plan["title"].get<std::string>().size(), 600u);
  // The emoji is one code point in four bytes, so a limit of 3 keeps "ab" and the whole emoji, six
  // bytes in all.
  truncate_string_field(plan, "content", 3);
  EXPECT_EQ(plan["content"], "ab\xF0\x9F\x98\x80");
  // A value that is not text is left alone even at limit 0, an absent key is not added, and a plan
  // that is not an object is returned as it was.
  truncate_string_field(plan, "importance", 0);
  EXPECT_EQ(plan["importance"], 3);
  truncate_string_field(plan, "summary", 10);
  EXPECT_EQ(find_key(plan, "summary"), nullptr);
  Json not_object = Json::array({"x"});
  truncate_string_field(not_object, "title", 0);
  EXPECT_EQ(not_object, Json::array({"x"}));
}

TEST(LeadingIntTest, Table) {
  const struct {
    const char* text;
    std::optional<std::int64_t> value;
  } rows[] = {
      {"4级", 4}, {"-3x", -3}, {"12.7", 12}, {"  +8 ", 8}, {"007", 7}, {"　7", 7},
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt}, {"99999999999999999999级", std::nullopt},
      {"+", std::nullopt}, {"-", std::nullopt}, {"", std::nullopt}, {"x1", std::nullopt}, {"--3", std::nullopt},
      {"+-3", std::nullopt}, {"高", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(leading_int(row.text), row.value) << row.text;
}

TEST(PlanAccessorsTest, TagsAndId) {
  Json plan = Json::parse(R"({"id": "abc", "tags": ["a"]})");
  ASSERT_NE(plan_tags_mut(plan), nullptr);
  // The pointer leads into the plan itself, so the new tag shows up there.
  plan_tags_mut(plan)->push_back("b");
  EXPECT_EQ(plan["tags"], Json::parse(R"(["a","b"])"));
  EXPECT_EQ(plan_id_of(plan), "abc");

  Json without = Json::parse(R"({"id": 5})");
  // Null stands for an absent list. The check after it matters because operator[] on a mutable
  // JSON object would have added the key.
  EXPECT_EQ(plan_tags_mut(without), nullptr);
  EXPECT_EQ(find_key(without, "tags"), nullptr) << "the lookup must not insert";
  // A number is not taken as an id; like an absent id or a plan that is not an object, it gives an
  // empty text.
  EXPECT_EQ(plan_id_of(without), "");
  Json array = Json::array();
  EXPECT_EQ(plan_tags_mut(array), nullptr);
  EXPECT_EQ(plan_id_of(array), "");
  EXPECT_EQ(plan_id_of(Json::object()), "");
}

}  // namespace
}  // namespace vaskel
