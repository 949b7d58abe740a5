// The tag commands through the dispatcher on the headless shell: their answers and refusals,
// the tag list in settings.json, the tags inside the plans and their files, and the
// after-change step on every path past argument reading.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/settings_commands.h"
#include "commands/tag_commands.h"
#include "store/store.h"
#include "store/tags.h"
#include "support/headless_fixture.h"

namespace vaskel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::HeadlessFixture;
using testing::HeadlessFixtureOptions;

// The twelve tags of a first start, in stored order. Tests depend on the positions: "会议" sits at
// index 2, which the rename and delete tests address directly, and the reorder cases spell out the
// remaining names in this order.
const std::vector<std::string> kDefaultNames = {"日常", "项目", "会议", "汇报", "考培", "出差",
                                                "检查", "协调", "验收", "活动", "假日", "生活"};
// Exactly one day before the fixture's clock of 1749988800000 ms, so a tag change that stamped
// plans with the current time would show up as a different text.
const std::string kUpdatedAt = "2025-06-14T12:00:00.000Z";

// The settings commands are registered too because the tag icon test drives get_settings and
// update_settings next to the tag commands. They get a null hook here instead of
// apply_settings_change.
std::shared_ptr<const CommandRegistry> tag_registry() {
  auto registry = std::make_shared<CommandRegistry>();
  // Both registrations run while the braced list is built, before the first check. A failure
  // throws out of the Harness constructor, so no test goes on with half a registry.
  for (const Status& registered : {register_tag_commands(*registry), register_settings_commands(*registry, nullptr)}) {
    if (!registered) throw std::runtime_error(registered.error());
  }
  return registry;
}

// `tags` goes in unchecked, so a test can seed a plan whose tags are not an array. The status
// matters as well: the Harness uses it to choose the file the plan is written to.
Json plan(std::string id, Json tags, std::string status = "pending") {
  return Json{{"id", id},         {"title", "计划 " + id}, {"status", status},
              {"tags", tags},     {"updatedAt", kUpdatedAt}, {"remindAt", ""},
              {"ackAt", nullptr}, {"repeat", "none"}};
}

// An empty vector becomes [], so a plan file without entries is still a complete document with a
// "plans" array.
std::string plan_document(const std::vector<Json>& plans) {
  return dump_compact(Json{{"plans", plans}, {"version", 1}});
}

// A tag list of `count` tags named T0, T1, ... with colours from the palette.
Json numbered_tags(std::size_t count) {
  // Starting from an explicit array makes a count of 0 give [] and not null, which seeds a list
  // that is present but empty. The shared #000000 differs from each colour the tests expect for an
  // added or recoloured tag.
  Json tags = Json::array();
  for (std::size_t index = 0; index < count; ++index) {
    tags.push_back({{"name", "T" + std::to_string(index)}, {"color", "#000000"}});
  }
  return tags;
}

// Tests fill this with designated initializers, which C++ accepts only in declaration order: tags,
// then extra_settings, then plans.
struct Seed {
  std::optional<Json> tags;  // none: the default list of a first start
  // Further keys for settings.json. `tags` is written over them afterwards, so a "tags" key in
  // here loses when both are given.
  Json extra_settings = Json::object();
  std::vector<Json> plans;
};

// One started fixture on its own seeded data. Tests that loop over cases build a new one for each
// case, so neither files nor event counts carry over from one case to the next.
class Harness {
 public:
  explicit Harness(Seed seed = {}) {
    HeadlessFixtureOptions options;
    options.registry = tag_registry();
    Json settings = seed.extra_settings;
    if (seed.tags) settings["tags"] = *seed.tags;
    // Without tags and extra settings no settings.json is seeded at all, which is how a test gets
    // the default list.
    if (!settings.empty()) options.data_files.push_back({"settings.json", dump_compact(settings)});
    // One plan is enough for both plan files to be seeded; the file that has no matching plan then
    // holds an empty list.
    if (!seed.plans.empty()) {
      std::vector<Json> pending;
      std::vector<Json> done;
      // The conditional yields one of the two vectors by reference, so done plans land in
      // plans-archive.json and the others in plans.json. The archive tests rely on this split.
      for (const Json& entry : seed.plans) (is_done_entry(entry) ? done : pending).push_back(entry);
      options.data_files.push_back({"plans.json", plan_document(pending)});
      options.data_files.push_back({"plans-archive.json", plan_document(done)});
    }
    fixture = std::make_unique<HeadlessFixture>(std::move(options));
    // Drops what was logged during the start, so data_changed_count() counts only what the test's
    // own calls cause.
    fixture->shell->clear_log();
  }

