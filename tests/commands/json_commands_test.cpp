// The JSON export and import through the dispatcher on the headless shell: the dialogs (kind,
// title, filter, start folder, proposed name), the file written, the no-match refusal before
// any dialog, a cancel and a failing write; the import's snapshot of the data as it is in
// memory, the merge's counters, the plan files written inside the command, the reminders of
// changed plans released to fire again, the after-change step, and a refusal that changes
// nothing.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backup/json_export.h"
#include "base/mutex.h"
#include "commands/json_commands.h"
#include "store/store.h"
#include "support/headless_fixture.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::HeadlessFixture;
using testing::HeadlessFixtureOptions;
using testing::read_file;
using testing::write_file;

// A failed registration throws here, so no Harness is built on a partly filled registry. Handing
// the registry out as a pointer to const keeps the tests from adding commands later.
std::shared_ptr<const CommandRegistry> json_registry() {
  auto registry = std::make_shared<CommandRegistry>();
  if (Status registered = register_json_commands(*registry); !registered) {
    throw std::runtime_error(registered.error());
  }
  return registry;
}

// An empty `remind_at` leaves the key out of the record instead of storing an empty text, which is
// how a plan without a reminder is made for the date range tests. `id` is used twice, so it is
// copied and not moved.
Json plan(std::string id, std::string updated_at, std::string remind_at = "") {
  Json record{{"id", id},           {"title", "计划 " + id}, {"status", "pending"},
              {"importance", 3},    {"updatedAt", std::move(updated_at)}};
  if (!remind_at.empty()) record["remindAt"] = std::move(remind_at);
  return record;
}

// Deletion and update carry the same instant, so one date decides how the tombstone compares with
// a plan's updatedAt and with an export's cut-off.
Json tombstone(std::string id, std::string at) {
  return Json{{"id", std::move(id)}, {"deletedAt", at}, {"updatedAt", at}};
}

// What the data folder holds before the program starts. An empty list means that its file is not
// written, so a default Seed gives an installation without data.
struct Seed {
  std::vector<Json> plans;
  std::vector<Json> tombstones;
};

// Starts the headless program on seeded data with one window, "main", from which the commands are
// sent. A test queues the dialog answers, sends a command and then compares the answer with the
// store, the files and the events.
class Harness {
 public:
  explicit Harness(Seed seed = {}) {
    HeadlessFixtureOptions options;
    options.registry = json_registry();
    if (!seed.plans.empty()) {
      options.data_files.push_back({"plans.json", dump_compact(Json{{"plans", seed.plans}, {"version", 1}})});
    }
    if (!seed.tombstones.empty()) {
      options.data_files.push_back(
          {"tombstones.json", dump_compact(Json{{"tombstones", seed.tombstones}, {"version", 1}})});
    }
    fixture = std::make_unique<HeadlessFixture>(std::move(options));
    // The tests expect each dialog to start in this folder, so it has to be set before a command
    // opens one.
    shell().set_known_folder(KnownFolder::kHome, home.path());
    (void)fixture->open_window("main");
    // Drops what the setup itself logged, so that the expectations on the log see only what the
    // test's own commands did.
    shell().clear_log();
  }

  HeadlessShell& shell() { return *fixture->shell; }
  AppState& state() { return *fixture->app; }

