// The report commands through the dispatcher on the headless shell: the two exclusion
// commands and what they store in settings.json, the figures as thin wrappers, and both
// exports: the order of the monthly export's checks with the 8 MiB boundary, the save dialog
// in the default folder with the proposed names, the file on disk, the opening of the saved
// file, a cancel and a failing write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "base/scoped_time_zone.h"
#include "commands/report_commands.h"
#include "reports/biweekly_docx.h"
#include "store/store.h"
#include "support/headless_fixture.h"

namespace vaskel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::HeadlessFixture;
using testing::HeadlessFixtureOptions;

// Makes a fresh registry holding just the report commands. A failed registration throws its own
// error text, because gtest's ASSERT macros cannot be used in a function that returns a value.
std::shared_ptr<const CommandRegistry> report_registry() {
  auto registry = std::make_shared<CommandRegistry>();
  if (Status registered = register_report_commands(*registry); !registered) {
    throw std::runtime_error(registered.error());
  }
  return registry;
}

// Always writes noReport, even when false, so an expected tag built here matches a stored one only
// if the stored entry carries the key too.
Json tag(std::string name, bool no_report = false) {
  return Json{{"name", std::move(name)}, {"color", "#5B7CFA"}, {"noReport", no_report}};
}

// Done in June 2025 (the fixture's clock stands at 2025-06-15T12:00:00Z), reminded the same day.
Json done_plan(std::string id, Json tags) {
  // The id is copied into both fields and not moved, since the title still needs it. 02:00Z is
  // 10:00 in Shanghai, so the completion day is June 10 in either zone.
  return Json{{"id", id},           {"title", "计划 " + id},
              {"status", "done"},   {"tags", std::move(tags)},
              {"importance", 3},    {"remindAt", "2025-06-10T01:00:00.000Z"},
              {"completedAt", "2025-06-10T02:00:00.000Z"},
              {"updatedAt", "2025-06-10T02:00:00.000Z"}};
}

// The files a test starts from. By default there are three tags, of which only 学习 is already left
// out of the monthly report, so a test can see a flag being cleared as well as set.
struct Seed {
  Json settings = Json{{"tags", Json::array({tag("会议"), tag("学习", true), tag("出差")})}};
  std::vector<Json> done_plans;
};

class Harness {
 public:
  explicit Harness(Seed seed = {}) : zone("Asia/Shanghai") {
    HeadlessFixtureOptions options;
    options.registry = report_registry();
    options.data_files.push_back({"settings.json", dump_compact(seed.settings)});
    // With no plans given, plans-archive.json is not seeded at all, which differs from seeding it
    // with an empty list.
    if (!seed.done_plans.empty()) {
      options.data_files.push_back(
          {"plans-archive.json", dump_compact(Json{{"plans", seed.done_plans}, {"version", 1}})});
    }
    fixture = std::make_unique<HeadlessFixture>(std::move(options));
    // The save dialogs are expected to start in this folder, so the temporary home keeps exports
    // away from the real one.
    shell().set_known_folder(KnownFolder::kHome, home.path());
    // Drops whatever the start-up logged, so that the checks for "emit " lines see only what the
    // test's own commands caused.
    shell().clear_log();
  }

  HeadlessShell& shell() { return *fixture->shell; }

  // Hands back the raw Result, for tests that expect the dispatcher to refuse. The fixture is
  // settled before returning, so checks on files, log and dialogs come after that step.
  Result<Json> try_call(std::string name, Json arguments) {
    Result<Json> answer = shell().invoke("main", std::move(name), std::move(arguments));
    fixture->settle();
    return answer;
  }
  // For commands that must get an answer. A body that answers {"ok": false} still counts as
  // answered; only a refused call fails the expectation. The test then goes on with the text
  // "<refused>", on which a later at("ok") throws instead of passing by accident.
  Json call(std::string name, Json arguments) {
    Result<Json> answer = try_call(name, std::move(arguments));
    EXPECT_TRUE(answer.ok()) << name << ": " << (answer ? "" : answer.error());
    return answer ? *answer : Json("<refused>");
  }