  // Hands back the raw result, for tests that expect the dispatcher to fail. settle() runs before
  // the return, so the checks on files and log that follow look at the state after it.
  Result<Json> try_call(std::string name, Json arguments) {
    Result<Json> answer = fixture->shell->invoke("main", std::move(name), std::move(arguments));
    fixture->settle();
    return answer;
  }
  // For calls that must get past the dispatcher. An answer with "ok": false passes as well, since
  // a refusal by a tag command is an ordinary value. A dispatcher error is recorded as a test
  // failure and replaced by a text, on which a later at("ok") throws.
  Json call(std::string name, Json arguments) {
    Result<Json> answer = try_call(name, std::move(arguments));
    EXPECT_TRUE(answer.ok()) << name << ": " << (answer ? "" : answer.error());
    return answer ? *answer : Json("<refused>");
  }

  // A file that does not exist reads as JSON null, so at("tags") on the result throws instead of
  // passing unnoticed.
  Json settings_file() const {
    return parse_json(testing::read_file(fixture->data_home / "settings.json").value_or("null")).value();
  }
  // The raw text, for before and after comparisons. It is stricter than comparing parsed values,
  // because a rewrite that only changes the formatting or cleans an entry is noticed too. The
  // placeholder keeps the comparison valid when there is no file.
  std::string settings_bytes() const {
    return testing::read_file(fixture->data_home / "settings.json").value_or("<missing>");
  }
  // The plans of one plan file by id.
  Json file_plan(std::string_view file, std::string_view id) const {
    const Json document =
        parse_json(testing::read_file(fixture->data_home / file).value_or("{}")).value();
    if (const Json* plans = find_key(document, "plans")) {
      for (const Json& entry : *plans) {
        if (text_member(entry, "id") == id) return entry;
      }
    }
    return nullptr;
  }
  std::vector<std::string> stored_names() const {
    std::vector<std::string> names;
    // Kept in a variable on purpose: looping over settings_file().at("tags") directly would leave
    // the loop with a reference into a destroyed temporary.
    const Json settings = settings_file();
    for (const Json& tag : settings.at("tags")) names.push_back(tag.at("name").get<std::string>());
    return names;
  }
  // The count adds up over all calls of one Harness, so a test with three calls that each send the
  // event expects 3.
  std::size_t data_changed_count() const {
    return fixture->shell->log_lines("emit * data-changed null").size();
  }

  std::unique_ptr<HeadlessFixture> fixture;
};

std::vector<std::string> names_of(const Json& answer) {
  std::vector<std::string> names;
  for (const Json& tag : answer.at("tags")) names.push_back(tag.at("name").get<std::string>());
  return names;
}

// The full answer of a refused tag command. Comparing against the whole object also proves that no
// tag list or count comes along with the error.
Json refusal(std::string_view error) { return Json{{"ok", false}, {"error", error}}; }

const std::string kNameError = "标签名称不能为空且最多 2 个字";

// Ties the literal used by the refusal tests to the text the code builds, so a changed limit or
// wording fails here by name as well.
TEST(TagNameError, FillsInTheLimitOfTwo) { EXPECT_EQ(tag_name_error(), kNameError); }

