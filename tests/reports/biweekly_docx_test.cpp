/*
 * Checks the biweekly report from its single lines of text up to the finished .docx file. The same
 * small report and fixed time feed the golden comparison of the XML parts and the check of the zip
 * package, so the two can be held against each other. Other tests build their own data for
 * wording, rounding and escaping, and the last goes the whole way from a store to a file on disk.
 * Tests that look at the document properties pin the time zone first, because those hold local
 * time.
 */
#include "reports/biweekly_docx.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/file_system.h"
#include "base/scoped_time_zone.h"
#include "reports/docx_xml.h"
#include "reports/report_test_support.h"
#include "reports/zip_reader.h"
#include "reports/zip_writer.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::ms;
using testing::ScopedTimeZone;
using testing::store_with;

// The order counts: the package must list its entries this way, and the tests pick document.xml by
// index 3 and core.xml by index 5.
constexpr const char* kEntryNames[] = {"[Content_Types].xml",  "_rels/.rels",       "word/_rels/document.xml.rels",
                                       "word/document.xml",    "word/styles.xml",   "docProps/core.xml",
                                       "docProps/app.xml"};

BiweeklyItem item(std::string title, std::string text, std::string date, std::string_view label, DateKind kind) {
  return BiweeklyItem{std::move(title), std::move(text), std::move(date), label, kind};
}

// A small document: one item or two in each section, with texts that need escaping.
BiweeklyData small_report() {
  BiweeklyData data;
  data.periods = biweekly_periods({2025, 3, 5});
  data.key_items = {item("验收方案", "确认 A&B 两期", "2025-03-06", kLabelInProgress, DateKind::kPlan)};
  data.previous_items = {item("周报", "", "2025-02-20", kLabelDone, DateKind::kCompletion),
                         item("<w:p>注入</w:p>", "引号\"与'撇号'", "2025-02-21", kLabelOpen, DateKind::kPlan)};
  // These counts are set by hand and have to agree with the two previous items above.
  data.previous_done = 1;
  data.previous_open = 1;
  data.next_items = {item("例会", "", "2025-03-06", kLabelInProgress, DateKind::kPlan),
                     item("培训", "报名", "2025-03-12", kLabelNotStarted, DateKind::kPlan)};
  return data;
}

// 2025-03-05T09:30:00.250 in Shanghai.
WallTime fixed_time() { return WallTime{ms("2025-03-05T01:30:00.000Z") / 1000, 250'000'000}; }

// The folder comes from a macro that the build has to define.
std::string golden_path(const std::string& name) { return std::string(VASKEL_REPORTS_GOLDEN_DIR) + "/" + name; }

// Compares with the golden file, or rewrites it when VASKEL_UPDATE_GOLDEN is set.
void expect_golden(const std::string& name, const std::string& actual) {
  // In this mode nothing is compared and the test passes, so the rewritten files need to be looked
  // over before they are kept.
  if (std::getenv("VASKEL_UPDATE_GOLDEN") != nullptr) {
    testing::write_file(golden_path(name), actual);
    return;
  }
  const std::optional<std::string> golden = testing::read_file(golden_path(name));
  // ASSERT leaves only this helper, so the calling test goes on to its other parts. It also keeps
  // the next line from reading an empty optional.
  ASSERT_TRUE(golden.has_value()) << "missing golden file " << name;
  EXPECT_EQ(actual, *golden) << "golden " << name;
}

// Counts matches that do not overlap. The needle must not be empty, or the search would find the
// same place forever.
std::size_t count(std::string_view text, std::string_view needle) {
  std::size_t found = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) {
    ++found;
  }
  return found;
}

// at throws if there are fewer than four parts, where plain indexing would read past the end.
std::string document_of(const std::vector<DocxPart>& parts) { return parts.at(3).xml; }

