// The plan commands through the dispatcher on the headless shell: their answers, the plan
// files and tombstones on disk, the cached list text, and the archive file kept in step so
// that a deleted plan never comes back at the next start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "commands/plan_commands.h"
#include "store/load.h"
#include "store/plan_record.h"
#include "store/time_text.h"
#include "support/headless_fixture.h"

namespace vaskel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::HeadlessFixture;
using testing::HeadlessFixtureOptions;

// The stamps in this file are offsets from this instant, so an expected time can be worked out
// without reading a clock.
constexpr std::int64_t kNow = 1749988800000;  // 2025-06-15T12:00:00.000Z, the fixture's clock
constexpr std::int64_t kMinute = 60000;
constexpr std::int64_t kDay = 86400000;
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Goes through the program's own formatter, so expected stamps have the stored form, milliseconds
// and Z included: at(kNow) is "2025-06-15T12:00:00.000Z".
std::string at(std::int64_t ms) { return format_ms_iso(ms); }

// Throws when the registration fails, so a test does not start on an incomplete set of commands.
std::shared_ptr<const CommandRegistry> plan_registry() {
  auto registry = std::make_shared<CommandRegistry>();
  const Status registered = register_plan_commands(*registry);
  if (!registered) throw std::runtime_error(registered.error());
  return registry;
}

// An empty list still gives a document with "plans": [], which the Harness uses for the plan file
// that has no entries.
std::string plan_document(const std::vector<Json>& plans) {
  return dump_compact(Json{{"plans", plans}, {"version", 1}});
}

// A stored-looking plan; `extra` keys are written over the defaults.
Json plan(std::string id, Json extra = Json::object()) {
  // By default the plan is reminded two hours after the clock, at 14:00Z, and was last changed a
  // day before it, so a stamp set by a command stands out. The values are already in normalised
  // form: tests compare a stored plan with plan("a") and expect equality after the load.
  Json record{{"id", id},
              {"title", "计划 " + id},
              {"content", ""},
              {"summary", ""},
              {"importance", 3},
              {"remindAt", at(kNow + 2 * 60 * kMinute)},
              {"repeat", "none"},
              {"repeatAnchor", at(kNow + 2 * 60 * kMinute)},
              {"repeatUntil", ""},
              {"repeatCount", 0},
              {"repeatDone", 0},
              {"status", "pending"},
              {"createdAt", at(kNow - kDay)},
              {"updatedAt", at(kNow - kDay)},
              {"completedAt", nullptr},
              {"lastDoneAt", nullptr},
              {"ackAt", nullptr},
              {"snoozed", 0},
              {"tags", Json::array()}};
  // A null in `extra` is stored as null and does not remove the key. A test that needs a key to be
  // missing has to erase it from the result.
  for (const auto& [key, value] : extra.items()) record[key] = value;
  return record;
}

// The headless shell with the plan commands, on a data folder seeded with `plans` (pending
// ones in plans.json, done ones in plans-archive.json, as the saver writes them).
class Harness {
 public:
  // Names the list type, so the call goes to the other constructor with no plans. No data file is
  // seeded then, and the program starts on an empty folder.
  Harness() : Harness(std::initializer_list<Json>{}) {}
  explicit Harness(std::initializer_list<Json> plans) {
    HeadlessFixtureOptions options;
    options.registry = plan_registry();
    std::vector<Json> pending;
    std::vector<Json> done;
    // is_done_entry, the program's own test, decides which file a plan is seeded in. The order
    // within each file is that of the argument list.
    for (const Json& entry : plans) (is_done_entry(entry) ? done : pending).push_back(entry);
    // With at least one plan both files are written, the one without entries holding an empty
    // list.
    if (plans.size() != 0) {
      options.data_files = {{"plans.json", plan_document(pending)},
                            {"plans-archive.json", plan_document(done)}};
    }
    fixture = std::make_unique<HeadlessFixture>(std::move(options));
    // Removes what the start logged, so events_named() counts only what the test's commands sent.
    fixture->shell->clear_log();
  }

  // For calls that may be refused: the error is returned and not reported. Settling comes before
  // the return, so the files and events can be checked straight away.
  Result<Json> try_call(std::string name, Json arguments) {
    Result<Json> answer = fixture->shell->invoke("main", std::move(name), std::move(arguments));
    fixture->settle();
    return answer;
  }
  // Fails the test when the dispatcher refuses the call, yet still returns a value, so the test
  // can go on. An answer of null, false or {"ok": false} is not a refusal and comes back as it is.
  Json call(std::string name, Json arguments) {
    Result<Json> answer = try_call(name, std::move(arguments));
    EXPECT_TRUE(answer.ok()) << name << ": " << (answer ? "" : answer.error());
    return answer ? *answer : Json("<refused>");
  }
  // "list_plans", parsed as the bridge parses it.
  Json listed() {
    const Json text = call("list_plans", Json::object());
    EXPECT_TRUE(text.is_string());
    // The answer is a text that holds JSON, so it has to be parsed once more. Any other kind is
    // replaced by "null": the parse then succeeds, and the caller's own expectation fails on a
    // null.
    return parse_json(text.is_string() ? text.get<std::string>() : "null").value();
  }

  // The entries of a plan document in the data folder; [] when the file is missing.
  Json file_plans(std::string_view name) const {
    // Treats a missing file and an empty list alike. Where the difference matters, as with
    // tombstones.json, tests ask file_bytes() instead.
    const std::optional<std::string> bytes = testing::read_file(fixture->data_home / name);
    if (!bytes) return Json::array();
    const Json document = parse_json(*bytes).value();
    // Copies the list out of the local document before that is destroyed. The dereference relies
    // on the file having a "plans" key.
    return *find_key(document, "plans");
  }
  std::vector<std::string> file_ids(std::string_view name) const {
    std::vector<std::string> ids;
    for (const Json& entry : file_plans(name)) ids.push_back(plan_id_of(entry));
    return ids;
  }
  std::optional<std::string> file_bytes(std::string_view name) const {
    return testing::read_file(fixture->data_home / name);
  }