TEST(ListTags, AnswersTheCleanListAndChangesNothing) {
  // The second "会议" equals the first one after trimming and is dropped, without lending it its
  // colour; the entry without a name goes too. What is missing is filled in: #64748B for the
  // colour, false for noReport.
  Harness harness({.tags = Json::array({{{"name", " 会议 "}},
                                        {{"name", "会议"}, {"color", "#000000"}},
                                        {{"color", "#111111"}},
                                        {{"name", "学习"}, {"color", "#123456"}, {"noReport", true}}})});
  const std::string before = harness.settings_bytes();
  EXPECT_EQ(harness.call("list_tags", Json::object()),
            (Json{{"ok", true},
                  {"tags", Json::array({{{"name", "会议"}, {"color", "#64748B"}, {"noReport", false}},
                                        {{"name", "学习"}, {"color", "#123456"}, {"noReport", true}}})}}));
  // The cleaning happens in the answer only. The untidy list stays on disk until a command that
  // changes tags writes it.
  EXPECT_EQ(harness.settings_bytes(), before);
  EXPECT_EQ(harness.data_changed_count(), 0u);
}

// Names are trimmed of Unicode white space and counted in code points, not bytes.
TEST(SaveTag, NameRules) {
  struct Case {
    Json name;
    std::optional<std::string> stored;  // none: the name error
  };
  // The emoji cases separate the ways of counting: "😀😀" is two code points but eight bytes in
  // UTF-8 and four units in UTF-16, and it must pass, while three emoji or three Chinese
  // characters must not.
  const std::vector<Case> cases = {
      {"  学习 ", "学习"},
      {"\u3000复盘\u3000", "复盘"},
      {"A", "A"},
      {"😀😀", "😀😀"},
      {"", std::nullopt},
      {" \t\u3000", std::nullopt},
      {"三个字", std::nullopt},
      {"😀😀😀", std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(dump_compact(test.name));
    Harness harness;
    const std::string before = harness.settings_bytes();
    const Json answer = harness.call("save_tag", {{"name", test.name}, {"color", nullptr}});
    if (test.stored) {
      EXPECT_EQ(answer.at("ok"), true);
      std::vector<std::string> expected = kDefaultNames;
      expected.push_back(*test.stored);
      EXPECT_THAT(names_of(answer), ElementsAreArray(expected));
      EXPECT_THAT(harness.stored_names(), ElementsAreArray(expected));
    } else {
      EXPECT_EQ(answer, refusal(kNameError));
      EXPECT_EQ(harness.settings_bytes(), before);
    }
    // Holds for both branches: a name refused by the command has already passed argument reading,
    // so the after-change step runs although nothing was written.
    EXPECT_EQ(harness.data_changed_count(), 1u);
  }
}

TEST(SaveTag, NewColourComesFromThePaletteByTheCountBeforeTheAddition) {
  struct Case {
    std::size_t tags_before;
    Json color;
    std::string expected;
  };
  // The number of tags before the addition picks the colour: 0 gives #5B7CFA, 3 gives #F97316, and
  // 14 comes round to the colour of 0 again. A blank colour counts as none, and a given one is
  // trimmed.
  const std::vector<Case> cases = {
      {3, nullptr, "#F97316"},
      {14, nullptr, "#5B7CFA"},
      {0, nullptr, "#5B7CFA"},
      {3, " \t ", "#F97316"},
      {3, "", "#F97316"},
      {3, " #123456 ", "#123456"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.tags_before) + " " + dump_compact(test.color));
    Harness harness({.tags = numbered_tags(test.tags_before)});
    const Json answer = harness.call("save_tag", {{"name", "新"}, {"color", test.color}});
    // Stops the case here on a wrong size, since back() on an empty array is undefined.
    ASSERT_EQ(answer.at("tags").size(), test.tags_before + 1);
    EXPECT_EQ(answer.at("tags").back(), (Json{{"name", "新"}, {"color", test.expected}, {"noReport", false}}));
  }
}

TEST(SaveTag, WithoutAColourKeyBehavesAsNull) {
  Harness harness({.tags = numbered_tags(3)});
  const Json answer = harness.call("save_tag", {{"name", "新"}});
  EXPECT_EQ(answer.at("tags").back().at("color"), "#F97316");
}