  // Raw bytes, so a test can prove that the file was not rewritten at all, which a comparison of
  // parsed JSON would miss.
  std::string settings_bytes() const {
    return testing::read_file(fixture->data_home / "settings.json").value_or("<missing>");
  }
  Json settings_file() const { return parse_json(settings_bytes()).value(); }
  // name -> noReport, as settings.json holds them.
  std::map<std::string, bool> stored_flags() const {
    std::map<std::string, bool> flags;
    const Json settings = settings_file();
    for (const Json& entry : settings.at("tags")) {
      // An entry without noReport reads as false. Entries with the same name collapse into the
      // last one, so this map cannot show duplicates; compare the whole tags array for that.
      flags[entry.at("name").get<std::string>()] = entry.value("noReport", false);
    }
    return flags;
  }
  // Queues the path the next dialog answers with. With nothing queued a dialog comes back as a
  // cancel, which several tests rely on.
  void answer_dialog(std::filesystem::path path) { shell().queue_dialog_answer(std::optional(std::move(path))); }

  // The order of these members matters. The zone is set before the fixture is built, and as
  // members are destroyed in reverse, the fixture goes first while the home folder and the zone
  // still exist.
  testing::ScopedTimeZone zone;
  testing::TempDir home{"vaskel-home"};
  std::unique_ptr<HeadlessFixture> fixture;
};

// Compared as whole objects, so an answer with an extra key, such as a path beside the cancel,
// fails the test.
Json canceled() { return Json{{"ok", false}, {"canceled", true}}; }
Json failure(std::string_view error) { return Json{{"ok", false}, {"error", error}}; }

// ---- set_report_excluded_tags ---------------------------------------------------------------

TEST(SetReportExcludedTags, StoresTheChoiceAsTheTagsNoReportFlags) {
  // The names sent, and the flags expected afterwards for all three seeded tags, not only for
  // those named.
  struct Case {
    std::vector<std::string> names;
    std::map<std::string, bool> flags;
  };
  // The names replace the earlier choice. In the first row " 会议 " is trimmed and matches, the
  // empty and the unknown name are dropped, and 学习, flagged by the seed, is cleared because it is
  // not named. A repeated name counts once, and an empty list clears every flag.
  const Case cases[] = {
      {{" 会议 ", "", "不存在"}, {{"会议", true}, {"学习", false}, {"出差", false}}},
      {{"出差", "学习", "出差"}, {{"会议", false}, {"学习", true}, {"出差", true}}},
      {{}, {{"会议", false}, {"学习", false}, {"出差", false}}},
  };
  for (const Case& row : cases) {
    // A new harness for each row, so that each starts from the seeded flags and not from the
    // previous row's result.
    Harness harness;
    const Json answer = harness.call("set_report_excluded_tags", {{"names", row.names}});
    EXPECT_EQ(harness.stored_flags(), row.flags) << ::testing::PrintToString(row.names);
    EXPECT_EQ(answer, (Json{{"ok", true}, {"tags", harness.settings_file().at("tags")}}));
    // Stored without the after-change step: no page hears of it.
    EXPECT_THAT(harness.shell().log_lines("emit "), IsEmpty());
  }
}

TEST(SetReportExcludedTags, WritesBackTheCleanListAndKeepsOtherSettings) {
  Seed seed;
  // Three untidy entries: one without a name, a second 会议 with the opposite flag, and a name with
  // spaces around it.
  seed.settings = Json{{"theme", "dark"},
                       {"tags", Json::array({tag("会议"), Json{{"color", "#111111"}}, tag("会议", true),
                                             tag(" 学习 ")})}};
  Harness harness(seed);
  harness.call("set_report_excluded_tags", {{"names", {"学习"}}});
  const Json settings = harness.settings_file();
  EXPECT_EQ(settings.at("theme"), "dark");
  // The nameless entry and the repeat are gone and " 学习 " is stored trimmed, so the sent name
  // matches it. 会议 ends unflagged because it was not named.
  EXPECT_EQ(settings.at("tags"), Json::array({tag("会议"), tag("学习", true)}));
}