  // Copies the plans under the store's lock, so the result stays as it was while later commands
  // change the store, and the overloads built on it need no lock.
  std::vector<Json> stored() const {
    std::lock_guard lock(fixture->store->mutex);
    return fixture->store->store.plans;
  }
  // Returns the first plan with this id, or a JSON null when there is none; a comparison with an
  // expected plan then fails without an exception.
  Json stored(std::string_view id) const {
    for (const Json& entry : stored()) {
      if (plan_id_of(entry) == id) return entry;
    }
    return nullptr;
  }
  std::vector<std::string> stored_ids() const {
    std::vector<std::string> ids;
    for (const Json& entry : stored()) ids.push_back(plan_id_of(entry));
    return ids;
  }
  // Puts plans straight into the store, past the load's duplicate and repair passes.
  void put(std::vector<Json> plans) {
    // The commands find a plan through the index, so it has to be rebuilt after the list has
    // grown, under the same lock. Nothing is written to disk here: the added plans reach the files
    // with the next command that saves.
    std::lock_guard lock(fixture->store->mutex);
    for (Json& entry : plans) fixture->store->store.plans.push_back(std::move(entry));
    reindex_plans(fixture->store->store);
  }
  // No value removes the key, which is different from storing a JSON null. Only the settings in
  // memory change, not settings.json.
  void set_setting(std::string_view key, std::optional<Json> value) {
    std::lock_guard lock(fixture->store->mutex);
    Json& settings = fixture->store->store.settings;
    if (value) settings[std::string(key)] = *value;
    else settings.erase(std::string(key));
  }

  // For "data-changed" the count tells whether a command ran. A changing command sends one event
  // even when its answer is null, false or an error object, while list_plans and a call refused by
  // the dispatcher send none.
  int events_named(std::string_view name) const {
    int count = 0;
    for (const auto& event : fixture->shell->events()) count += event.name == name ? 1 : 0;
    return count;
  }
  // Moving the clock between the seeding and the command makes a stamp set by the command differ
  // from kNow.
  void advance_ms(std::int64_t ms) { fixture->clock.advance_ms(ms); }

  std::unique_ptr<HeadlessFixture> fixture;
};

// ---- list_plans ----------------------------------------------------------------------------

TEST(ListPlans, AnswersTheWholeListAsOneTextAndRunsNoAfterChangeStep) {
  Harness harness({plan("a"), plan("b", {{"status", "done"}})});
  const Json text = harness.call("list_plans", Json::object());
  ASSERT_TRUE(text.is_string());
  const Json listed = parse_json(text.get<std::string>()).value();
  ASSERT_TRUE(listed.is_array());
  // Compares with the store in memory, so the done plan has to be in the list too, in store order.
  EXPECT_EQ(listed, Json(harness.stored()));
  EXPECT_EQ(harness.events_named("data-changed"), 0);
}

TEST(ListPlans, ReflectsEachAddAndDeleteAtOnce) {
  Harness harness({plan("a")});
  ASSERT_EQ(harness.listed().size(), 1u);  // the cached text now exists
  const Json added = harness.call("add_plan", {{"data", {{"title", "新计划"}}}});
  Json listed = harness.listed();
  ASSERT_EQ(listed.size(), 2u);
  // The first listing left a text in the cache. Each change has to discard it, or the old list
  // would be answered again; adding, deleting and snoozing are tried in turn.
  EXPECT_EQ(listed[1], added);
  ASSERT_EQ(harness.call("delete_plan", {{"id", "a"}}), Json(true));
  listed = harness.listed();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(plan_id_of(listed[0]), plan_id_of(added));
  ASSERT_EQ(harness.call("snooze_plan", {{"id", plan_id_of(added)}, {"minutes", 5}})["snoozed"], 1);
  EXPECT_EQ(harness.listed()[0]["snoozed"], 1);
}

TEST(ListPlans, StaysCurrentWhileThePlanFilesCannotBeWritten) {
  Harness harness({plan("a")});
  ASSERT_EQ(harness.listed().size(), 1u);
  // A folder where plans.json.tmp should go makes every plan-file write fail.
  std::filesystem::create_directories(harness.fixture->data_home / "plans.json.tmp");
  // A plan file that cannot be written does not refuse an add or an update: call() would report
  // that. The list therefore has to come from memory, which is ahead of the file now. A failed
  // tombstone write is treated differently, see the delete tests.
  harness.call("add_plan", {{"data", {{"title", "写不进去"}}}});
  harness.call("update_plan", {{"id", "a"}, {"patch", {{"title", "改了"}}}});
  const Json listed = harness.listed();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["title"], "改了");
  EXPECT_EQ(listed[1]["title"], "写不进去");
  EXPECT_EQ(harness.file_plans("plans.json")[0]["title"], "计划 a");  // the old file stays
}

// ---- add_plan ------------------------------------------------------------------------------

TEST(AddPlan, DataThatIsNoObjectIsAnsweredWithTheErrorAndStoresNothing) {
  // Each kind of JSON that is no object gets a harness of its own, so the single event expected
  // below belongs to that one call.
  for (const Json& data : {Json(nullptr), Json::array({1}), Json(5), Json("计划"), Json(true)}) {
    SCOPED_TRACE(data.dump());
    Harness harness({plan("a")});
    const std::optional<std::string> before = harness.file_bytes("plans.json");
    EXPECT_EQ(harness.call("add_plan", {{"data", data}}),
              (Json{{"ok", false}, {"error", "计划数据格式不正确：应为对象"}}));
    EXPECT_THAT(harness.stored_ids(), ElementsAre("a"));
    EXPECT_EQ(harness.file_bytes("plans.json"), before);
    // The command did run and answered with an error object, so its after-change step follows
    // although nothing was stored.
    EXPECT_EQ(harness.events_named("data-changed"), 1);
  }
}