// Existing entries are stored in their clean form; the tag just added carries no noReport.
TEST(SaveTag, StoresTheCleanListWithTheNewTagAsNameAndColour) {
  // A noReport that is not a boolean, such as "yes", is stored as false. With two tags present the
  // added one takes #EC4899 from the palette.
  Harness harness({.tags = Json::array({{{"name", " 会议 "}, {"noReport", "yes"}}, {{"name", "学习"}}})});
  harness.call("save_tag", {{"name", "复盘"}, {"color", nullptr}});
  EXPECT_EQ(harness.settings_file().at("tags"),
            Json::array({{{"name", "会议"}, {"color", "#64748B"}, {"noReport", false}},
                         {{"name", "学习"}, {"color", "#64748B"}, {"noReport", false}},
                         {{"name", "复盘"}, {"color", "#EC4899"}}}));
}

TEST(SaveTag, FifteenTagsRefuseANewNameButNotAColourChange) {
  Harness harness({.tags = numbered_tags(15)});
  const std::string before = harness.settings_bytes();
  // Only a name the list lacks runs into the limit; the calls below succeed on the same full list
  // because they add nothing.
  EXPECT_EQ(harness.call("save_tag", {{"name", "新"}, {"color", "#FFFFFF"}}), refusal("标签最多 15 个"));
  EXPECT_EQ(harness.settings_bytes(), before);

  // The name is trimmed before the lookup, so " T7 " finds the existing T7. Otherwise it would
  // count as a sixteenth tag and be refused.
  const Json recoloured = harness.call("save_tag", {{"name", " T7 "}, {"color", "#ABCDEF"}});
  ASSERT_EQ(recoloured.at("ok"), true);
  ASSERT_EQ(recoloured.at("tags").size(), 15u);
  for (std::size_t index = 0; index < 15; ++index) {
    EXPECT_EQ(recoloured.at("tags")[index].at("color"), index == 7 ? "#ABCDEF" : "#000000") << index;
  }
  EXPECT_EQ(harness.settings_file().at("tags")[7].at("color"), "#ABCDEF");

  // An existing name without a colour changes nothing.
  const Json unchanged = harness.call("save_tag", {{"name", "T7"}, {"color", "  "}});
  EXPECT_EQ(unchanged.at("tags"), recoloured.at("tags"));
  // One event for each of the three calls: the refusal, the recolouring and the call that changed
  // nothing.
  EXPECT_EQ(harness.data_changed_count(), 3u);
}

TEST(SaveTag, KeepsTheNoReportFlagOfATagItRecolours) {
  Harness harness({.tags = Json::array({{{"name", "会议"}, {"color", "#000000"}, {"noReport", true}}})});
  const Json answer = harness.call("save_tag", {{"name", "会议"}, {"color", "#111111"}});
  EXPECT_EQ(answer.at("tags"),
            Json::array({{{"name", "会议"}, {"color", "#111111"}, {"noReport", true}}}));
}

// Refusals on the default list; the checks run in the documented order.
TEST(RenameTag, Refusals) {
  struct Case {
    std::string from;
    std::string to;
    std::string error;
  };
  // Both names are trimmed first. The old name only has to be non-empty, while the new one must
  // also keep to two characters. After that the old name must be in the list and the new one must
  // not belong to another tag.
  const std::vector<Case> cases = {
      {"学习", "复盘", "标签不存在"},
      {"会议", "汇报", "已存在同名标签"},
      {"会议", " 汇报 ", "已存在同名标签"},
      {"学习", "三个字", kNameError},  // the name rule comes before the lookup
      {"会议", "三个字", kNameError},
      {"", "复盘", kNameError},
      {"  ", "复盘", kNameError},
      {"会议", "\u3000", kNameError},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.from + " -> " + test.to);
    // The plan carries "会议", the source name of several cases, so a rename that touched plans
    // before its checks were done would be caught.
    Harness harness({.plans = {plan("a", {"会议"})}});
    const std::string before = harness.settings_bytes();
    EXPECT_EQ(harness.call("rename_tag", {{"from", test.from}, {"to", test.to}}), refusal(test.error));
    EXPECT_EQ(harness.settings_bytes(), before);
    EXPECT_EQ(harness.file_plan("plans.json", "a").at("tags"), Json::array({"会议"}));
    EXPECT_EQ(harness.data_changed_count(), 1u);
  }
}