  // Returns a refusal to the caller without reporting it, for the tests that expect one. The
  // fixture is settled before the answer goes back, so files and events can be checked directly
  // after the call.
  Result<Json> try_call(std::string name, Json arguments = Json::object()) {
    Result<Json> answer = shell().invoke("main", std::move(name), std::move(arguments));
    fixture->settle();
    return answer;
  }
  // Only a refusal by the dispatcher fails the test here; a command's own {"ok": false} is an
  // ordinary answer and is returned. `name` is copied into the call because the failure message
  // still needs it. After a refusal the text "<refused>" comes back, so the test goes on without
  // reading an empty Result.
  Json call(std::string name, Json arguments = Json::object()) {
    Result<Json> answer = try_call(name, std::move(arguments));
    EXPECT_TRUE(answer.ok()) << name << ": " << (answer ? "" : answer.error());
    return answer ? *answer : Json("<refused>");
  }
  // A null sinceDays sets no cut-off: the round trip test gets all three seeded plans back,
  // including the one last updated in May.
  Json export_all(std::string name = "out.json") {
    return call("export_data", {{"defaultName", std::move(name)}, {"sinceDays", nullptr}});
  }
  // Has to run before the command that opens the dialog, once for each dialog. With nothing queued
  // the dialog counts as canceled, and the cancel tests rely on that.
  void answer_dialog(fs::path path) { shell().queue_dialog_answer(std::optional(std::move(path))); }

  // Copies the ids out while holding the store's mutex. Tests that lock the store themselves do it
  // in an inner block, so their lock is gone before they come here or send a command. A record
  // without an id shows up as "?" and is not dropped.
  std::vector<std::string> store_ids() {
    MutexLock lock(fixture->store->mutex);
    std::vector<std::string> ids;
    for (const Json& record : fixture->store->store.plans) ids.push_back(record.value("id", "?"));
    return ids;
  }
  // The ids in a plans file on disk.
  std::vector<std::string> file_ids(const fs::path& path) {
    std::vector<std::string> ids;
    const std::optional<std::string> bytes = read_file(path);
    // Keeps a file that does not exist apart from one whose plan list is empty; both would
    // otherwise compare equal to an empty list.
    if (!bytes) return {"<missing>"};
    const Json document = parse_json(*bytes).value();
    for (const Json& record : document.at("plans")) ids.push_back(record.value("id", "?"));
    return ids;
  }
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const auto& sent : shell().events()) names.push_back(sent.name);
    return names;
  }
  fs::path backups() const { return fixture->data_home / "backups"; }
  std::set<std::string> snapshot_names() const {
    std::set<std::string> names;
    // With an error code the iterator does not throw when the backups folder is missing; it equals
    // the end iterator, and the result is an empty set. The tests that expect no snapshot depend
    // on this.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(backups(), error)) {
      const std::string name = entry.path().filename();
      if (name.starts_with("import-before-")) names.insert(name);
    }
    return names;
  }

  // Declared before the fixture, so it is destroyed after it: the home folder exists for as long
  // as the shell that was given its path.
  testing::TempDir home{"vaskel-home"};
  std::unique_ptr<HeadlessFixture> fixture;
};

// A cancel has no "error" key, which is how it differs from failure(). Both helpers build the
// whole answer, so an extra key in a command's answer fails the comparison.
Json canceled() { return Json{{"ok", false}, {"canceled", true}}; }

// The umask can only be read by setting it, so it is set to 0 and the old value is put back at
// once.
mode_t umask_now() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}
Json failure(std::string_view error) { return Json{{"ok", false}, {"error", error}}; }

// The fixture's clock stands at 2025-06-15T12:00:00Z.
Seed june_seed() {
  // Seven days before the clock is 8 June. Plans a (14 June) and c (15 June) were updated after
  // that and b (1 May) was not, which gives a count of 2; of the tombstones only t-june (12 June)
  // is recent enough, which gives 1. The reminders, 20 June for a and 2 July for b, serve the date
  // range tests.
  return {.plans = {plan("a", "2025-06-14T00:00:00.000Z", "2025-06-20T01:00:00.000Z"),
                    plan("b", "2025-05-01T00:00:00.000Z", "2025-07-02T01:00:00.000Z"), plan("c", "2025-06-15T00:00:00.000Z")},
          .tombstones = {tombstone("t-june", "2025-06-12T00:00:00.000Z"), tombstone("t-may", "2025-05-10T00:00:00.000Z")}};
}

// ---- export_data ----------------------------------------------------------------------------

