/*
 * Checks the biweekly report: which of its three sections a plan lands in, how an item is dated
 * and labelled, how lists are ordered, and which tags keep plans out. Classification tests call
 * compute_biweekly with an explicit report day, so they need only a time zone. Tests of the whole
 * answer go through make_biweekly_report and biweekly_report_json, which take the day from the
 * clock, so a ScopedClock has to be in place first. Since days are local, the zone must be set
 * before either path runs. The last test also writes the exclusion list and reads it back from
 * disk.
 */
#include "reports/biweekly_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/scoped_time_zone.h"
#include "reports/report_dates.h"
#include "reports/report_test_support.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

using testing::ms;
using testing::ScopedTimeZone;
using testing::store_with;

// One placement of a plan: which section, its date, label and kind.
struct Placed {
  // 1 stands for key_items, 2 for previous_items and 3 for next_items, as numbered by
  // placements().
  int section;
  std::string date;
  std::string label;
  DateKind kind;
  // Compares all four fields, so EXPECT_EQ on two vectors checks section, date, label and kind of
  // each entry as well as their order.
  friend bool operator==(const Placed&, const Placed&) = default;
};

// GoogleTest finds this operator through the namespace of Placed and uses it when a comparison
// fails; without it a mismatch would be printed as raw bytes. Any kind other than kCompletion is
// shown as "plan".
std::ostream& operator<<(std::ostream& out, const Placed& placed) {
  return out << "{" << placed.section << ", " << placed.date << ", " << placed.label << ", "
             << (placed.kind == DateKind::kCompletion ? "completion" : "plan") << "}";
}

// Flattens the three lists into one, section by section and in list order. A plan that sits in two
// sections therefore gives two entries, the one of section 2 before the one of section 3, and
// expected lists must be written in that order.
std::vector<Placed> placements(const BiweeklyData& data) {
  std::vector<Placed> out;
  // Pointers spare a copy of the lists; they stay valid because data outlives the loop. The order
  // here fixes the section numbers.
  const std::vector<BiweeklyItem>* sections[] = {&data.key_items, &data.previous_items, &data.next_items};
  for (int section = 0; section < 3; ++section) {
    for (const BiweeklyItem& item : *sections[section]) {
      out.push_back(Placed{section + 1, item.date, std::string(item.label), item.kind});
    }
  }
  return out;
}

// Reduces a list to its titles without sorting, so a comparison checks the order the report chose.
std::vector<std::string> titles_of(const std::vector<BiweeklyItem>& items) {
  std::vector<std::string> titles;
  for (const BiweeklyItem& item : items) titles.push_back(item.title);
  return titles;
}