TEST(RenameTag, RenamesInTheListAndInEveryPlanKeepingUpdatedAt) {
  // Three plans count as renamed: a, b from the archive, and c. In c the rename would give "例会"
  // twice, so the later one is dropped and the first keeps its place.
  Harness harness({.plans = {plan("a", {"会议", "项目"}),
                             plan("b", {"会议"}, "done"),
                             plan("c", {"例会", "项目", "会议"}),  // already carries the new name
                             plan("d", Json::array()),
                             plan("e", {"项目"}),
                             plan("f", " 会议 ")}});  // not an array: left alone
  const Json answer = harness.call("rename_tag", {{"from", " 会议 "}, {"to", " 例会 "}});
  EXPECT_EQ(answer.at("ok"), true);
  EXPECT_EQ(answer.at("renamed"), 3);
  std::vector<std::string> expected = kDefaultNames;
  // The renamed tag stays at its index and is not moved to the end.
  expected[2] = "例会";
  EXPECT_THAT(names_of(answer), ElementsAreArray(expected));
  EXPECT_THAT(harness.stored_names(), ElementsAreArray(expected));

  struct Expected {
    std::string file;
    std::string id;
    Json tags;
  };
  // Braces around a single name make a one-element JSON array; the bare text for plan f is a
  // string, which must come back with its spaces intact.
  const std::vector<Expected> plans = {
      {"plans.json", "a", {"例会", "项目"}},
      {"plans-archive.json", "b", {"例会"}},
      {"plans.json", "c", {"例会", "项目"}},
      {"plans.json", "d", Json::array()},
      {"plans.json", "e", {"项目"}},
      {"plans.json", "f", " 会议 "},
  };
  for (const Expected& entry : plans) {
    SCOPED_TRACE(entry.id);
    const Json stored = harness.file_plan(entry.file, entry.id);
    // file_plan() gives null for a plan that is gone, so the test stops here with a clear failure
    // before at() would throw.
    ASSERT_TRUE(stored.is_object());
    EXPECT_EQ(stored.at("tags"), entry.tags);
    EXPECT_EQ(stored.at("updatedAt"), kUpdatedAt);
  }
  EXPECT_EQ(harness.data_changed_count(), 1u);
}

// Renaming to itself is not taken for a clash with an existing name. The count is of plans and not
// of occurrences: a and c make 2 although c holds the tag twice, and c's repeated entry is merged
// on the way.
TEST(RenameTag, ToItsOwnNameSucceedsAndCountsThePlansThatCarryIt) {
  Harness harness({.plans = {plan("a", {"会议"}), plan("b", {"项目"}), plan("c", {"会议", "会议"})}});
  const Json answer = harness.call("rename_tag", {{"from", "会议"}, {"to", "会议"}});
  EXPECT_EQ(answer.at("ok"), true);
  EXPECT_EQ(answer.at("renamed"), 2);
  EXPECT_THAT(names_of(answer), ElementsAreArray(kDefaultNames));
  EXPECT_EQ(harness.file_plan("plans.json", "c").at("tags"), Json::array({"会议"}));
}