TEST(AddPlan, StoresTheNormalisedPlanAtTheEndAndWritesPlansJson) {
  Harness harness({plan("a")});
  const Json added = harness.call(
      "add_plan", {{"data", {{"title", "  周会  "}, {"importance", 7}, {"extra", {1, 2}},
                             {"remindAt", "2025-06-16T09:00:00Z"}, {"tags", {" 汇报 ", "工作"}}}}});
  // The spaces around the title are cut, the importance of 7 is limited to 5, and the time gains
  // its milliseconds. The unknown key "extra" is kept as given.
  EXPECT_EQ(added["title"], "周会");
  EXPECT_EQ(added["importance"], 5);
  EXPECT_EQ(added["remindAt"], "2025-06-16T09:00:00.000Z");
  EXPECT_EQ(added["extra"], Json({1, 2}));
  EXPECT_EQ(added["createdAt"], at(kNow));
  EXPECT_EQ(added["updatedAt"], at(kNow));
  // The answer, the last plan in memory and the last one in the file have to be the same record,
  // so the caller gets what was really stored.
  EXPECT_EQ(harness.stored().back(), added);
  EXPECT_EQ(harness.file_plans("plans.json").back(), added);
  EXPECT_EQ(harness.file_plans("plans-archive.json"), Json::array());
  EXPECT_EQ(harness.events_named("data-changed"), 1);
}

TEST(AddPlan, ADonePlanGoesToTheArchiveFile) {
  Harness harness({plan("a")});
  const Json added = harness.call("add_plan", {{"data", {{"title", "已完成"}, {"status", "done"}}}});
  // The status alone picks the file. The plan already in plans.json stays there.
  EXPECT_THAT(harness.file_ids("plans-archive.json"), ElementsAre(plan_id_of(added)));
  EXPECT_THAT(harness.file_ids("plans.json"), ElementsAre("a"));
}