TEST(SetReportExcludedTags, TheNextMonthlyReportLeavesThoseTagsPlansOut) {
  // Both plans fall in June, so without the exclusion the total would be 2. A braced single string
  // becomes a one-element JSON array here.
  Harness harness({.done_plans = {done_plan("a", {"会议"}), done_plan("b", {"出差"})}});
  harness.call("set_report_excluded_tags", {{"names", {"会议"}}});
  const Json report = harness.call("get_monthly_report", {{"year", 2025}, {"month", 6}});
  // 学习 is missing from the list because the call before cleared its seeded flag.
  EXPECT_EQ(report.at("excludedTags"), Json::array({"会议"}));
  EXPECT_EQ(report.at("completedTotal"), 1);
  EXPECT_EQ(report.at("completed").at(0).at("id"), "b");
}

TEST(SetReportExcludedTags, ANameThatIsNotTextIsRefusedAndNothingIsWritten) {
  Harness harness;
  const std::string before = harness.settings_bytes();
  // One bad element refuses the whole list, though 会议 before it is valid; the unchanged bytes show
  // that no part of it was stored.
  Result<Json> refused = harness.try_call("set_report_excluded_tags", {{"names", Json::array({"会议", 7})}});
  ASSERT_FALSE(refused.ok());
  EXPECT_THAT(refused.error(), HasSubstr("names"));
  EXPECT_EQ(harness.settings_bytes(), before);
}

// ---- get_monthly_report ---------------------------------------------------------------------

TEST(GetMonthlyReport, AnswersTheFiguresOrTheReportsOwnRefusal) {
  Harness harness({.done_plans = {done_plan("a", {"会议"})}});
  const Json june = harness.call("get_monthly_report", {{"year", 2025}, {"month", 6}});
  EXPECT_EQ(june.at("ok"), true);
  EXPECT_EQ(june.at("monthLabel"), "2025-06");
  EXPECT_EQ(june.at("completedTotal"), 1);
  // 13 fits the argument's type, so the call itself succeeds and the refusal arrives inside the
  // answer. That is why call() is used here and try_call() below.
  EXPECT_EQ(harness.call("get_monthly_report", {{"year", 2025}, {"month", 13}}), failure("月份无效（1-12）"));
  // Out of the argument kinds: the dispatcher refuses before the body runs.
  for (const Json& arguments : {Json{{"year", 2025}, {"month", -1}}, Json{{"year", 2025.5}, {"month", 6}},
                                Json{{"month", 6}}}) {
    EXPECT_FALSE(harness.try_call("get_monthly_report", arguments).ok()) << arguments;
  }
}

// ---- export_report_html ---------------------------------------------------------------------

TEST(ExportReportHtml, ChecksTheMonthThenTheSizeBeforeAnyDialog) {
  struct Case {
    std::uint32_t month;
    std::size_t bytes;
    std::string error;  // empty: passes both checks and reaches the dialog
  };
  // The limit counts bytes and is inclusive: one byte over is refused, the exact maximum passes.
  // An empty page also passes, so there is no lower limit.
  const Case cases[] = {
      {13, kReportHtmlMaxBytes + 1, "年月无效（月份 1-12）"},  // the month first, whatever the size
      {0, 10, "年月无效（月份 1-12）"},
      {3, kReportHtmlMaxBytes + 1, "月报内容异常：超出体积上限"},
      {3, kReportHtmlMaxBytes, ""},  // exactly 8 MiB passes
      {12, 0, ""},
  };
  for (const Case& row : cases) {
    Harness harness;
    const Json answer = harness.call(
        "export_report_html", {{"year", 2025}, {"month", row.month}, {"html", std::string(row.bytes, 'x')}});
    const std::size_t dialogs = harness.shell().dialogs().size();
    if (row.error.empty()) {
      EXPECT_EQ(answer, canceled()) << row.month << " " << row.bytes;  // no answer queued
      EXPECT_EQ(dialogs, 1u);
    } else {
      EXPECT_EQ(answer, failure(row.error)) << row.month << " " << row.bytes;
      EXPECT_EQ(dialogs, 0u);
    }
  }
}