// A long name that arrived with a plan may be renamed to a short one.
TEST(RenameTag, FromALongPlanNameToATwoCharacterName) {
  // The limit of two applies to the new name alone; a check on the old one would leave such a tag
  // impossible to shorten.
  Harness harness({.tags = Json::array({{{"name", "客户拜访记录"}, {"color", "#EF4444"}, {"noReport", true}}}),
                   .plans = {plan("a", {"客户拜访记录"})}});
  const Json answer = harness.call("rename_tag", {{"from", "客户拜访记录"}, {"to", "客户"}});
  EXPECT_EQ(answer.at("renamed"), 1);
  // The tag keeps its colour and its report flag under the new name.
  EXPECT_EQ(answer.at("tags"), Json::array({{{"name", "客户"}, {"color", "#EF4444"}, {"noReport", true}}}));
}

TEST(DeleteTag, RemovesTheTagFromTheListAndFromEveryPlan) {
  // Plan a holds the tag twice and loses both, yet counts once, so a and b give "removed" 2.
  Harness harness({.plans = {plan("a", {"会议", "项目", "会议"}),
                             plan("b", {"会议"}, "done"),
                             plan("c", {"项目"}),
                             plan("d", Json::array())}});
  const Json answer = harness.call("delete_tag", {{"name", " 会议\u3000"}});
  EXPECT_EQ(answer.at("ok"), true);
  EXPECT_EQ(answer.at("removed"), 2);
  std::vector<std::string> expected = kDefaultNames;
  expected.erase(expected.begin() + 2);
  EXPECT_THAT(names_of(answer), ElementsAreArray(expected));
  EXPECT_THAT(harness.stored_names(), ElementsAreArray(expected));

  EXPECT_EQ(harness.file_plan("plans.json", "a").at("tags"), Json::array({"项目"}));
  // A plan that loses its last tag keeps an empty array; the "tags" key is not removed.
  EXPECT_EQ(harness.file_plan("plans-archive.json", "b").at("tags"), Json::array());
  EXPECT_EQ(harness.file_plan("plans.json", "c").at("tags"), Json::array({"项目"}));
  EXPECT_EQ(harness.file_plan("plans.json", "a").at("updatedAt"), kUpdatedAt);
  EXPECT_EQ(harness.file_plan("plans-archive.json", "b").at("updatedAt"), kUpdatedAt);
  EXPECT_EQ(harness.data_changed_count(), 1u);
}

// Unlike a rename, a delete has no separate error for an empty name: blank input is answered as a
// tag that does not exist.
TEST(DeleteTag, UnknownOrEmptyNameIsRefused) {
  for (const std::string name : {"学习", "", "  "}) {
    SCOPED_TRACE(name);
    Harness harness({.plans = {plan("a", {"学习"})}});
    const std::string before = harness.settings_bytes();
    EXPECT_EQ(harness.call("delete_tag", {{"name", name}}), refusal("标签不存在"));
    EXPECT_EQ(harness.settings_bytes(), before);
    // A plan may carry a name the list lacks; a refused delete leaves it alone.
    EXPECT_EQ(harness.file_plan("plans.json", "a").at("tags"), Json::array({"学习"}));
    EXPECT_EQ(harness.data_changed_count(), 1u);
  }
}

TEST(ReorderTags, NamedTagsFirstThenTheRestInTheirOrder) {
  struct Case {
    std::string label;
    Json order;
    std::vector<std::string> expected;
  };
  std::vector<std::string> reversed(kDefaultNames.rbegin(), kDefaultNames.rend());
  // In the first case "出差" and "日常" lead, "不存在" and the second "日常" are skipped, and the ten tags
  // not named follow in their old order. The result always has twelve names, so an incomplete
  // order cannot lose a tag.
  const std::vector<Case> cases = {
      {"unknown and repeated names skipped",
       {"出差", "日常", "不存在", "日常"},
       {"出差", "日常", "项目", "会议", "汇报", "考培", "检查", "协调", "验收", "活动", "假日", "生活"}},
      {"empty order", Json::array(), kDefaultNames},
      {"trimmed, empty texts skipped",
       {" 生活 ", "", "  "},
       {"生活", "日常", "项目", "会议", "汇报", "考培", "出差", "检查", "协调", "验收", "活动", "假日"}},
      {"all names reversed", Json(reversed), reversed},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.label);
    Harness harness;
    const Json answer = harness.call("reorder_tags", {{"order", test.order}});
    EXPECT_EQ(answer.at("ok"), true);
    EXPECT_THAT(names_of(answer), ElementsAreArray(test.expected));
    EXPECT_THAT(harness.stored_names(), ElementsAreArray(test.expected));
    EXPECT_EQ(harness.data_changed_count(), 1u);
  }
}