TEST(BiweeklyDocxTest, EveryPartMatchesItsGoldenXml) {
  ScopedTimeZone zone("Asia/Shanghai");
  const std::vector<DocxPart> parts = biweekly_docx_parts(small_report(), fixed_time());
  // The part names contain slashes and brackets, so the golden files go by simpler names. at
  // throws on a part that has no entry here.
  const std::map<std::string, std::string> golden_names = {
      {"[Content_Types].xml", "content-types.xml"}, {"_rels/.rels", "package-rels.xml"},
      {"word/_rels/document.xml.rels", "document-rels.xml"}, {"word/document.xml", "document.xml"},
      {"word/styles.xml", "styles.xml"}, {"docProps/core.xml", "core.xml"}, {"docProps/app.xml", "app.xml"}};
  // Fatal, because the loop uses the same index into the seven expected names.
  ASSERT_EQ(parts.size(), 7u);
  for (std::size_t index = 0; index < parts.size(); ++index) {
    EXPECT_EQ(parts[index].name, kEntryNames[index]);
    expect_golden(golden_names.at(parts[index].name), parts[index].xml);
    // One line each, starting with the declaration.
    EXPECT_TRUE(parts[index].xml.starts_with(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><)"));
    EXPECT_EQ(parts[index].xml.find('\n'), std::string::npos) << parts[index].name;
  }
}

TEST(BiweeklyDocxTest, AnEmptyReportKeepsEveryHeadingAndTheFixedLines) {
  BiweeklyData empty;
  empty.periods = biweekly_periods({2025, 3, 5});
  const std::string document = document_of(biweekly_docx_parts(empty, fixed_time()));
  expect_golden("document-empty.xml", document);
  EXPECT_EQ(count(document, "（本周期无相关事项）"), 3u);
  // With no previous items there is nothing to sum up, so the summary sentence is left out
  // altogether.
  EXPECT_EQ(count(document, "综上"), 0u);
  for (const char* heading :
       {"一、重点跟踪事项情况", "二、上双周（月）工作完成情况", "三、下双周（月）工作计划", "四、其他事项"}) {
    EXPECT_EQ(count(document, heading), 1u) << heading;
  }
  // Title, four headings, three empty lines, two fixed lines of section 4.
  EXPECT_EQ(count(document, "<w:p>"), 10u);
}

TEST(BiweeklyDocxTest, PackageHoldsSevenStoredEntriesInOrder) {
  ScopedTimeZone zone("Asia/Shanghai");
  const Result<std::string> package = build_biweekly_docx(small_report(), fixed_time());
  ASSERT_TRUE(package.ok()) << package.error();
  // Builds the parts a second time from equal inputs, which works because the output depends on
  // nothing else that changes between the calls.
  const std::vector<DocxPart> parts = biweekly_docx_parts(small_report(), fixed_time());

  const testing::ReadArchive archive = testing::read_zip(*package);
  EXPECT_EQ(archive.disk_entries, 7);
  EXPECT_EQ(archive.total_entries, 7);
  ASSERT_EQ(archive.entries.size(), 7u);
  for (std::size_t index = 0; index < 7; ++index) {
    const testing::ReadEntry& entry = archive.entries[index];
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(entry.name, kEntryNames[index]);
    EXPECT_EQ(entry.data, parts[index].xml);
    // Method 0 means stored without compression, so the entry's bytes are the XML itself.
    EXPECT_EQ(entry.local.method, 0);
    EXPECT_EQ(entry.local.crc, zip_crc32(parts[index].xml));
    // A zip file describes each entry twice, in front of its data and in the central directory.
    // Readers may use either, so the two must agree.
    EXPECT_EQ(entry.local, entry.central);
  }
}

TEST(BiweeklyDocxTest, ItemLinesShowNumberTitleTextAndDateNote) {
  struct Case {
    BiweeklyItem item;
    NotStartedLabel not_started;
    const char* first;
    const char* second;
  };
  // The full stop before the text appears only when there is a text. The date is called completion
  // time or planned time according to its kind. Hiding applies only to the not-started label: the
  // in-progress item in the last row keeps its label under the same option.
  const Case cases[] = {
      {item("周报", "已交", "2025-02-20", kLabelDone, DateKind::kCompletion), NotStartedLabel::kShown, "3.周报",
       "。已交（完成时间：2025-02-20，已完成）"},
      {item("周报", "", "2025-02-20", kLabelOpen, DateKind::kPlan), NotStartedLabel::kShown, "3.周报",
       "（计划时间：2025-02-20，未完成）"},
      {item("培训", "", "2025-03-12", kLabelNotStarted, DateKind::kPlan), NotStartedLabel::kShown, "3.培训",
       "（计划时间：2025-03-12，未开始）"},
      {item("培训", "报名", "2025-03-12", kLabelNotStarted, DateKind::kPlan), NotStartedLabel::kHidden, "3.培训",
       "。报名（计划时间：2025-03-12）"},
      {item("例会", "", "2025-03-06", kLabelInProgress, DateKind::kPlan), NotStartedLabel::kHidden, "3.例会",
       "（计划时间：2025-03-06，进行中）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    EXPECT_EQ(biweekly_item_line(3, c.item, c.not_started),
              docx_two_run_paragraph(c.first, Weight::kPlain, c.second, Weight::kPlain));
  }
}

TEST(BiweeklyDocxTest, SummaryRoundsHalvesToEvenAndListsFiveOpenTitles) {
  struct Case {
    int done;
    int open;
    const char* text;
  };
  // 1 of 16 is 6.25% and 1 of 80 is 1.25%, and both ties go to the even digit: 6.2 and 1.2. Five
  // open titles are listed without a total, while with seven the first five are followed by the
  // total. With none open, the list and the request to follow up are dropped.
  const Case cases[] = {
      {2, 1, "综上，上双周共列入非重点工作计划 3 项，已完成 2 项、未完成 1 项，完成率 66.7%；未完成事项：开1，需持续跟踪。"},
      {1, 15,
       "综上，上双周共列入非重点工作计划 16 项，已完成 1 项、未完成 15 项，完成率 6.2%；"
       "未完成事项：开1；开2；开3；开4；开5 等 15 项，需持续跟踪。"},
      {1, 79,
       "综上，上双周共列入非重点工作计划 80 项，已完成 1 项、未完成 79 项，完成率 1.2%；"
       "未完成事项：开1；开2；开3；开4；开5 等 79 项，需持续跟踪。"},
      {3, 0, "综上，上双周共列入非重点工作计划 3 项，已完成 3 项、未完成 0 项，完成率 100.0%。"},
      {0, 5,
       "综上，上双周共列入非重点工作计划 5 项，已完成 0 项、未完成 5 项，完成率 0.0%；"
       "未完成事项：开1；开2；开3；开4；开5，需持续跟踪。"},
      {0, 7,
       "综上，上双周共列入非重点工作计划 7 项，已完成 0 项、未完成 7 项，完成率 0.0%；"
       "未完成事项：开1；开2；开3；开4；开5 等 7 项，需持续跟踪。"},
      {1, 7,
       "综上，上双周共列入非重点工作计划 8 项，已完成 1 项、未完成 7 项，完成率 12.5%；"
       "未完成事项：开1；开2；开3；开4；开5 等 7 项，需持续跟踪。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BiweeklyData data;
    // Open and done items interleave: only the open titles are listed, in list order.
    int opened = 0, finished = 0;
    // For 2 done and 1 open this gives open 1, done 1, done 2. Each round adds one of each kind
    // for as long as that kind is still needed.
    while (opened < c.open || finished < c.done) {
      if (opened < c.open) {
        ++opened;
        data.previous_items.push_back(item("开" + std::to_string(opened), "", "2025-02-20", kLabelOpen, DateKind::kPlan));
      }
      if (finished < c.done) {
        ++finished;
        data.previous_items.push_back(item("完" + std::to_string(finished), "", "2025-02-20", kLabelDone, DateKind::kCompletion));
      }
    }
    // The counts must match the items just added, since the sentence combines the numbers with the
    // titles.
    data.previous_done = static_cast<std::size_t>(c.done);
    data.previous_open = static_cast<std::size_t>(c.open);
    EXPECT_EQ(biweekly_summary_text(data), c.text);
  }
}

TEST(BiweeklyDocxTest, HostileTextsStayText) {
  BiweeklyData data;
  data.periods = biweekly_periods({2025, 3, 5});
  std::string long_title;
  // 5000 of these characters need escaping, which makes the title much longer in the XML. It must
  // still arrive whole, in a single run.
  for (int index = 0; index < 10'000; ++index) long_title += index % 2 == 0 ? "长" : "<";
  data.key_items = {item(long_title, "", "2025-03-06", kLabelInProgress, DateKind::kPlan),
                    item("<w:p><w:r><w:t>伪造</w:t></w:r></w:p>", "响铃\x07结束\t制表\n换行", "2025-03-07",
                         kLabelInProgress, DateKind::kPlan)};
  const std::string document = document_of(biweekly_docx_parts(data, fixed_time()));

  std::string escaped_title;
  for (int index = 0; index < 10'000; ++index) escaped_title += index % 2 == 0 ? "长" : "&lt;";
  EXPECT_EQ(count(document, ">1." + escaped_title + "</w:t>"), 1u);
  // The forged tags have to come out as visible text, number and all.
  EXPECT_EQ(count(document, "2.&lt;w:p&gt;&lt;w:r&gt;&lt;w:t&gt;伪造&lt;/w:t&gt;&lt;/w:r&gt;&lt;/w:p&gt;</w:t>"), 1u);
  EXPECT_EQ(count(document, "。响铃结束\t制表\n换行（计划时间：2025-03-07，进行中）"), 1u);
  // XML 1.0 does not allow this control character even in escaped form, so it is dropped, while
  // tab and line break are allowed and stay.
  EXPECT_EQ(document.find('\x07'), std::string::npos);
  // Title, four headings, two items, two empty lines, two fixed lines: no paragraph was forged.
  EXPECT_EQ(count(document, "<w:p>"), 11u);
}

TEST(BiweeklyDocxTest, ExportIsBuiltFromTheStoreAndWrittenAtomically) {
  ScopedTimeZone zone("Asia/Shanghai");
  FakeClock now(ms("2025-03-05T01:30:00.000Z"));
  ScopedClock installed(now);
  // Both plans are due at the same moment, so only the tag marked noReport can be what keeps the
  // second out.
  const Store store = store_with(
      {
          {{"title", "周会纪要"}, {"remindAt", "2025-03-06T01:00:00.000Z"}},
          {{"title", "私事"}, {"tags", {"休假"}}, {"remindAt", "2025-03-06T01:00:00.000Z"}},
      },
      {{{"name", "休假"}, {"noReport", true}}});
  const Result<BiweeklyExport> exported = prepare_biweekly_export(store, std::nullopt);
  ASSERT_TRUE(exported.ok()) << exported.error();
  // The name carries the two weeks before the current period: 17 February to 2 March is 14 days,
  // Monday to Sunday.
  EXPECT_EQ(exported->file_name, "双周例会汇报材料_20250217-20250302.docx");
  const testing::ReadArchive archive = testing::read_zip(exported->package);
  ASSERT_EQ(archive.entries.size(), 7u);
  EXPECT_EQ(count(archive.entries[3].data, "1.周会纪要"), 1u);
  EXPECT_EQ(count(archive.entries[3].data, "私事"), 0u);
  // The fixed clock stands at 01:30 UTC, which is 09:30 in the pinned zone. The time must appear
  // twice in the properties.
  EXPECT_EQ(count(archive.entries[5].data, "2025-03-05T09:30:00+08:00"), 2u);

  const testing::TempDir folder;
  const fs::path target = folder / exported->file_name;
  ASSERT_TRUE(write_biweekly_docx(target, exported->package).ok());
  EXPECT_EQ(testing::read_file(target), exported->package);

  // A failed write reports the writer's text and leaves the earlier file as it was.
  FaultInjectingFileSystem faults;
  ScopedFileSystem installed_faults(faults);
  // The rename is the last step that can fail, when the new content is already in the temporary
  // file. Failing there tests both that the old report survives and that the temporary file is
  // removed.
  faults.fail(FileStep::kRename, ENOSPC);
  const Status failed = write_biweekly_docx(target, "replacement");
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().starts_with("rename 失败: ")) << failed.error();
  EXPECT_EQ(testing::read_file(target), exported->package);
  EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
}

}  // namespace
}  // namespace vaskel