// The report day is read from the clock in the local zone; weeks start on Monday.
TEST(BiweeklyReportTest, PeriodsFollowTheLocalReportDay) {
  // The expected texts are compared with dumped JSON, whose object keys come out in alphabetical
  // order: next, prev, sec1, week. "sec1" runs from the first day of "prev" to the last day of
  // "next", and "next" begins on the same Monday as "week", so the current week is part of the
  // next fortnight.
  struct Case {
    const char* zone;
    const char* now;
    const char* period;  // the answer's "period" object
    // Carries the first and last day of "prev" without dashes: 2025-02-17 to 2025-03-02 gives
    // 20250217-20250302.
    const char* file_name;
  };
  const Case cases[] = {
      // Monday 10:00 in Shanghai: this week starts today, the previous two weeks end yesterday.
      {"Asia/Shanghai", "2025-03-03T02:00:00.000Z",
       R"({"next":["2025-03-03","2025-03-16"],"prev":["2025-02-17","2025-03-02"],)"
       R"("sec1":["2025-02-17","2025-03-16"],"week":["2025-03-03","2025-03-09"]})",
       "双周例会汇报材料_20250217-20250302.docx"},
      // The same instant is Sunday evening in New York: the week ends today.
      {"America/New_York", "2025-03-03T02:00:00.000Z",
       R"({"next":["2025-02-24","2025-03-09"],"prev":["2025-02-10","2025-02-23"],)"
       R"("sec1":["2025-02-10","2025-03-09"],"week":["2025-02-24","2025-03-02"]})",
       "双周例会汇报材料_20250210-20250223.docx"},
      // Wednesday 1 January: every period crosses the year end.
      {"Asia/Shanghai", "2025-01-01T04:00:00.000Z",
       R"({"next":["2024-12-30","2025-01-12"],"prev":["2024-12-16","2024-12-29"],)"
       R"("sec1":["2024-12-16","2025-01-12"],"week":["2024-12-30","2025-01-05"]})",
       "双周例会汇报材料_20241216-20241229.docx"},
      {"America/New_York", "2025-01-01T17:00:00.000Z",
       R"({"next":["2024-12-30","2025-01-12"],"prev":["2024-12-16","2024-12-29"],)"
       R"("sec1":["2024-12-16","2025-01-12"],"week":["2024-12-30","2025-01-05"]})",
       "双周例会汇报材料_20241216-20241229.docx"},
      // Sunday 31 March: the week ends on the month's last day.
      {"Asia/Shanghai", "2024-03-31T12:00:00.000Z",
       R"({"next":["2024-03-25","2024-04-07"],"prev":["2024-03-11","2024-03-24"],)"
       R"("sec1":["2024-03-11","2024-04-07"],"week":["2024-03-25","2024-03-31"]})",
       "双周例会汇报材料_20240311-20240324.docx"},
      // Monday 4 March 2024: the previous two weeks hold 29 February.
      {"America/New_York", "2024-03-04T15:00:00.000Z",
       R"({"next":["2024-03-04","2024-03-17"],"prev":["2024-02-19","2024-03-03"],)"
       R"("sec1":["2024-02-19","2024-03-17"],"week":["2024-03-04","2024-03-10"]})",
       "双周例会汇报材料_20240219-20240303.docx"},
      // Wednesday 29 January 2025 in New York at 23:30; already Thursday in Shanghai, same week.
      {"America/New_York", "2025-01-30T04:30:00.000Z",
       R"({"next":["2025-01-27","2025-02-09"],"prev":["2025-01-13","2025-01-26"],)"
       R"("sec1":["2025-01-13","2025-02-09"],"week":["2025-01-27","2025-02-02"]})",
       "双周例会汇报材料_20250113-20250126.docx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.zone << " " << c.now);
    // Set before the report is made, because the same instant can belong to different weeks:
    // 02:00Z on 3 March is Monday in Shanghai but still Sunday in New York.
    ScopedTimeZone zone(c.zone);
    // Declared before the ScopedClock that is given it. Locals are destroyed in reverse order, so
    // the installation ends while the clock still exists.
    FakeClock now(ms(c.now));
    ScopedClock installed(now);
    // An empty store is enough here, as the period and the file name depend on the report day
    // alone.
    const Json answer = biweekly_report_json(make_biweekly_report(store_with({}), std::nullopt));
    EXPECT_EQ(answer.at("period").dump(), c.period);
    EXPECT_EQ(answer.at("file_name"), c.file_name);
  }
}

// Today is Wednesday 5 March 2025 in Shanghai: this week 3..9 March, the previous two weeks
// 17 February..2 March, the next fortnight 3..16 March.
TEST(BiweeklyReportTest, ClassifiesPlansIntoSections) {
  // Times as Shanghai wall clocks (UTC+8) so that the rows read as local days.
  auto at = [](const char* local_day, const char* clock = "10:00:00") {
    // The offset is part of the text, so at("2025-03-06") is the instant 02:00Z on that day,
    // whatever zone the process runs in.
    return std::string(local_day) + "T" + clock + "+08:00";
  };
  struct Case {
    const char* name;
    Json plan;
    // Empty means that the plan appears in no section at all.
    std::vector<Placed> expected;
  };
  // Open plans are labelled by their day relative to Wednesday 5 March. Before today is 未完成 (4
  // March), today up to Sunday is 进行中 (5 and 6 March), and after this week is 未开始 (12 March).
  // Importance 4 goes to section 1 only, over the whole span 17 February to 16 March. Other listed
  // plans go to section 2, section 3 or both, since a completion in the previous weeks and a
  // reminder in the next fortnight are judged separately.
  const Case cases[] = {
      {"importance 5 is never listed",
       {{"importance", 5}, {"remindAt", at("2025-03-06")}, {"completedAt", at("2025-02-20")}}, {}},
      {"a key item due this Thursday",
       {{"importance", 4}, {"remindAt", at("2025-03-06")}}, {{1, "2025-03-06", "进行中", DateKind::kPlan}}},
      {"a key item without reminder, completed in range, is dated by its completion",
       {{"importance", 4}, {"completedAt", at("2025-02-20")}, {"status", "done"}},
       {{1, "2025-02-20", "已完成", DateKind::kCompletion}}},
      {"a key item's range ends on the last day of the next fortnight",
       {{"importance", 4}, {"remindAt", at("2025-03-16", "23:59:59")}}, {{1, "2025-03-16", "未开始", DateKind::kPlan}}},
      {"and starts on the first day of the previous two weeks",
       {{"importance", 4}, {"remindAt", at("2025-02-17", "00:00:00")}}, {{1, "2025-02-17", "未完成", DateKind::kPlan}}},
      {"a key item the day after the range", {{"importance", 4}, {"remindAt", at("2025-03-17", "00:00:00")}}, {}},
      {"a key item the day before the range", {{"importance", 4}, {"remindAt", at("2025-02-16", "23:59:59")}}, {}},
      {"a key item in range with a completion date outside it shows the completion",
       {{"importance", 4}, {"remindAt", at("2025-03-04")}, {"completedAt", at("2025-03-20")}},
       {{1, "2025-03-20", "已完成", DateKind::kCompletion}}},
      {"an ordinary plan reminded in the previous weeks and not done",
       {{"importance", 2}, {"remindAt", at("2025-02-20")}}, {{2, "2025-02-20", "未完成", DateKind::kPlan}}},
      {"an ordinary plan due this Thursday, today being Wednesday",
       {{"importance", 3}, {"remindAt", at("2025-03-06")}}, {{3, "2025-03-06", "进行中", DateKind::kPlan}}},
      {"due today is in progress", {{"remindAt", at("2025-03-05", "23:00:00")}},
       {{3, "2025-03-05", "进行中", DateKind::kPlan}}},
      {"due yesterday and not done", {{"remindAt", at("2025-03-04")}}, {{3, "2025-03-04", "未完成", DateKind::kPlan}}},
      {"due next Wednesday has not started", {{"remindAt", at("2025-03-12")}},
       {{3, "2025-03-12", "未开始", DateKind::kPlan}}},
      {"done this week, completed last week: in section 2 and in section 3",
       {{"status", "done"}, {"remindAt", at("2025-03-04")}, {"completedAt", at("2025-02-27")}},
       {{2, "2025-02-27", "已完成", DateKind::kCompletion}, {3, "2025-03-04", "已完成", DateKind::kPlan}}},
      {"a repeating plan completed last week and due next week counts as finished",
       {{"status", "pending"}, {"remindAt", at("2025-03-12")}, {"completedAt", at("2025-02-27")}},
       {{2, "2025-02-27", "已完成", DateKind::kCompletion}, {3, "2025-03-12", "未开始", DateKind::kPlan}}},
      {"done without completion time: dated by updatedAt",
       {{"status", "done"}, {"updatedAt", at("2025-02-25")}, {"remindAt", at("2025-02-18")}},
       {{2, "2025-02-25", "已完成", DateKind::kCompletion}}},
      {"done without completion or update time: dated by the reminder",
       {{"status", " done "}, {"updatedAt", "不详"}, {"remindAt", at("2025-02-26")}},
       {{2, "2025-02-26", "已完成", DateKind::kCompletion}}},
      {"done long ago is in no section", {{"status", "done"}, {"completedAt", at("2025-01-02")}}, {}},
      {"not done without a reminder is in no section", {{"importance", 3}, {"completedAt", "坏掉的时间"}}, {}},
      {"an importance text is no importance: ordinary",
       {{"importance", "4"}, {"remindAt", at("2025-03-06")}}, {{3, "2025-03-06", "进行中", DateKind::kPlan}}},
      {"a blank title leaves the plan out", {{"title", " \t "}, {"remindAt", at("2025-03-06")}}, {}},
      {"a title that is not text leaves the plan out", {{"title", 7}, {"remindAt", at("2025-03-06")}}, {}},
  };
  // Needed although the times carry offsets, because the day is taken in the local zone. Midnight
  // of 17 February at +08:00 is 16:00Z on 16 February, which in UTC would fall one day before the
  // range.
  ScopedTimeZone zone("Asia/Shanghai");
  // Passed in directly, so this test installs no clock.
  const CivilDate today{2025, 3, 5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases are const, so the default title goes into a copy.
    Json plan = c.plan;
    // Added only when the key is missing, so the cases with a blank title or the number 7 keep
    // what they are meant to test.
    if (!plan.contains("title")) plan["title"] = "计划";
    // One plan per call, so that no other plan can supply an expected entry or hide a wrong one.
    const BiweeklyData data = compute_biweekly(std::vector<Json>{plan}, {}, today);
    EXPECT_EQ(placements(data), c.expected);
  }
  // Entries that are not objects have no title.
  const BiweeklyData data = compute_biweekly(std::vector<Json>{"计划", 3, nullptr}, {}, today);
  // A bare string, a number and null must be passed over without an exception and without an
  // entry.
  EXPECT_EQ(placements(data), std::vector<Placed>{});
}

// The two candidate days lie on either side of a section border: 2 March closes the previous two
// weeks and 3 March opens the next fortnight. Changing only the zone therefore moves the plan from
// section 3 to section 2. The label stays 未完成, because both days are before 5 March.
TEST(BiweeklyReportTest, LocalDaysDependOnTheZone) {
  // 17:00Z on Sunday 2 March is 01:00 on Monday 3 March in Shanghai.
  const Json plan = {{"title", "周会"}, {"remindAt", "2025-03-02T17:00:00.000Z"}};
  ScopedTimeZone zone("Asia/Shanghai");
  EXPECT_EQ(placements(compute_biweekly(std::vector<Json>{plan}, {}, {2025, 3, 5})),
            (std::vector<Placed>{{3, "2025-03-03", "未完成", DateKind::kPlan}}));
  // Replaces the zone within the same scope; the plan text and the report day stay as they were.
  zone.set("America/New_York");
  EXPECT_EQ(placements(compute_biweekly(std::vector<Json>{plan}, {}, {2025, 3, 5})),
            (std::vector<Placed>{{2, "2025-03-02", "未完成", DateKind::kPlan}}));
}

// An item's text is the trimmed summary, or the trimmed content when the summary is blank or not a
// text. The first plan has both and keeps its summary.
TEST(BiweeklyReportTest, ItemsCarryTrimmedTitleAndText) {
  ScopedTimeZone zone("UTC");
  const std::vector<Json> plans = {
      {{"title", "  周报  "}, {"summary", "  已交  "}, {"content", "正文"}, {"remindAt", "2025-03-06T01:00:00Z"}},
      {{"title", "复盘"}, {"summary", "   "}, {"content", "\n- [ ] 要点\n"}, {"remindAt", "2025-03-06T01:00:00Z"}},
      {{"title", "空白"}, {"summary", 3}, {"remindAt", "2025-03-06T01:00:00Z"}},
  };
  const BiweeklyData data = compute_biweekly(plans, {}, {2025, 3, 5});
  // An assertion rather than an expectation, since the lines below index up to 2 and must not run
  // on a shorter list.
  ASSERT_EQ(data.next_items.size(), 3u);
  EXPECT_EQ(data.next_items[0].title, "周报");
  EXPECT_EQ(data.next_items[0].text, "已交");
  EXPECT_EQ(data.next_items[1].title, "复盘");
  // Only the outer line feeds go; the list marker inside the content is kept.
  EXPECT_EQ(data.next_items[1].text, "- [ ] 要点");
  // The summary is a number and there is no content, so nothing is left to show.
  EXPECT_EQ(data.next_items[2].text, "");
}

// Titles compare by their UTF-8 bytes, not by a locale: "B" (42) comes before "a" (61), then 乙 (E4
// B9 99), then 甲 (E7 94 B2). The date ranks first, so "b" on 7 March is last although it is stored
// first.
TEST(BiweeklyReportTest, ListsAreOrderedByDateThenTitleBytes) {
  ScopedTimeZone zone("UTC");
  auto due = [](const char* title, const char* day) {
    return Json{{"title", title}, {"remindAt", std::string(day) + "T09:00:00Z"}, {"id", title}};
  };
  std::vector<Json> plans = {due("b", "2025-03-07"), due("乙", "2025-03-06"), due("B", "2025-03-06"),
                             due("a", "2025-03-06"), due("甲", "2025-03-06")};
  // Two plans with the same date and title keep their store order.
  plans.push_back({{"title", "a"}, {"summary", "second a"}, {"remindAt", "2025-03-06T01:00:00Z"}});
  const BiweeklyData data = compute_biweekly(plans, {}, {2025, 3, 5});
  EXPECT_EQ(titles_of(data.next_items), (std::vector<std::string>{"B", "a", "a", "乙", "甲", "b"}));
  // The second "a" is due at 01:00 and the first at 09:00, yet the first stays ahead. Only the day
  // takes part in the order, not the time of day.
  EXPECT_EQ(data.next_items[2].text, "second a");
}

// Section 2 holds three plans, one completed and two open, so sec2 is the sum of sec2_done and
// sec2_open (1 + 2). The key item due on 6 March lies in the next fortnight too, but counts in
// sec1 alone, which leaves sec3 with the plan of 10 March.
TEST(BiweeklyReportTest, CountsSplitSectionTwoByLabel) {
  ScopedTimeZone zone("UTC");
  FakeClock now(ms("2025-03-05T12:00:00.000Z"));
  ScopedClock installed(now);
  const Store store = store_with({
      {{"title", "重点"}, {"importance", 4}, {"remindAt", "2025-03-06T01:00:00Z"}},
      {{"title", "已做"}, {"status", "done"}, {"completedAt", "2025-02-20T01:00:00Z"}},
      {{"title", "未做一"}, {"remindAt", "2025-02-21T01:00:00Z"}},
      {{"title", "未做二"}, {"remindAt", "2025-02-22T01:00:00Z"}},
      {{"title", "下周"}, {"remindAt", "2025-03-10T01:00:00Z"}},
  });
  // Comparing the whole text also catches a key that is added, renamed or lost.
  EXPECT_EQ(biweekly_report_json(make_biweekly_report(store, std::nullopt)).dump(),
            R"({"counts":{"sec1":1,"sec2":3,"sec2_done":1,"sec2_open":2,"sec3":1},)"
            R"("excluded_tags":[],"file_name":"双周例会汇报材料_20250217-20250302.docx","ok":true,)"
            R"("period":{"next":["2025-03-03","2025-03-16"],"prev":["2025-02-17","2025-03-02"],)"
            R"("sec1":["2025-02-17","2025-03-16"],"week":["2025-03-03","2025-03-09"]}})");
}

// Which tags a request leaves out: its own list, or the stored choice with its fallback to
// the monthly report's noReport tags while the key is absent.
TEST(BiweeklyReportTest, ExcludedTagsComeFromTheRequestOrTheSettings) {
  // 会议 and 出差 are flagged noReport and 项目 is not, so the fallback and an explicit choice give
  // different results.
  const Json tags = {{{"name", "会议"}, {"noReport", true}}, {{"name", "项目"}}, {{"name", "出差"}, {"noReport", true}}};
  struct Case {
    const char* name;
    Json settings;
    // nullopt asks for the stored choice, while a present but empty list is a choice of its own
    // and excludes nothing.
    std::optional<std::vector<std::string>> requested;
    const char* answered;     // excluded_tags
    // Starts from three, and each excluded tag that exists takes away the one plan carrying it.
    int sec3;                 // of the three plans below, one per tag
  };
  // A stored list is cleaned before it is answered: the blanks, the repeat, the unknown name and
  // the 5 drop out, leaving 项目 and 出差 and thus one plan. A requested list is echoed as sent,
  // blanks and unknown name included, yet its filter still matches the trimmed 项目 and leaves two
  // plans.
  const Case cases[] = {
      {"null without the key: the noReport tags, in list order", Json::object(), std::nullopt,
       R"(["会议","出差"])", 1},
      {"null with an empty stored list: nothing excluded", {{"biweeklyExcludedTags", Json::array()}}, std::nullopt,
       "[]", 3},
      {"null with a stored list: trimmed, existing, each once",
       {{"biweeklyExcludedTags", {" 项目 ", "项目", "无此标签", 5, "", "出差"}}}, std::nullopt,
       R"(["项目","出差"])", 1},
      {"null with a stored value that is not a list: nothing excluded", {{"biweeklyExcludedTags", "会议"}},
       std::nullopt, "[]", 3},
      {"an array is answered unchanged and filters by its existing trimmed names", Json::object(),
       std::vector<std::string>{" 项目 ", "无此标签"}, R"([" 项目 ","无此标签"])", 2},
      {"an empty array excludes nothing, noReport tags included", Json::object(), std::vector<std::string>{}, "[]",
       3},
  };
  ScopedTimeZone zone("UTC");
  FakeClock now(ms("2025-03-05T12:00:00.000Z"));
  ScopedClock installed(now);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The plans' tags have stray blanks too (" 项目", "出差 "), so matching has to trim both sides.
    // All reminders fall on 6 March with no importance set, which puts each plan in section 3
    // unless a tag removes it.
    const Store store = store_with(
        {
            {{"title", "周会"}, {"tags", {"会议"}}, {"remindAt", "2025-03-06T01:00:00Z"}},
            {{"title", "立项"}, {"tags", {" 项目", "杂事"}}, {"remindAt", "2025-03-06T01:00:00Z"}},
            {{"title", "外出"}, {"tags", {"出差 "}}, {"remindAt", "2025-03-06T01:00:00Z"}},
        },
        tags, c.settings);
    const Json answer = biweekly_report_json(make_biweekly_report(store, c.requested));
    EXPECT_EQ(answer.at("excluded_tags").dump(), c.answered);
    EXPECT_EQ(answer.at("counts").at("sec3"), c.sec3);
  }
}