TEST(ExportData, SavesTheDocumentWhereTheUserChose) {
  Harness harness(june_seed());
  const fs::path target = harness.home / "数据.json";
  harness.answer_dialog(target);
  const Json answer = harness.call("export_data", {{"defaultName", "Vaskel数据-20250615-近7天.json"}, {"sinceDays", 7}});
  EXPECT_EQ(answer, (Json{{"ok", true}, {"path", target.string()}, {"count", 2}, {"tombstones", 1}}));

  const auto dialogs = harness.shell().dialogs();
  // Has to stop the test on a mismatch, because the following lines index the first dialog.
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].kind, HeadlessShell::DialogRequest::Kind::kSave);
  EXPECT_EQ(dialogs[0].options.title, "导出 JSON（原生备份）");
  EXPECT_EQ(dialogs[0].options.proposed_name, "Vaskel数据-20250615-近7天.json");
  EXPECT_EQ(dialogs[0].options.filters, (std::vector<DialogFilter>{{"JSON 文件", {"json"}}}));
  EXPECT_EQ(dialogs[0].options.start_folder, harness.home.path());

  // The file is the document of the store as it stood, with the seven-day cut-off.
  Json expected;
  {
    MutexLock lock(harness.fixture->store->mutex);
    // The expected document is built from the store directly, at the same instant as the command:
    // 1749988800000 is the fixture's clock in milliseconds. Both sides are compared as parsed
    // JSON, so spacing and key order in the file play no part.
    expected = parse_json(build_export_document(harness.fixture->store->store, ExportFilter{7, {}, {}},
                                                1749988800000, "2.1.1")
                              .text)
                   .value();
  }
  const Json written = parse_json(read_file(target).value()).value();
  EXPECT_EQ(written, expected);
  EXPECT_EQ(written.at("count"), 2);
  EXPECT_EQ(written.at("appVersion"), "2.1.1");
  EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
  // Saved where the user chose, it follows the umask like any file they save.
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // Only the nine permission bits are compared, since st_mode also holds the file type. With a
  // umask of 022 the expected mode is 0644; a temporary file created as 0600 and renamed without a
  // change of mode would fail here.
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~umask_now());
  // An export changes nothing and tells no page.
  EXPECT_THAT(harness.event_names(), IsEmpty());
  EXPECT_THAT(harness.shell().opened_paths(), IsEmpty());
}

TEST(ExportData, ARangeWithoutAMatchingPlanIsRefusedBeforeAnyDialog) {
  Harness harness(june_seed());
  // The first range ends before both reminders (20 June and 2 July 2025) and the second begins
  // after them, so neither a nor b matches.
  const Json arguments_list[] = {
      {{"defaultName", "x.json"}, {"dateFrom", "2024-01-01T00:00:00.000Z"}, {"dateTo", "2024-01-31T23:59:59.999Z"}},
      {{"defaultName", "x.json"}, {"dateFrom", "2025-08-01T00:00:00.000Z"}},
      // An empty text still turns the filter on: c has no remindAt, a and b are in July at most.
      {{"defaultName", "x.json"}, {"dateFrom", ""}, {"dateTo", "2025-06-01T00:00:00.000Z"}},
  };
  for (const Json& arguments : arguments_list) {
    EXPECT_EQ(harness.call("export_data", arguments), failure("所选时间范围内没有带提醒时间的计划")) << arguments;
  }
  EXPECT_THAT(harness.shell().dialogs(), IsEmpty());

  // A cut-off that leaves nothing is a valid (empty) export: the dialog opens.
  Harness empty;
  // No answer is queued, so the canceled answer itself shows that the command went past the
  // no-match check and reached the dialog.
  EXPECT_EQ(empty.call("export_data", {{"defaultName", "x.json"}, {"sinceDays", 1}}), canceled());
  EXPECT_EQ(empty.shell().dialogs().size(), 1u);
}