TEST(ExportReportHtml, SavesExactlyEightMebibytesWhereTheUserChoseAndOpensTheFile) {
  Harness harness;
  const std::filesystem::path target = harness.home / "月报.html";
  harness.answer_dialog(target);
  std::string html = "<!doctype html>";
  // Pads the text to the limit with its opening tag included, so the total is exactly the maximum
  // and not the maximum plus the tag.
  html.resize(kReportHtmlMaxBytes, 'x');
  const Json answer = harness.call("export_report_html", {{"year", 2025}, {"month", 3}, {"html", html}});
  EXPECT_EQ(answer, (Json{{"ok", true}, {"path", target.string()}}));
  EXPECT_EQ(testing::read_file(target), html);
  // The export writes to the target's name plus ".tmp" and then renames it, so a leftover here
  // would mean the last step did not happen.
  EXPECT_FALSE(std::filesystem::exists(target.string() + ".tmp"));
  EXPECT_THAT(harness.shell().opened_paths(), ElementsAre(target));
}

TEST(ExportReportHtml, ProposesTheMonthsNameInTheDefaultFolder) {
  struct Case {
    std::int32_t year;
    std::uint32_t month;
    std::string name;
  };
  // The year is padded to at least four digits, so 987 becomes 0987, while 12025 keeps all five.
  // The month always has two.
  const Case cases[] = {{2025, 3, "Vaskel月报_2025-03.html"},
                        {2025, 12, "Vaskel月报_2025-12.html"},
                        {987, 1, "Vaskel月报_0987-01.html"},
                        {12025, 7, "Vaskel月报_12025-07.html"}};
  // One harness serves all rows: each call ends as a cancel, and its dialog is recorded in order,
  // so dialog number i belongs to case i.
  Harness harness;
  for (const Case& row : cases) {
    harness.call("export_report_html", {{"year", row.year}, {"month", row.month}, {"html", "<p>"}});
  }
  const auto dialogs = harness.shell().dialogs();
  // Must stop the test on a mismatch, because the loop uses the dialog index to read the cases
  // array.
  ASSERT_EQ(dialogs.size(), std::size(cases));
  for (std::size_t index = 0; index < dialogs.size(); ++index) {
    const FileDialogOptions& options = dialogs[index].options;
    EXPECT_EQ(dialogs[index].kind, HeadlessShell::DialogRequest::Kind::kSave);
    EXPECT_EQ(options.proposed_name, cases[index].name);
    EXPECT_EQ(options.title, "导出月报（网页）");
    EXPECT_EQ(options.filters, (std::vector<DialogFilter>{{"网页文件", {"html", "htm"}}}));
    EXPECT_EQ(options.start_folder, harness.home.path());
  }
}

TEST(ExportReportHtml, ACancelWritesAndOpensNothing) {
  Harness harness;
  EXPECT_EQ(harness.call("export_report_html", {{"year", 2025}, {"month", 3}, {"html", "<p>"}}), canceled());
  EXPECT_THAT(harness.shell().opened_paths(), IsEmpty());
  // An empty folder also rules out a temporary file made before the dialog was answered.
  EXPECT_TRUE(std::filesystem::is_empty(harness.home.path()));
}