TEST(AddPlan, KeepsOnlyAnUnusedIdText) {
  struct Case {
    const char* name;
    Json data;
    bool kept;
  };
  // An id is taken over only when it is a text, is not empty and belongs to no stored plan. In the
  // other cases the command makes a new one; the last case would otherwise leave two plans under
  // "a".
  const Case cases[] = {
      {"fresh text", {{"id", "my-own-id"}}, true},
      {"missing", Json::object(), false},
      {"empty text", {{"id", ""}}, false},
      {"number", {{"id", 42}}, false},
      {"an existing plan's", {{"id", "a"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness harness({plan("a")});
    const Json added = harness.call("add_plan", {{"data", c.data}});
    const std::string id = plan_id_of(added);
    ASSERT_FALSE(id.empty());
    // A generated id cannot be predicted, so it is only checked to differ from "a"; that it is not
    // empty was asserted above.
    if (c.kept) EXPECT_EQ(id, "my-own-id");
    else EXPECT_NE(id, "a");
    EXPECT_THAT(harness.stored_ids(), ElementsAre("a", id));
    EXPECT_EQ(harness.stored("a")["title"], "计划 a");
    // The index knows the new plan under its own id.
    EXPECT_EQ(harness.call("snooze_plan", {{"id", id}, {"minutes", 1}})["id"], id);
  }
}

TEST(AddPlan, CutsTitleAndContentByCharactersWhileUpdateKeepsThemWhole) {
  Harness harness;
  std::string title;
  for (int i = 0; i < 300; ++i) title += "计";
  std::string content;
  for (int i = 0; i < 20001; ++i) content += "内";
  const Json added = harness.call("add_plan", {{"data", {{"title", title}, {"content", content}}}});
  // Each of these characters takes three bytes in UTF-8: 300 are cut to 200, which is 600 bytes,
  // and 20001 to 20000, which is 60000 bytes. A limit counted in bytes would give 200 bytes and
  // split a character.
  EXPECT_EQ(added["title"].get<std::string>().size(), 200u * 3);
  EXPECT_EQ(added["content"].get<std::string>().size(), 20000u * 3);
  const Json updated =
      harness.call("update_plan", {{"id", added["id"]}, {"patch", {{"title", title}}}});
  EXPECT_EQ(updated["title"], title);
}

TEST(AddPlan, JoinsItsNewTagsToTheTagList) {
  Harness harness;
  harness.call("add_plan", {{"data", {{"tags", {"新标签", "汇报"}}}}});
  const Json settings = parse_json(*harness.file_bytes("settings.json")).value();
  std::vector<std::string> names;
  for (const Json& tag : settings["tags"]) names.push_back(tag["name"]);
  ASSERT_FALSE(names.empty());
  // "汇报" comes second in the request, yet "新标签" is last in the list. So "汇报" was there already and
  // is not added again, which the count of 1 confirms.
  EXPECT_EQ(names.back(), "新标签");
  EXPECT_EQ(std::count(names.begin(), names.end(), "汇报"), 1);
}

TEST(AddPlan, WithoutDataIsRefusedBeforeAnythingRuns) {
  Harness harness;
  // A missing "data" is refused by the dispatcher, unlike a "data" of null, which reaches the
  // command and gets its error object. Hence no event is sent here.
  const Result<Json> answer = harness.try_call("add_plan", Json::object());
  ASSERT_FALSE(answer.ok());
  EXPECT_THAT(answer.error(), ::testing::HasSubstr("data"));
  EXPECT_THAT(harness.stored(), IsEmpty());
  EXPECT_EQ(harness.events_named("data-changed"), 0);
}

// ---- update_plan ---------------------------------------------------------------------------

TEST(UpdatePlan, CopiesThePatchOverThePlanAndNormalisesIt) {
  Harness harness({plan("a", {{"ackAt", at(kNow - kMinute)}, {"snoozed", 2}, {"custom", "x"}})});
  harness.advance_ms(1000);
  const Json updated = harness.call(
      "update_plan", {{"id", "a"}, {"patch", {{"title", " 新标题 "}, {"importance", "4级"}, {"note", 1}}}});
  EXPECT_EQ(updated["title"], "新标题");
  // The text "4级" is read as the number 4. The unknown keys, "note" from the patch and "custom"
  // from the stored plan, both survive the normalising.
  EXPECT_EQ(updated["importance"], 4);
  EXPECT_EQ(updated["note"], 1);
  EXPECT_EQ(updated["custom"], "x");
  EXPECT_EQ(updated["updatedAt"], at(kNow + 1000));
  // Without remindAt in the patch the acknowledgement, the count and the anchor stay.
  EXPECT_EQ(updated["ackAt"], at(kNow - kMinute));
  EXPECT_EQ(updated["snoozed"], 2);
  EXPECT_EQ(updated["repeatAnchor"], plan("a")["repeatAnchor"]);
  EXPECT_EQ(harness.stored("a"), updated);
  EXPECT_EQ(harness.file_plans("plans.json")[0], updated);
}

TEST(UpdatePlan, ANewRemindAtClearsTheAcknowledgementAndDerivesTheAnchorAfresh) {
  // The stored anchor is ten days old and matches neither expected value, so a case passes only
  // when the anchor is really worked out again.
  const Json before = plan("a", {{"ackAt", at(kNow - kMinute)}, {"snoozed", 3}, {"repeat", "daily"},
                                 {"repeatAnchor", at(kNow - 10 * kDay)}});
  struct Case {
    const char* name;
    Json remind_at;
    Json stored_remind_at;
    Json anchor;
  };
  // The anchor follows the new reminder time. When that is null it falls back to the plan's
  // createdAt, one day before the clock.
  const Case cases[] = {
      {"null", nullptr, nullptr, before["createdAt"]},
      {"a later time", at(kNow + kDay), at(kNow + kDay), at(kNow + kDay)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness harness({before});
    const Json updated =
        harness.call("update_plan", {{"id", "a"}, {"patch", {{"remindAt", c.remind_at}}}});
    EXPECT_EQ(updated["remindAt"], c.stored_remind_at);
    EXPECT_EQ(updated["ackAt"], nullptr);
    EXPECT_EQ(updated["snoozed"], 0);
    EXPECT_EQ(updated["repeatAnchor"], c.anchor);
  }
}

TEST(UpdatePlan, APatchThatIsNoObjectOnlyRenormalises) {
  // Such a patch counts as an empty one and is not an error. The plan is written again with a new
  // updatedAt, five seconds on, and the acknowledgement and snooze count stay because no remindAt
  // came with it.
  for (const Json& patch : {Json(5), Json("x"), Json::array({1}), Json(nullptr)}) {
    SCOPED_TRACE(patch.dump());
    const Json before = plan("a", {{"ackAt", at(kNow)}, {"snoozed", 1}});
    Harness harness({before});
    harness.advance_ms(5000);
    const Json updated = harness.call("update_plan", {{"id", "a"}, {"patch", patch}});
    Json expected = before;
    expected["updatedAt"] = at(kNow + 5000);
    EXPECT_EQ(updated, expected);
  }
}

TEST(UpdatePlan, NeverChangesTheStoredId) {
  struct Case {
    const char* name;
    Json patch_id;
    bool changes;
  };
  // `changes` tells whether the rest of the patch is applied. An id that is no text, or is the
  // plan's own, is ignored and the title changes. A different text makes the command answer null
  // and drop the whole patch, whether or not a plan has that id.
  const Case cases[] = {
      {"null", nullptr, true},          {"a number", 7, true},
      {"the same text", "a", true},     {"an object", {{"x", 1}}, true},
      {"another plan's", "b", false},   {"an unknown text", "zzz", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness harness({plan("a"), plan("b")});
    const Json answer =
        harness.call("update_plan", {{"id", "a"}, {"patch", {{"id", c.patch_id}, {"title", "新"}}}});
    EXPECT_THAT(harness.stored_ids(), ElementsAre("a", "b"));
    EXPECT_EQ(harness.stored("b"), plan("b"));
    if (c.changes) {
      EXPECT_EQ(answer["id"], "a");
      EXPECT_EQ(harness.stored("a")["title"], "新");
    } else {
      EXPECT_EQ(answer, nullptr);
      EXPECT_EQ(harness.stored("a"), plan("a"));
    }
    // Either way the plan is still found under its id.
    EXPECT_EQ(harness.call("snooze_plan", {{"id", "a"}, {"minutes", 1}})["id"], "a");
    // One event comes from the update, even where it answered null, and one from the snooze.
    EXPECT_EQ(harness.events_named("data-changed"), 2);
  }
}

TEST(UpdatePlan, KeepsAStoredEmptyId) {
  Harness harness;
  // Goes in through put(), since the repair at load might not leave an empty id alone. The update
  // must not treat it as a missing id and generate a new one, as add_plan does.
  harness.put({plan("", {{"title", "无编号"}})});
  const Json updated = harness.call("update_plan", {{"id", ""}, {"patch", {{"title", "仍无编号"}}}});
  EXPECT_EQ(updated["id"], "");
  EXPECT_THAT(harness.stored_ids(), ElementsAre(""));
  EXPECT_EQ(harness.stored("")["title"], "仍无编号");
}

TEST(UpdatePlan, MovesThePlanBetweenThePlanFiles) {
  Harness harness({plan("a"), plan("b", {{"status", "done"}})});
  harness.call("update_plan", {{"id", "a"}, {"patch", {{"status", "done"}}}});
  EXPECT_THAT(harness.file_ids("plans.json"), IsEmpty());
  // "a" comes before "b" although it was done later: the file follows the order of the store, not
  // the order of completion.
  EXPECT_THAT(harness.file_ids("plans-archive.json"), ElementsAre("a", "b"));
  harness.call("update_plan", {{"id", "b"}, {"patch", {{"status", "pending"}}}});
  EXPECT_THAT(harness.file_ids("plans.json"), ElementsAre("b"));
  EXPECT_THAT(harness.file_ids("plans-archive.json"), ElementsAre("a"));
  // A change inside the archive is written there too.
  harness.call("update_plan", {{"id", "a"}, {"patch", {{"summary", "总结"}}}});
  // The plan stays in the same file with this change, so the archive has to be rewritten even when
  // nothing moves in or out of it.
  EXPECT_EQ(harness.file_plans("plans-archive.json")[0]["summary"], "总结");
}

TEST(UpdatePlan, UnknownIdAnswersNull) {
  Harness harness({plan("a")});
  EXPECT_EQ(harness.call("update_plan", {{"id", "x"}, {"patch", {{"title", "t"}}}}), nullptr);
  EXPECT_EQ(harness.stored("a"), plan("a"));
  // The command looked for the plan and found none, so the event is sent although nothing changed.
  EXPECT_EQ(harness.events_named("data-changed"), 1);
}

// ---- delete_plan ---------------------------------------------------------------------------

TEST(DeletePlan, RemovesEveryCopyRecordsATombstoneAndRewritesPlansJson) {
  Harness harness({plan("a"), plan("b")});
  // The store now holds a, b, a, c. Deleting only the first match would leave the second "a"
  // behind.
  harness.put({plan("a", {{"title", "重复"}}), plan("c")});
  harness.advance_ms(1234);
  EXPECT_EQ(harness.call("delete_plan", {{"id", "a"}}), Json(true));
  EXPECT_THAT(harness.stored_ids(), ElementsAre("b", "c"));
  // "c" was only in memory until now. It appears in the file because the save writes the whole
  // list and not just the removed entry.
  EXPECT_THAT(harness.file_ids("plans.json"), ElementsAre("b", "c"));
  const std::optional<std::string> tombstone_file = harness.file_bytes("tombstones.json");
  ASSERT_TRUE(tombstone_file.has_value()) << "tombstones.json was not written";
  const Json tombstones = parse_json(*tombstone_file).value();
  // The whole document is compared, so two removed copies have to leave a single tombstone. Its
  // stamps are the time of the deletion, 1234 ms after kNow.
  EXPECT_EQ(tombstones, (Json{{"tombstones", {{{"id", "a"}, {"deletedAt", at(kNow + 1234)},
                                               {"updatedAt", at(kNow + 1234)}}}},
                              {"version", 1}}));
  // Positions moved: the later plans are still found by id.
  EXPECT_EQ(harness.call("snooze_plan", {{"id", "c"}, {"minutes", 1}})["id"], "c");
  EXPECT_EQ(harness.stored("c")["snoozed"], 1);
}

TEST(DeletePlan, ADonePlanLeavesTheArchiveFile) {
  Harness harness({plan("a"), plan("d", {{"status", "done"}})});
  EXPECT_EQ(harness.call("delete_plan", {{"id", "d"}}), Json(true));
  // If the archive were not rewritten, the deleted plan would be loaded again at the next start.
  EXPECT_THAT(harness.file_ids("plans-archive.json"), IsEmpty());
  EXPECT_THAT(harness.file_ids("plans.json"), ElementsAre("a"));
}

TEST(DeletePlan, UnknownIdAnswersFalseAndLeavesNoTombstone) {
  Harness harness({plan("a")});
  EXPECT_EQ(harness.call("delete_plan", {{"id", "x"}}), Json(false));
  EXPECT_FALSE(harness.file_bytes("tombstones.json").has_value());
  EXPECT_EQ(harness.call("delete_plan", {{"id", "a"}}), Json(true));
  const std::optional<std::string> tombstones = harness.file_bytes("tombstones.json");
  EXPECT_EQ(harness.call("delete_plan", {{"id", "a"}}), Json(false));
  // The second deletion finds nothing, so it must not refresh the tombstone's date or add another
  // one; the bytes stay the same.
  EXPECT_EQ(harness.file_bytes("tombstones.json"), tombstones);
  EXPECT_EQ(harness.events_named("data-changed"), 3);
}

TEST(DeletePlan, AnIdThatIsNoTextIsRefused) {
  Harness harness({plan("a")});
  // The dispatcher refuses the number before the command runs, so there is neither a deletion nor
  // an event.
  EXPECT_FALSE(harness.try_call("delete_plan", {{"id", 1}}).ok());
  EXPECT_THAT(harness.stored_ids(), ElementsAre("a"));
  EXPECT_EQ(harness.events_named("data-changed"), 0);
}

// A deletion whose tombstone cannot be written is refused: an import of an older export would
// bring the plan back otherwise. The error is the save failure that the user is also told of,
// and nothing changed: the plan, the tombstone list and the files are as before.
TEST(DeletePlan, AFailedTombstoneWriteRefusesTheDeletionAndKeepsThePlan) {
  Harness harness({plan("a"), plan("b")});
  // A first deletion puts one tombstone on disk, so the failed write below can be seen to leave
  // real content untouched.
  ASSERT_EQ(harness.call("delete_plan", {{"id", "b"}}), Json(true));
  const std::optional<std::string> tombstones = harness.file_bytes("tombstones.json");
  FaultInjectingFileSystem files;
  // Installed only now, after the normal deletion. `files` is declared first and so outlives the
  // scope that uses it, and both are gone before the harness is destroyed.
  ScopedFileSystem installed(files);
  files.fail(FileStep::kWrite, ENOSPC);

  const Result<Json> answer = harness.try_call("delete_plan", {{"id", "a"}});
  ASSERT_FALSE(answer.ok());
  // Finding the text at position 0 means that the error starts with it. What follows describes the
  // system error and is left out of the comparison.
  EXPECT_EQ(answer.error().rfind("tombstones.json 保存失败: 写入临时文件失败: ", 0), 0u) << answer.error();
  EXPECT_THAT(harness.stored_ids(), ElementsAre("a"));
  EXPECT_THAT(harness.file_ids("plans.json"), ElementsAre("a"));
  EXPECT_EQ(harness.file_bytes("tombstones.json"), tombstones);
  {
    GuardedStore& guarded = *harness.fixture->app->store;
    // The lock is held in a block of its own, so it is released before the next deletion needs the
    // store.
    MutexLock lock(guarded.mutex);
    EXPECT_EQ(guarded.store.last_save_error, answer.error());
    // Still 1: the tombstone of "a" did not stay in memory after its write failed. Left there, it
    // would mark a plan that still exists as deleted.
    EXPECT_EQ(guarded.store.tombstones.size(), 1u);
  }

  files.clear_faults();  // the disk has room again: the same deletion goes through
  EXPECT_EQ(harness.call("delete_plan", {{"id", "a"}}), Json(true));
  EXPECT_THAT(harness.file_ids("plans.json"), IsEmpty());
  EXPECT_EQ(parse_json(harness.file_bytes("tombstones.json").value()).value()["tombstones"].size(), 2u);
}

// ---- complete_plan -------------------------------------------------------------------------

TEST(CompletePlan, APlainPlanBecomesDoneAndMovesToTheArchive) {
  Harness harness({plan("a"), plan("b")});
  harness.advance_ms(500);
  const Json done = harness.call("complete_plan", {{"id", "a"}});
  EXPECT_EQ(done["status"], "done");
  EXPECT_EQ(done["completedAt"], at(kNow + 500));
  EXPECT_EQ(done["updatedAt"], at(kNow + 500));
  // lastDoneAt belongs to repeating plans; a plain one records its end in completedAt alone.
  EXPECT_EQ(done["lastDoneAt"], nullptr);
  EXPECT_THAT(harness.file_ids("plans.json"), ElementsAre("b"));
  EXPECT_THAT(harness.file_ids("plans-archive.json"), ElementsAre("a"));
}

TEST(CompletePlan, APlainPlanAlreadyDoneIsAnsweredUnchanged) {
  const Json done = plan("a", {{"status", "done"}, {"completedAt", at(kNow - kDay)}});
  Harness harness({done});
  harness.advance_ms(kMinute);
  // The clock has moved on by a minute, so a command that completed the plan a second time would
  // change completedAt and updatedAt and fail the comparison.
  EXPECT_EQ(harness.call("complete_plan", {{"id", "a"}}), done);
  EXPECT_EQ(harness.stored("a"), done);
}

TEST(CompletePlan, ADailyPlanMovesToItsNextOccurrence) {
  const std::string anchor = at(kNow - 4 * 60 * kMinute);  // 08:00Z, four hours ago
  Harness harness({plan("a", {{"repeat", "daily"}, {"remindAt", anchor}, {"repeatAnchor", anchor},
                              {"ackAt", at(kNow)}, {"snoozed", 2}})});
  const Json answer = harness.call("complete_plan", {{"id", "a"}});
  EXPECT_EQ(answer["status"], "pending");
  // The series runs at 08:00Z and the clock stands at 12:00Z, so the next occurrence is 08:00Z on
  // the following day, 20 hours ahead.
  EXPECT_EQ(answer["remindAt"], at(kNow + 20 * 60 * kMinute));
  EXPECT_EQ(answer["repeatDone"], 1);
  EXPECT_EQ(answer["lastDoneAt"], at(kNow));
  EXPECT_EQ(answer["completedAt"], at(kNow));
  // The acknowledgement and the snooze count belonged to the occurrence just finished and must not
  // carry over to the next one.
  EXPECT_EQ(answer["ackAt"], nullptr);
  EXPECT_EQ(answer["snoozed"], 0);
  EXPECT_EQ(harness.file_plans("plans.json")[0], answer);
}

TEST(CompletePlan, ARepeatingPlanThatCannotAdvanceIsPushedOneDay) {
  // Neither plan has a next occurrence that can be worked out: one repeats in a way the program
  // does not know, the other has an anchor that is no date.
  for (const Json& extra : {Json{{"repeat", "yearly"}}, Json{{"repeat", "daily"}, {"repeatAnchor", "bad"}}}) {
    SCOPED_TRACE(extra.dump());
    Harness harness;
    harness.put({plan("a", extra)});  // the start-up repair would turn "yearly" into "none"
    const Json answer = harness.call("complete_plan", {{"id", "a"}});
    EXPECT_EQ(answer["status"], "pending");
    // The day is counted from the clock and not from the old reminder: the plan was due at 14:00Z,
    // and the result is 12:00Z on the next day.
    EXPECT_EQ(answer["remindAt"], at(kNow + kDay));
    EXPECT_EQ(answer["lastDoneAt"], at(kNow));
    EXPECT_EQ(answer["completedAt"], at(kNow));
    EXPECT_EQ(answer["ackAt"], nullptr);
    EXPECT_EQ(answer["snoozed"], 0);
    EXPECT_EQ(harness.file_plans("plans.json")[0], answer);
  }
}

// ---- reopen_plan ---------------------------------------------------------------------------

TEST(ReopenPlan, TakesItsDelayFromSnoozeMinutes) {
  struct Case {
    const char* name;
    std::optional<Json> setting;
    std::int64_t minutes;
  };
  // A whole number from 1 to 1440, the minutes of a day, is used, also when it is a text with
  // spaces around it. Anything else gives 30; a value outside the range is not moved to the
  // nearest limit, so 1441 becomes 30 and not 1440.
  const Case cases[] = {
      {"45", Json(45), 45},       {"text \" 60 \"", Json(" 60 "), 60}, {"1440", Json(1440), 1440},
      {"1", Json(1), 1},          {"-1 (custom)", Json(-1), 30},       {"0", Json(0), 30},
      {"1441", Json(1441), 30},   {"2.5", Json(2.5), 30},              {"missing", std::nullopt, 30},
      {"text \"abc\"", Json("abc"), 30}, {"true", Json(true), 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness harness({plan("a", {{"status", "done"}, {"completedAt", at(kNow - kMinute)},
                                {"ackAt", at(kNow - kMinute)}, {"snoozed", 4}})});
    // Written into the running store, so the command meets the raw value and not one already
    // repaired at load.
    harness.set_setting("snoozeMinutes", c.setting);
    const Json answer = harness.call("reopen_plan", {{"id", "a"}});
    // The delay runs from the clock, not from the old reminder time, which was two hours ahead.
    EXPECT_EQ(answer["remindAt"], at(kNow + c.minutes * kMinute));
    EXPECT_EQ(answer["status"], "pending");
    EXPECT_EQ(answer["completedAt"], nullptr);
    EXPECT_EQ(answer["ackAt"], nullptr);
    EXPECT_EQ(answer["snoozed"], 0);
    EXPECT_EQ(answer["updatedAt"], at(kNow));
  }
}

TEST(ReopenPlan, ADonePlanMovesBackToPlansJson) {
  Harness harness({plan("a", {{"status", "done"}, {"repeat", "weekly"}, {"lastDoneAt", at(kNow)}}),
                   plan("b", {{"status", "done"}, {"lastDoneAt", at(kNow)}})});
  harness.call("reopen_plan", {{"id", "a"}});
  harness.call("reopen_plan", {{"id", "b"}});
  EXPECT_THAT(harness.file_ids("plans.json"), ElementsAre("a", "b"));
  EXPECT_THAT(harness.file_ids("plans-archive.json"), IsEmpty());
  // Only a repeating plan forgets when it was last done.
  EXPECT_EQ(harness.stored("a")["lastDoneAt"], nullptr);
  EXPECT_EQ(harness.stored("b")["lastDoneAt"], at(kNow));
}

// ---- snooze_plan ---------------------------------------------------------------------------

TEST(SnoozePlan, ReadsItsMinutesAsAnIntegerWithinOneDay) {
  struct Case {
    Json minutes;
    std::int64_t expected;
  };
  // Whole numbers and texts holding one are limited to 1 to 1440: 0 and -5 become 1, and 2000
  // becomes 1440. What cannot be read as a whole number gives 10, so 7.5 is not rounded. Numbers
  // beyond the signed 64-bit range, such as 18446744073709551615, count as unreadable too and give
  // 10, not the upper limit.
  const Case cases[] = {
      {45, 45},    {"45", 45},         {" 45 ", 45},      {"+45", 45},     {0, 1},
      {-5, 1},     {"-5", 1},          {2000, 1440},      {1440, 1440},    {7.5, 10},
      {nullptr, 10}, {"abc", 10},      {"+", 10},         {"", 10},        {"4.5", 10},
      {Json::array({5}), 10},          {Json{{"m", 5}}, 10},               {true, 10},
      {Json(18446744073709551615ull), 10},                {"99999999999999999999", 10},
      {1e30, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutes.dump());
    Harness harness({plan("a")});
    const Json answer = harness.call("snooze_plan", {{"id", "a"}, {"minutes", c.minutes}});
    // Counted from the clock. The seeded reminder at 14:00Z has no influence.
    EXPECT_EQ(answer["remindAt"], at(kNow + c.expected * kMinute));
  }
}

TEST(SnoozePlan, CountsTheSnoozeAndClearsTheAcknowledgement) {
  struct Case {
    const char* name;
    std::optional<Json> stored;
    Json expected;
  };
  // A whole number is counted up even when negative, so -2 becomes -1. A count that is missing or
  // of another kind is taken as 0 and becomes 1. The largest 64-bit value stays as it is, since
  // adding one would overflow.
  const Case cases[] = {
      {"3", Json(3), 4},           {"missing", std::nullopt, 1},   {"-2", Json(-2), -1},
      {"1.5", Json(1.5), 1},       {"text \"3\"", Json("3"), 1},   {"beyond the range",
                                                                    Json(18446744073709551615ull), 1},
      {"the largest", Json(kInt64Max), kInt64Max},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json stored = plan("a", {{"status", "done"}, {"ackAt", at(kNow)}});
    if (c.stored) stored["snoozed"] = *c.stored;
    else stored.erase("snoozed");
    Harness harness({stored});
    const Json answer = harness.call("snooze_plan", {{"id", "a"}, {"minutes", 5}});
    EXPECT_EQ(answer["snoozed"], c.expected);
    EXPECT_EQ(answer["ackAt"], nullptr);
    EXPECT_EQ(answer["status"], "done");  // snoozing does not reopen
    EXPECT_EQ(answer["updatedAt"], at(kNow));
  }
}

TEST(SnoozePlan, UnknownIdAnswersNullAndANumberIdIsRefused) {
  Harness harness({plan("a")});
  EXPECT_EQ(harness.call("snooze_plan", {{"id", "x"}, {"minutes", 5}}), nullptr);
  EXPECT_EQ(harness.events_named("data-changed"), 1);
  EXPECT_FALSE(harness.try_call("snooze_plan", {{"id", 5}, {"minutes", 5}}).ok());
  // Leaving "minutes" out is refused, while a null is accepted and means 10 minutes.
  EXPECT_FALSE(harness.try_call("snooze_plan", {{"id", "a"}}).ok());
  EXPECT_EQ(harness.stored("a"), plan("a"));
  // Still the one event from the unknown id; the two refused calls added none.
  EXPECT_EQ(harness.events_named("data-changed"), 1);
}

// ---- ack_plan ------------------------------------------------------------------------------

TEST(AckPlan, APlainPlanIsAcknowledgedAndKeepsItsTime) {
  Harness harness({plan("a", {{"snoozed", 2}})});
  harness.advance_ms(700);
  const Json answer = harness.call("ack_plan", {{"id", "a"}});
  EXPECT_EQ(answer["ackAt"], at(kNow + 700));
  EXPECT_EQ(answer["updatedAt"], at(kNow + 700));
  // For a plain plan the acknowledgement is only noted: neither the reminder time nor the snooze
  // count changes.
  EXPECT_EQ(answer["remindAt"], plan("a")["remindAt"]);
  EXPECT_EQ(answer["snoozed"], 2);
  EXPECT_EQ(harness.file_plans("plans.json")[0], answer);
}

TEST(AckPlan, ARepeatingPlanAdvancesOrIsPushedOneDay) {
  const std::string anchor = at(kNow - 4 * 60 * kMinute);
  {
    // Acknowledging a repeating plan finishes the current occurrence, much as completing it does.
    // The reminder moves from 08:00Z today to 08:00Z tomorrow, and ackAt stays null because the
    // new occurrence has not been seen yet.
    Harness harness({plan("a", {{"repeat", "daily"}, {"remindAt", anchor}, {"repeatAnchor", anchor}})});
    const Json answer = harness.call("ack_plan", {{"id", "a"}});
    EXPECT_EQ(answer["remindAt"], at(kNow + 20 * 60 * kMinute));
    EXPECT_EQ(answer["ackAt"], nullptr);
    EXPECT_EQ(answer["repeatDone"], 1);
    EXPECT_EQ(harness.stored("a"), answer);
  }
  {
    // With an anchor that is no date the series cannot advance, so the reminder goes one day past
    // the clock, as in complete_plan.
    Harness harness({plan("a", {{"repeat", "daily"}, {"repeatAnchor", "bad"}, {"snoozed", 3}})});
    const Json answer = harness.call("ack_plan", {{"id", "a"}});
    EXPECT_EQ(answer["remindAt"], at(kNow + kDay));
    EXPECT_EQ(answer["ackAt"], nullptr);
    EXPECT_EQ(answer["snoozed"], 0);
    EXPECT_EQ(answer["updatedAt"], at(kNow));
  }
}

TEST(AckPlan, UnknownIdAnswersNull) {
  Harness harness;
  EXPECT_EQ(harness.call("ack_plan", {{"id", "x"}}), nullptr);
  EXPECT_EQ(harness.events_named("data-changed"), 1);
}

// ---- Changes that must survive the next start ---------------------------------------------

std::vector<std::string> ids_after_restart() {
  // Reads the plan files again as a start would, without looking at the harness's store in memory.
  // It has to be called while the harness is alive, since the files are in its fixture's data
  // folder.
  const Store loaded = load_store();
  std::vector<std::string> ids;
  for (const Json& entry : loaded.plans) ids.push_back(plan_id_of(entry));
  return ids;
}

TEST(Restart, ChangesToADonePlanSurvive) {
  struct Case {
    const char* command;
    Json arguments;
    const char* key;
  };
  // `key` names the field the command changes. It is compared between the answer and the newly
  // loaded plan.
  const Case cases[] = {
      {"snooze_plan", {{"id", "d"}, {"minutes", 15}}, "remindAt"},
      {"ack_plan", {{"id", "d"}}, "ackAt"},
      {"update_plan", {{"id", "d"}, {"patch", {{"summary", "补充"}}}}, "summary"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Harness harness({plan("d", {{"status", "done"}})});
    const Json answer = harness.call(c.command, c.arguments);
    const Store loaded = load_store();
    // Exactly one plan also shows that the change did not leave a second record in the other plan
    // file.
    ASSERT_EQ(loaded.plans.size(), 1u);
    // The plan is done and stays done, so its record is in the archive. A save of plans.json alone
    // would bring back the old value here.
    EXPECT_EQ(loaded.plans[0][c.key], answer[c.key]);
    EXPECT_EQ(loaded.plans[0]["status"], "done");
  }
}

TEST(Restart, ADeletedRepeatingPlanStaysDeletedAfterItsCompletion) {
  const std::string anchor = at(kNow - 4 * 60 * kMinute);
  const Json daily = plan("r", {{"repeat", "daily"}, {"remindAt", anchor}, {"repeatAnchor", anchor}});
  Json ended = daily;  // a series shown as done that can still advance (an edited count)
  ended["status"] = "done";
  ended["completedAt"] = at(kNow - kDay);
  struct Case {
    const char* name;
    Json stored;
    const char* command;
  };
  // These cover a plan that starts in plans.json and one that starts in the archive and returns to
  // pending. The second kind is the delicate one, because it changes files before it is deleted.
  const Case cases[] = {
      {"pending, completed", daily, "complete_plan"},
      {"pending, acknowledged", daily, "ack_plan"},
      {"done, completed", ended, "complete_plan"},
      {"done, acknowledged", ended, "ack_plan"},
      {"done, reopened", ended, "reopen_plan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness harness({plan("keep"), c.stored});
    const Json answer = harness.call(c.command, {{"id", "r"}});
    ASSERT_EQ(answer["status"], "pending");
    // Checked before the deletion: an old copy left in the archive would no longer match the
    // plan's pending status, and the next start could load it after the plan was deleted.
    EXPECT_THAT(harness.file_ids("plans-archive.json"), IsEmpty());
    ASSERT_EQ(harness.call("delete_plan", {{"id", "r"}}), Json(true));
    // "keep" shows that the files were really read and that the deletion took only the plan it
    // named.
    EXPECT_THAT(ids_after_restart(), ElementsAre("keep"));
  }
}

}  // namespace
}  // namespace vaskel