TEST(ExportData, ACancelWritesNothingAndAFailingWriteKeepsTheOldFile) {
  Harness harness(june_seed());
  EXPECT_EQ(harness.export_all(), canceled());
  EXPECT_TRUE(fs::is_empty(harness.home.path()));

  // The folder "gone" does not exist, so the temporary file beside the target cannot be created.
  // The error is the command's own answer and not a refusal, which is why export_all() can return
  // it.
  harness.answer_dialog(harness.home / "gone" / "数据.json");
  Json answer = harness.export_all();
  EXPECT_EQ(answer.at("ok"), false);
  EXPECT_THAT(answer.at("error").get<std::string>(), StartsWith("创建临时文件失败: "));

  // The rename fails on a non-empty folder in the way: nothing half-written is left.
  const fs::path blocked = harness.home / "占用.json";
  fs::create_directories(blocked / "inside");
  harness.answer_dialog(blocked);
  answer = harness.export_all();
  EXPECT_EQ(answer.at("ok"), false);
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));
  // The temporary file could be written here, as only the rename failed, so the command has to
  // remove it itself.
  EXPECT_FALSE(fs::exists(blocked.string() + ".tmp"));
}

TEST(ExportData, ArgumentsOutOfTheirKindsAreRefusedByTheDispatcher) {
  Harness harness;
  // In order: the required defaultName is missing, a number that is not whole, a number given as
  // text, and a date given as a number.
  const Json refused[] = {
      Json{{"sinceDays", 7}},
      Json{{"defaultName", "x.json"}, {"sinceDays", 7.5}},
      Json{{"defaultName", "x.json"}, {"sinceDays", "7"}},
      Json{{"defaultName", "x.json"}, {"dateFrom", 5}},
  };
  for (const Json& arguments : refused) {
    EXPECT_FALSE(harness.try_call("export_data", arguments).ok()) << arguments;
  }
  EXPECT_THAT(harness.shell().dialogs(), IsEmpty());
}

// ---- import_json ----------------------------------------------------------------------------

TEST(ImportJson, AsksForAJsonFileAndACancelChangesNothing) {
  Harness harness(june_seed());
  // Read after the program has started, so a rewrite during the load would not be taken for a
  // change made by the command.
  const std::string plans_before = read_file(harness.fixture->data_home / "plans.json").value();
  EXPECT_EQ(harness.call("import_json"), canceled());
  const auto dialogs = harness.shell().dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].kind, HeadlessShell::DialogRequest::Kind::kOpen);
  EXPECT_EQ(dialogs[0].options.title, "导入 JSON（原生备份）");
  EXPECT_EQ(dialogs[0].options.filters, (std::vector<DialogFilter>{{"JSON 文件", {"json"}}}));
  EXPECT_EQ(dialogs[0].options.start_folder, harness.home.path());
  EXPECT_THAT(harness.snapshot_names(), IsEmpty());
  EXPECT_EQ(read_file(harness.fixture->data_home / "plans.json"), plans_before);
  EXPECT_THAT(harness.event_names(), IsEmpty());
}