TEST(ReorderTags, KeepsColoursAndFlags) {
  Harness harness({.tags = Json::array({{{"name", "甲"}, {"color", "#111111"}, {"noReport", true}},
                                        {{"name", "乙"}, {"color", "#222222"}}})});
  // Only "乙" is named, so "甲" follows it. Each entry moves as a whole, and the answer fills in the
  // noReport that "乙" lacked.
  EXPECT_EQ(harness.call("reorder_tags", {{"order", {"乙"}}}).at("tags"),
            Json::array({{{"name", "乙"}, {"color", "#222222"}, {"noReport", false}},
                         {{"name", "甲"}, {"color", "#111111"}, {"noReport", true}}}));
}

// The page moves a tag's icon itself: after the rename or delete it sends the whole
// "tagIcons" object, which replaces the stored one, so the old name's entry is gone.
TEST(TagIcons, MoveWithARenameAndLeaveWithADelete) {
  Harness harness({.extra_settings = {{"tagIcons", {{"会议", "f-meet"}, {"项目", "f-project"}}}}});
  harness.call("rename_tag", {{"from", "会议"}, {"to", "例会"}});
  // The rename itself leaves the icons to the page.
  EXPECT_EQ(harness.call("get_settings", Json::object()).at("tagIcons"),
            (Json{{"会议", "f-meet"}, {"项目", "f-project"}}));
  harness.call("update_settings", {{"patch", {{"tagIcons", {{"例会", "f-meet"}, {"项目", "f-project"}}}}}});
  EXPECT_EQ(harness.settings_file().at("tagIcons"), (Json{{"例会", "f-meet"}, {"项目", "f-project"}}));

  harness.call("delete_tag", {{"name", "项目"}});
  // If the patch were merged into the stored object key by key, "项目" would survive this call; its
  // absence below shows the replacement.
  harness.call("update_settings", {{"patch", {{"tagIcons", {{"例会", "f-meet"}}}}}});
  EXPECT_EQ(harness.settings_file().at("tagIcons"), (Json{{"例会", "f-meet"}}));
  EXPECT_EQ(harness.call("get_settings", Json::object()).at("tagIcons"), (Json{{"例会", "f-meet"}}));
}

// A call refused while its arguments are read changes nothing and sends no "data-changed".
TEST(TagArguments, RefusedCallsRunNothing) {
  struct Case {
    std::string command;
    Json arguments;
  };
  // Covers a missing key, a value of the wrong type, and an array with one item that is not text.
  // Null is refused for "to", whereas save_tag accepts it as a colour.
  const std::vector<Case> cases = {
      {"save_tag", Json::object()},
      {"save_tag", {{"name", 5}}},
      {"save_tag", {{"name", "新"}, {"color", 5}}},
      {"rename_tag", {{"from", "会议"}}},
      {"rename_tag", {{"from", "会议"}, {"to", nullptr}}},
      {"delete_tag", Json::object()},
      {"reorder_tags", {{"order", {"出差", 3}}}},
      {"reorder_tags", {{"order", "出差"}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.command + " " + dump_compact(test.arguments));
    Harness harness;
    const std::string before = harness.settings_bytes();
    // Here the dispatcher's result itself is the failure, unlike a refusal, which arrives as a
    // successful result with "ok": false and is followed by one "data-changed".
    EXPECT_FALSE(harness.try_call(test.command, test.arguments).ok());
    EXPECT_EQ(harness.settings_bytes(), before);
    EXPECT_EQ(harness.data_changed_count(), 0u);
  }
}

}  // namespace
}  // namespace vaskel