TEST(BiweeklyReportTest, StoringExclusionsKeepsExistingNamesOnce) {
  // Has to exist before the first store call, because settings.json is written into this folder.
  testing::TempDataHome home;
  Store store = store_with({}, {{{"name", "会议"}, {"noReport", true}}, {{"name", "项目"}}, {{"name", "出差"}}});
  // Reduces to 项目, 出差, 会议: unknown and blank names go, the second 项目 is a repeat, and "会议 "
  // matches once trimmed. The order is that of the request, not of the tag list, where 会议 comes
  // first.
  const std::vector<std::string> names = {" 项目", "不存在", "", "   ", "项目", "出差", "会议 "};

  EXPECT_EQ(store_biweekly_excluded_tags(store, names).dump(), R"({"excluded":["项目","出差","会议"],"ok":true})");
  const Json written = *parse_json(*testing::read_file(home / "settings.json"));
  // Reads the file back, so the list is known to be stored and not merely answered.
  EXPECT_EQ(written.at("biweeklyExcludedTags").dump(), R"(["项目","出差","会议"])");

  // Once an empty list is stored, noReport no longer speaks for the biweekly report.
  EXPECT_EQ(store_biweekly_excluded_tags(store, {}).dump(), R"({"excluded":[],"ok":true})");
  // Reads the settings held in memory, which the call above must have updated as well. 会议 is still
  // flagged noReport, so a fallback would answer it here instead of an empty list.
  EXPECT_EQ(biweekly_excluded_tags(store.settings, std::vector<Json>(store.settings.at("tags").begin(),
                                                                     store.settings.at("tags").end())),
            std::vector<std::string>{});
  const Json rewritten = *parse_json(*testing::read_file(home / "settings.json"));
  // The key has to stay as an empty array; if it were removed, the noReport fallback would apply
  // again.
  EXPECT_EQ(rewritten.at("biweeklyExcludedTags"), Json::array());
}

}  // namespace
}  // namespace vaskel