TEST(ImportJson, ARefusedFileChangesNothing) {
  Harness harness(june_seed());
  const std::string plans_before = read_file(harness.fixture->data_home / "plans.json").value();
  // The bare array is accepted as a list of plans and refused only for being empty. The last case
  // does hold a plan, so its unknown checksum algorithm alone decides the refusal.
  const std::pair<std::string, std::string> cases[] = {
      {"[]", "文件里没有任何计划（可能是空导出，或文件被改过）"},
      {R"({"plans":{}})", "导入文件格式不正确：plans 字段应为数组（文件可能已损坏）"},
      {R"({"plans":[{"title":"x"}],"checksum":"00","algo":"md5"})", "不支持的校验算法：md5"},
  };
  for (const auto& [bytes, error] : cases) {
    write_file(harness.home / "in.json", bytes);
    harness.answer_dialog(harness.home / "in.json");
    EXPECT_EQ(harness.call("import_json"), failure(error)) << bytes;
  }
  EXPECT_THAT(harness.snapshot_names(), IsEmpty());
  EXPECT_EQ(read_file(harness.fixture->data_home / "plans.json"), plans_before);
  EXPECT_EQ(harness.store_ids(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_THAT(harness.event_names(), IsEmpty());
}

TEST(ImportJson, MergesAfterASnapshotOfTheDataAsItIsInMemory) {
  Harness harness({.plans = {plan("keep", "2025-06-10T00:00:00.000Z"),
                             plan("upd", "2025-06-01T00:00:00.000Z", "2025-06-15T11:00:00.000Z"),
                             plan("doomed", "2025-06-01T00:00:00.000Z")},
                   .tombstones = {tombstone("dead", "2025-06-10T00:00:00.000Z")}});
  // A change not yet written: the snapshot must hold it.
  {
    // Changes the title of "keep" in memory only and marks the plans as unsaved; plans.json still
    // has the old title, so a snapshot copied from the files would miss it.
    MutexLock lock(harness.fixture->store->mutex);
    Store& store = harness.fixture->store->store;
    store.plans[0]["title"] = "未保存的标题";
    store.plans_dirty = true;
  }
  const fs::path file = harness.home / "in.json";
  // The newer updatedAt wins. "keep" is older in the file (1 June against 10 June) and stays;
  // "upd" is newer (12 June against 1 June) and is replaced. "dead" (2 June) is older than its
  // stored tombstone (10 June) and stays deleted. "new" is added, the 5 and the blank title are
  // skipped, and the file's tombstone of 5 June removes "doomed" of 1 June.
  write_file(file, dump_compact(Json{
                       {"plans",
                        {plan("keep", "2025-06-01T00:00:00.000Z"), plan("upd", "2025-06-12T00:00:00.000Z", "2025-06-15T13:00:00.000Z"),
                         plan("dead", "2025-06-02T00:00:00.000Z"), plan("new", "2025-06-03T00:00:00.000Z"), 5,
                         Json{{"id", "blank"}, {"title", "  "}}}},
                       {"tombstones", {tombstone("doomed", "2025-06-05T00:00:00.000Z")}}}));
  harness.answer_dialog(file);

  const Json answer = harness.call("import_json");
  EXPECT_EQ(answer, (Json{{"ok", true},
                          {"added", 1},
                          {"updated", 1},
                          {"kept", 1},
                          {"skipped", 2},
                          {"revivedSuppressed", 1},
                          {"tombDeleted", 1},
                          {"checksumWarning", false},
                          {"snapshot", "import-before-20250615-120000"}}));

  // The snapshot is the data before the merge, the unsaved title included.
  const fs::path snapshot = harness.backups() / "import-before-20250615-120000";
  // "doomed" is still there and "new" is not, so the snapshot was taken before the merge touched
  // the store.
  EXPECT_EQ(harness.file_ids(snapshot / "plans.json"), (std::vector<std::string>{"keep", "upd", "doomed"}));
  EXPECT_NE(read_file(snapshot / "plans.json").value().find("未保存的标题"), std::string::npos);
  EXPECT_TRUE(fs::exists(snapshot / "tombstones.json"));
  EXPECT_FALSE(fs::exists(snapshot / "manifest.json"));

  // The plan files were written inside the command.
  EXPECT_EQ(harness.store_ids(), (std::vector<std::string>{"keep", "upd", "new"}));
  EXPECT_EQ(harness.file_ids(harness.fixture->data_home / "plans.json"),
            (std::vector<std::string>{"keep", "upd", "new"}));
  EXPECT_THAT(harness.event_names(), ElementsAre("data-changed"));
}

TEST(ImportJson, AChangedPlanIsRemindedAgainAndTheHeldBackCountAnnounced) {
  Harness harness({.plans = {plan("upd", "2025-06-01T00:00:00.000Z", "2025-06-15T11:00:00.000Z"),
                             plan("same", "2025-06-01T00:00:00.000Z", "2025-06-15T11:30:00.000Z")}});
  ReminderState& reminders = harness.state().reminders;
  reminders.fired.with([](auto& fired) {
    // An entry joins the plan's id and the reminder time it fired for. Both plans count as already
    // fired when the import begins.
    fired["upd"] = "upd@2025-06-15T11:00:00.000Z";
    fired["same"] = "same@2025-06-15T11:30:00.000Z";
  });
  reminders.held_back.with([](auto& queue) { queue.push_back(plan("upd", "2025-06-01T00:00:00.000Z")); });
  // The count last announced is 1. Once the import empties the queue that number is out of date,
  // and so a count of 0 is expected below.
  reminders.held_back_sent.set(1);

  const fs::path file = harness.home / "in.json";
  // The file is a bare array this time, without the surrounding document. "same" carries the
  // updatedAt already stored, and a tie keeps the stored plan.
  write_file(file, dump_compact(Json::array({plan("upd", "2025-06-12T00:00:00.000Z", "2025-06-15T13:00:00.000Z"),
                                             plan("same", "2025-06-01T00:00:00.000Z", "2025-06-15T11:30:00.000Z")})));
  harness.answer_dialog(file);
  const Json answer = harness.call("import_json");
  EXPECT_EQ(answer.at("updated"), 1);
  EXPECT_EQ(answer.at("kept"), 1);

  // Only the changed plan may fire again; the unchanged one stays fired.
  reminders.fired.with([](auto& fired) {
    EXPECT_EQ(fired.count("upd"), 0u);
    EXPECT_EQ(fired.count("same"), 1u);
  });
  EXPECT_TRUE(reminders.held_back.with([](auto& queue) { return queue.empty(); }));
  const auto events = harness.shell().events();
  ASSERT_EQ(events.size(), 2u);
  // The order counts: the held-back number is announced before the pages hear that the data
  // changed.
  EXPECT_EQ(events[0].name, "reminder-suppressed");
  EXPECT_EQ(events[0].payload, (Json{{"count", 0}}));
  EXPECT_EQ(events[1].name, "data-changed");
}

TEST(ImportJson, TheProgramsOwnExportRoundTrips) {
  Harness source(june_seed());
  const fs::path file = source.home / "数据.json";
  source.answer_dialog(file);
  ASSERT_EQ(source.export_all().at("ok"), true);

  // Into the same data: every plan is as new as its copy.
  source.answer_dialog(file);
  Json answer = source.call("import_json");
  EXPECT_EQ(answer.at("kept"), 3);
  EXPECT_EQ(answer.at("added"), 0);
  EXPECT_EQ(answer.at("checksumWarning"), false);

  // Into an empty installation: every plan arrives, the tombstones with them.
  Harness target;
  // The file lies in the home folder of `source`, which therefore has to stay alive while `target`
  // imports from it.
  target.answer_dialog(file);
  answer = target.call("import_json");
  EXPECT_EQ(answer.at("added"), 3);
  // The two tombstones that arrive belong to ids no plan has, so they are stored without deleting
  // anything.
  EXPECT_EQ(answer.at("tombDeleted"), 0);
  EXPECT_EQ(answer.at("checksumWarning"), false);
  EXPECT_EQ(target.store_ids(), (std::vector<std::string>{"a", "b", "c"}));
  {
    MutexLock lock(target.fixture->store->mutex);
    EXPECT_EQ(target.fixture->store->store.tombstones.size(), 2u);
  }

  // A file altered on the way (a title changed, the count no longer right) warns.
  Json altered = parse_json(read_file(file).value()).value();
  // The stored checksum is left as it was, so it no longer fits the changed content.
  altered["plans"][0]["title"] = "改过";
  altered["count"] = 9;
  write_file(file, dump_compact(altered));
  target.answer_dialog(file);
  EXPECT_EQ(target.call("import_json").at("checksumWarning"), true);
}

}  // namespace
}  // namespace vaskel