TEST(ExportReportHtml, AFailingWriteIsReportedKeepsTheOldFileAndOpensNothing) {
  Harness harness;
  // A folder that does not exist: the temporary file cannot be made.
  harness.answer_dialog(harness.home / "gone" / "月报.html");
  Json answer = harness.call("export_report_html", {{"year", 2025}, {"month", 3}, {"html", "<p>new"}});
  EXPECT_EQ(answer.at("ok"), false);
  EXPECT_THAT(answer.at("error").get<std::string>(), StartsWith("创建临时文件失败: "));
  // A folder in the way of the rename: the file of that name stays as it was.
  const std::filesystem::path blocked = harness.home / "blocked.html";
  // A file cannot be renamed over a folder, so this lets the temporary file be written and makes
  // only the rename fail. The temporary file must then be removed again, as checked below.
  std::filesystem::create_directories(blocked / "inside");
  harness.answer_dialog(blocked);
  answer = harness.call("export_report_html", {{"year", 2025}, {"month", 3}, {"html", "<p>new"}});
  EXPECT_EQ(answer.at("ok"), false);
  EXPECT_THAT(answer.at("error").get<std::string>(), StartsWith("rename 失败: "));
  EXPECT_TRUE(std::filesystem::is_directory(blocked / "inside"));
  EXPECT_FALSE(std::filesystem::exists(blocked.string() + ".tmp"));
  EXPECT_THAT(harness.shell().opened_paths(), IsEmpty());
}

TEST(ExportReportHtml, ADialogThatFailsIsAnErrorAndAPathThatIsNotUtf8StillAnswersText) {
  Harness harness;
  // A dialog that breaks is not a cancel: its error text reaches the answer unchanged, without the
  // canceled key.
  harness.shell().queue_dialog_answer(make_error("no portal"));
  EXPECT_EQ(harness.call("export_report_html", {{"year", 2025}, {"month", 3}, {"html", "<p>"}}),
            failure("no portal"));
  // The byte 0xFF never occurs in valid UTF-8, yet a Linux file name may hold it.
  const std::filesystem::path odd = harness.home / "r\xff.html";
  harness.answer_dialog(odd);
  const Json answer = harness.call("export_report_html", {{"year", 2025}, {"month", 3}, {"html", "<p>"}});
  // JSON text must be UTF-8, so the answer shows U+FFFD (bytes EF BF BD) in place of the bad byte.
  // Only the answer is changed: the file is written and opened under its original name.
  EXPECT_EQ(answer.at("path"), (harness.home / "r\xEF\xBF\xBD.html").string());
  EXPECT_EQ(testing::read_file(odd), "<p>");
  EXPECT_THAT(harness.shell().opened_paths(), ElementsAre(odd));
}

// ---- the biweekly report --------------------------------------------------------------------

TEST(BiweeklyExclusions, StoreTheirOwnKeyAndFeedTheReport) {
  Harness harness;
  // The names are cleaned as for the monthly choice: the trimmed " 出差 " and its repeat become one
  // entry, and the unknown and empty names are dropped.
  const Json stored = harness.call("set_biweekly_excluded_tags", {{"names", {" 出差 ", "出差", "不存在", ""}}});
  EXPECT_EQ(stored, (Json{{"ok", true}, {"excluded", {"出差"}}}));
  const Json settings = harness.settings_file();
  EXPECT_EQ(settings.at("biweeklyExcludedTags"), Json::array({"出差"}));
  // The monthly flags are another choice and stay as they were.
  EXPECT_EQ(harness.stored_flags(), (std::map<std::string, bool>{{"会议", false}, {"学习", true}, {"出差", false}}));
  EXPECT_THAT(harness.shell().log_lines("emit "), IsEmpty());

  // A null and a missing argument both fall back on the stored list. A given list is used in its
  // place and kept as sent, even with 无, which is no tag in the settings. A bare string is
  // refused.
  EXPECT_EQ(harness.call("get_biweekly_report", {{"excluded", nullptr}}).at("excluded_tags"), Json::array({"出差"}));
  EXPECT_EQ(harness.call("get_biweekly_report", Json::object()).at("excluded_tags"), Json::array({"出差"}));
  EXPECT_EQ(harness.call("get_biweekly_report", {{"excluded", {"会议", "无"}}}).at("excluded_tags"),
            Json::array({"会议", "无"}));
  EXPECT_FALSE(harness.try_call("get_biweekly_report", {{"excluded", "会议"}}).ok());
}

TEST(GetBiweeklyReport, AnswersThePeriodsOfTodayAndTheFileName) {
  Harness harness;  // Sunday 2025-06-15 in Shanghai: this week began on Monday the 9th
  const Json report = harness.call("get_biweekly_report", {{"excluded", nullptr}});
  EXPECT_EQ(report.at("ok"), true);
  // Each period is 14 days with both ends included. The earlier one ends on Sunday June 8, the day
  // before the current week began, and the later one starts with that week. The file name takes
  // the dates of the earlier period.
  EXPECT_EQ(report.at("period").at("prev"), Json::array({"2025-05-26", "2025-06-08"}));
  EXPECT_EQ(report.at("period").at("next"), Json::array({"2025-06-09", "2025-06-22"}));
  EXPECT_EQ(report.at("file_name"), "双周例会汇报材料_20250526-20250608.docx");
}

TEST(ExportBiweeklyDocx, SavesThePackageUnderTheProposedNameAndOpensIt) {
  Harness harness({.done_plans = {done_plan("a", {"会议"})}});
  const std::filesystem::path target = harness.home / "双周报.docx";
  harness.answer_dialog(target);
  const Json answer = harness.call("export_biweekly_docx", {{"excluded", nullptr}});
  EXPECT_EQ(answer, (Json{{"ok", true}, {"path", target.string()}}));

  const auto dialogs = harness.shell().dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].options.title, "导出双周报（Word）");
  EXPECT_EQ(dialogs[0].options.proposed_name, "双周例会汇报材料_20250526-20250608.docx");
  EXPECT_EQ(dialogs[0].options.filters, (std::vector<DialogFilter>{{"Word 文档", {"docx"}}}));
  EXPECT_EQ(dialogs[0].options.start_folder, harness.home.path());

  // The very package the report builds now (the fixture's clock stands still).
  Result<BiweeklyExport> expected = [&] {
    // The store is read under its mutex. The lock ends with the lambda, before the comparisons
    // below.
    MutexLock lock(harness.fixture->store->mutex);
    // An absent list matches the null sent to the command, so both builds use the stored
    // exclusions. The byte comparison also needs the same data and clock to give the same package
    // each time.
    return prepare_biweekly_export(harness.fixture->store->store, std::nullopt);
  }();
  ASSERT_TRUE(expected.ok());
  EXPECT_EQ(testing::read_file(target), expected->package);
  EXPECT_THAT(harness.shell().opened_paths(), ElementsAre(target));
}

TEST(ExportBiweeklyDocx, ACancelOrAFailingWriteOpensNothing) {
  Harness harness;
  // No answer is queued yet, so this first export is canceled; the path queued next serves only
  // the second call.
  EXPECT_EQ(harness.call("export_biweekly_docx", {{"excluded", {"会议"}}}), canceled());
  harness.answer_dialog(harness.home / "gone" / "x.docx");
  const Json answer = harness.call("export_biweekly_docx", {{"excluded", nullptr}});
  EXPECT_EQ(answer.at("ok"), false);
  // The same message start as in the HTML export, for the same cause: the temporary file has no
  // folder to be created in.
  EXPECT_THAT(answer.at("error").get<std::string>(), StartsWith("创建临时文件失败: "));
  EXPECT_THAT(harness.shell().opened_paths(), IsEmpty());
}

}  // namespace
}  // namespace vaskel
