// The import merge (counters, tombstones in both directions, what gets written) and the
// export checksums. The SHA-256 vectors were computed independently with Python's hashlib on
// the texts shown.
#include "store/import_merge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/scoped_time_zone.h"
#include "store/checksum.h"
#include "store/data_folder.h"
#include "store/tags.h"
#include "store/time_text.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;

// The three times lie one day apart in rising order, and kNow is later than them all, so a plan
// stamped with the current time can be told from one that kept its own.
constexpr const char* kT1 = "2024-03-01T08:00:00.000Z";
constexpr const char* kT2 = "2024-03-02T08:00:00.000Z";
constexpr const char* kT3 = "2024-03-03T08:00:00.000Z";
constexpr const char* kNow = "2024-03-10T04:00:00.000Z";

// A null updated_at leaves the member out altogether, which the merge treats as a copy edited just
// now.
Json plan(const char* id, const char* updated_at, const char* title = "计划") {
  Json record{{"id", id}, {"title", title}, {"status", "pending"}};
  if (updated_at != nullptr) record["updatedAt"] = updated_at;
  return record;
}

Json tomb(const char* id, const char* updated_at) {
  return Json{{"id", id}, {"deletedAt", updated_at}, {"updatedAt", updated_at}};
}

class ImportMergeTest : public ::testing::Test {
 protected:
  // The members are built before SetUp runs, so the time zone is already Shanghai when the parse
  // cache is emptied and kNow is parsed.
  void SetUp() override {
    clear_write_paused_for_testing();
    clear_time_parse_cache_for_test();
    clock_.set_wall_ms(parse_time_ms(kNow).value());
  }

  // The index maps an id to its position in store.plans, so it is rebuilt only after the plans are
  // in place.
  Store store_with(std::vector<Json> plans, std::vector<Json> tombstones) {
    Store store;
    store.plans = std::move(plans);
    store.tombstones = std::move(tombstones);
    store.settings = Json{{"tags", default_tags()}};
    reindex_plans(store);
    return store;
  }

  testing::TempDataHome home_;
  testing::ScopedTimeZone zone_{"Asia/Shanghai"};
  // Declared before scoped_clock_, which is built from it and, by reverse order of destruction,
  // goes away first.
  FakeClock clock_{0};
  ScopedClock scoped_clock_{clock_};
};

// One import and what it must leave behind. Counters a row does not name keep their defaults, so a
// row also checks that nothing else was counted.
struct MergeCase {
  const char* name;
  std::vector<Json> live_plans;
  std::vector<Json> live_tombstones;
  std::vector<Json> imported_plans;
  std::vector<Json> imported_tombstones;
  ImportCounters counters;
  // The store afterwards: each plan as "id@updatedAt", and the tombstone ids.
  std::vector<std::string> plans_after;
  std::vector<std::string> tombstones_after;
  // Whether plans.json exists after the merge; false means that an import without effect on the
  // plans leaves the file unwritten.
  bool plans_written;
  bool tombstones_written;
};

// Keeps the order of the list, so a comparison also checks positions. A missing id shows as "?"
// and a missing updatedAt as nothing after the "@".
std::vector<std::string> plan_summary(const Store& store) {
  std::vector<std::string> summary;
  for (const Json& entry : store.plans) {
    summary.push_back(std::string(text_member(entry, "id").value_or("?")) + "@" +
                      std::string(text_member(entry, "updatedAt").value_or("")));
  }
  return summary;
}

std::vector<std::string> tombstone_ids(const Store& store) {
  std::vector<std::string> ids;
  for (const Json& entry : store.tombstones) ids.emplace_back(text_member(entry, "id").value_or("?"));
  return ids;
}

TEST_F(ImportMergeTest, CountersAndResultFollowTheLaterUpdatedAt) {
  const std::string a1 = std::string("a@") + kT1, a2 = std::string("a@") + kT2, b1 = std::string("b@") + kT1;
  const std::string a_now = std::string("a@") + kNow;
  // Ties go to what is already there: a copy dated kT1 leaves a live plan of kT1 kept, and a copy
  // dated kT2 does not revive a plan deleted at kT2. An imported tombstone wins a tie against a
  // live plan. A copy without updatedAt counts as kNow and so beats both. Tombstones take effect
  // before plans: with a plan of kT1 and its tombstone of kT2 in one import, the live plan is
  // deleted first and the copy is then suppressed, not kept.
  const MergeCase cases[] = {
      {"the program's own export is kept whole", {plan("a", kT1)}, {}, {plan("a", kT1)}, {},
       {.kept = 1}, {a1}, {}, false, false},
      {"a later copy replaces the live plan", {plan("a", kT1)}, {}, {plan("a", kT2)}, {},
       {.updated = 1}, {a2}, {}, true, false},
      {"an older copy is kept out", {plan("a", kT2)}, {}, {plan("a", kT1)}, {}, {.kept = 1}, {a2}, {}, false, false},
      {"the instant decides, not the text", {plan("a", "2024-03-01T16:00:00+08:00")}, {}, {plan("a", kT1)}, {},
       {.kept = 1}, {"a@2024-03-01T16:00:00+08:00"}, {}, false, false},
      {"a new plan is added", {plan("a", kT1)}, {}, {plan("b", kT1)}, {}, {.added = 1}, {a1, b1}, {}, true, false},
      {"entries without a usable title or not objects are skipped", {}, {},
       {Json(5), Json{{"id", "x"}}, plan("y", kT1, "  "), Json{{"id", "z"}, {"title", 7}}, Json::array()}, {},
       {.skipped = 5}, {}, {}, false, false},
      {"a deleted plan is not brought back by an older copy", {}, {tomb("a", kT2)}, {plan("a", kT1)}, {},
       {.revived_suppressed = 1}, {}, {"a"}, false, false},
      {"a copy as old as the deletion stays deleted", {}, {tomb("a", kT2)}, {plan("a", kT2)}, {},
       {.revived_suppressed = 1}, {}, {"a"}, false, false},
      {"a copy edited after the deletion revives", {}, {tomb("a", kT1), tomb("a", kT1)}, {plan("a", kT2)}, {},
       {.added = 1}, {a2}, {}, true, true},
      {"a copy without updatedAt revives with the current time", {}, {tomb("a", kT1)}, {plan("a", nullptr)}, {},
       {.added = 1}, {a_now}, {}, true, true},
      {"a copy without updatedAt replaces the live plan", {plan("a", kT1)}, {}, {plan("a", nullptr)}, {},
       {.updated = 1}, {a_now}, {}, true, false},
      {"an imported tombstone older than the live plan is ignored", {plan("a", kT2)}, {}, {}, {tomb("a", kT1)},
       {}, {a2}, {}, false, false},
      {"an imported tombstone as new as the live plan deletes it", {plan("a", kT2), plan("b", kT1)}, {}, {},
       {tomb("a", kT2)}, {.tomb_deleted = 1}, {b1}, {"a"}, true, true},
      {"the same id twice counts once", {plan("a", kT1)}, {}, {}, {tomb("a", kT2), tomb("a", kT3)},
       {.tomb_deleted = 1}, {}, {"a"}, true, true},
      {"a tombstone for an unknown id is stored", {plan("b", kT1)}, {}, {}, {tomb("a", kT2)}, {}, {b1}, {"a"},
       false, true},
      {"an unchanged tombstone is written again", {}, {tomb("a", kT2)}, {}, {tomb("a", kT1)}, {}, {}, {"a"},
       false, true},
      {"tombstones without id or updatedAt are ignored", {plan("a", kT1)}, {}, {},
       {Json{{"id", "a"}}, Json{{"id", ""}, {"updatedAt", kT3}}, Json{{"id", "a"}, {"updatedAt", ""}}, Json(3)},
       {}, {a1}, {}, false, false},
      {"a plan and its newer tombstone in one import stay deleted", {plan("a", kT1)}, {}, {plan("a", kT1)},
       {tomb("a", kT2)}, {.revived_suppressed = 1, .tomb_deleted = 1}, {}, {"a"}, true, true},
      {"two imported copies of one id compete", {}, {}, {plan("a", kT1), plan("a", kT2), plan("a", kT1)}, {},
       {.added = 1, .updated = 1, .kept = 1}, {a2}, {}, true, false},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one data folder, so a file left by the row before would look as if this merge
    // had written it.
    fs::remove(home_ / "plans.json");
    fs::remove(home_ / "tombstones.json");
    // Copies the row's lists into a fresh store, so no plan or tombstone carries over between
    // rows.
    Store store = store_with(c.live_plans, c.live_tombstones);
    const ImportCounters counters = merge_import(store, c.imported_plans, c.imported_tombstones);
    EXPECT_EQ(counters.added, c.counters.added);
    EXPECT_EQ(counters.updated, c.counters.updated);
    EXPECT_EQ(counters.kept, c.counters.kept);
    EXPECT_EQ(counters.skipped, c.counters.skipped);
    EXPECT_EQ(counters.revived_suppressed, c.counters.revived_suppressed);
    EXPECT_EQ(counters.tomb_deleted, c.counters.tomb_deleted);
    EXPECT_EQ(plan_summary(store), c.plans_after);
    EXPECT_EQ(tombstone_ids(store), c.tombstones_after);
    EXPECT_EQ(fs::exists(home_ / "plans.json"), c.plans_written);
    EXPECT_EQ(fs::exists(home_ / "tombstones.json"), c.tombstones_written);
    // Written through flush_store: nothing stays dirty, and the index matches the list.
    EXPECT_FALSE(store.plans_dirty || store.archive_dirty);
    // A deletion shifts later plans forward: when "a" is removed from a, b, the index must give 0
    // for "b", not its former 1.
    for (std::size_t i = 0; i < store.plans.size(); ++i) {
      EXPECT_EQ(store.id_index.at(std::string(text_member(store.plans[i], "id").value_or(""))), i);
    }
  }
}

TEST_F(ImportMergeTest, ImportedPlansAreNormalisedWithTheirOwnUpdatedAt) {
  Store store = store_with({plan("a", kT1)}, {});
  // The first entry has a live counterpart dated 08:00:00 UTC. Its own time has no offset and is
  // read as Shanghai time, 08:00:01 UTC, so it is one second later and replaces the plan. The
  // second has no id and cannot match anything.
  const std::vector<Json> imported = {
      Json{{"id", "a"}, {"title", " 周报 "}, {"importance", 9}, {"updatedAt", "2024-03-01 16:00:01"},
           {"custom", "kept"}},
      Json{{"title", "无编号"}, {"updatedAt", "soon"}},
  };
  const ImportCounters counters = merge_import(store, imported, {});
  // Compares the whole struct, so a count in a field not named here fails too.
  EXPECT_EQ(counters, (ImportCounters{.added = 1, .updated = 1}));
  const Json& replaced = store.plans[0];
  // Local 16:00:01 in Shanghai, re-written as the stored UTC text.
  EXPECT_EQ(replaced.at("updatedAt"), "2024-03-01T08:00:01.000Z");
  EXPECT_EQ(replaced.at("title"), "周报");
  // The imported 9 is brought down to 5, while the unknown member "custom" passes through
  // untouched.
  EXPECT_EQ(replaced.at("importance"), 5);
  EXPECT_EQ(replaced.at("custom"), "kept");
  const Json& added = store.plans[1];
  // The entry came without an id, so the merge had to give it one. Its value is not fixed, and the
  // test asks only that it is not empty, differs from "a" and is indexed.
  const std::string id(text_member(added, "id").value_or(""));
  EXPECT_FALSE(id.empty());
  EXPECT_NE(id, "a");
  EXPECT_EQ(added.at("updatedAt"), "soon");  // unreadable texts are kept as given
  // New plans go to the end of the list, after the replaced plan at 0.
  EXPECT_EQ(store.id_index.at(id), 1u);
}

// Done plans are stored in plans-archive.json and pending ones in plans.json. The import reopens
// "a", whose later time kT2 beats kT1, and adds "b" as done, so both files must change in one
// merge.
TEST_F(ImportMergeTest, DonePlansAndNewTagsReachTheirFiles) {
  Store store = store_with({Json{{"id", "a"}, {"title", "t"}, {"status", "done"}, {"updatedAt", kT1}}}, {});
  const std::vector<Json> imported = {
      Json{{"id", "a"}, {"title", "t"}, {"status", "pending"}, {"updatedAt", kT2}},
      Json{{"id", "b"}, {"title", "t"}, {"status", "done"}, {"updatedAt", kT1}, {"tags", {"客户", "会议"}}},
  };
  merge_import(store, imported, {});
  const std::string pending = testing::read_file(home_ / "plans.json").value_or("");
  // A missing file reads as an empty text, in which "a" would not be found either; finding "b"
  // below proves that the archive was written.
  const std::string archive = testing::read_file(home_ / "plans-archive.json").value_or("");
  EXPECT_NE(pending.find("\"id\":\"a\""), std::string::npos);
  EXPECT_EQ(archive.find("\"id\":\"a\""), std::string::npos);  // reopened: left the archive
  EXPECT_NE(archive.find("\"id\":\"b\""), std::string::npos);
  const std::string settings = testing::read_file(home_ / "settings.json").value_or("");
  // The tag came in with plan "b" and was given a colour on the way. The search relies on compact
  // output with the member names in alphabetical order.
  EXPECT_NE(settings.find("{\"color\":\"#EF4444\",\"name\":\"客户\"}"), std::string::npos) << settings;
}

TEST(ChecksumTest, Sha256MatchesKnownVectors) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The digest covers the UTF-8 bytes of the text, three for each of these two characters.
  EXPECT_EQ(sha256_hex("计划"), "0f6b1949b093e35266991fbea7a832212d428e874cc0666634faf37f51d4c63b");
}

// Plans and tombstones with blanks, CR LF and a lone CR to canonicalise.
const Json kPlans = Json::parse(
    R"([{"id":"a","title":"\u3000周报\r\n第二行 ","importance":3,"tags":[" x ","y\r"],"n":null,"b":true," k ":" v "},)"
    R"({"id":"b","title":"plain","updatedAt":"2024-03-01T08:00:00.000Z"}])");
const Json kTombstones = Json::parse(
    R"([{"id":"gone","deletedAt":"2024-03-01T08:00:00.000Z","updatedAt":" 2024-03-01T08:00:00.000Z\r\n"}])");
// Digests of the two arrays in two forms, canonical and compact. The arrays hold texts that
// canonicalising alters, so the forms differ and a match shows which one was accepted. After
// changing a value in kPlans or kTombstones, compute these again.
constexpr const char* kPlansCanonicalSha = "58eaaa47cc2fbd3769cb007bf213417d838a9a63227a6f52f454a4c5ec7243e2";
constexpr const char* kPlansCompactSha = "7ec23463afbeef78272422f071d969b7a4861b3c43147f003a38cb4f82ac9d92";
constexpr const char* kTombstonesCanonicalSha = "05c201a2a6d691b67203e3b017a7657ef85ab21e87e2da6d302490b4c3f619fc";
constexpr const char* kTombstonesCompactSha = "3f030dbc8159fe0fc95c04c4ff6a99e8645c72f0d47256836ae81d6e4a260c02";

TEST(ChecksumTest, CanonicalJsonTrimsTextsAndUnifiesLineEnds) {
  // The outer blanks go, and both CR LF and the lone CR become one LF.
  EXPECT_EQ(canonical_json(Json(" x\r\ny\rz ")), "\"x\\ny\\nz\"");
  // Trimming applies to values, not member names: " k " keeps its blanks and therefore sorts
  // before "b". The ideographic space U+3000 at the start of the title is trimmed like an ordinary
  // blank.
  EXPECT_EQ(canonical_json(kPlans),
            R"([{" k ":"v","b":true,"id":"a","importance":3,"n":null,"tags":["x","y"],"title":"周报\n第二行"},)"
            R"({"id":"b","title":"plain","updatedAt":"2024-03-01T08:00:00.000Z"}])");
  EXPECT_EQ(sha256_hex(canonical_json(kPlans)), kPlansCanonicalSha);
  EXPECT_EQ(sha256_hex(canonical_json(kTombstones)), kTombstonesCanonicalSha);
  EXPECT_EQ(canonical_json(Json{{"n", 1.5}, {"z", -3}}), "{\"n\":1.5,\"z\":-3}");
}

struct VerifyCase {
  const char* name;
  Json document;  // "count" and the checksums; the arrays are kPlans and kTombstones
  // The value expected inside a successful result; a refusal is an error instead and is tested
  // separately.
  bool warning;
};

TEST(ChecksumTest, VerifyWarnsOnlyWhenAChecksumAndTheCountBothDisagree) {
  const std::string upper = [] {
    std::string text = kPlansCanonicalSha;
    // The cast to unsigned char is needed because std::toupper is undefined for negative char
    // values.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }();
  // Has the length of a SHA-256 digest in hexadecimal, so it is the value that disagrees and not
  // the form.
  const std::string wrong(64, '0');
  // The count is compared with the plans, of which kPlans holds two, so 2 silences a wrong
  // checksum, even one for the tombstones, and 3 does not. It must be a JSON integer: 2.0 does not
  // qualify. A missing or non-text checksum is no disagreement, and without a text in "checksum"
  // the algo is not looked at, so "md5" passes there.
  const VerifyCase cases[] = {
      {"canonical checksums match", Json{{"checksum", kPlansCanonicalSha}, {"tombstonesChecksum", kTombstonesCanonicalSha}}, false},
      {"compact checksums match", Json{{"checksum", kPlansCompactSha}, {"tombstonesChecksum", kTombstonesCompactSha}}, false},
      {"upper-case hexadecimal matches", Json{{"checksum", upper}, {"algo", "sha256"}}, false},
      {"wrong checksum, right count", Json{{"checksum", wrong}, {"count", 2}}, false},
      {"wrong checksum, wrong count", Json{{"checksum", wrong}, {"count", 3}}, true},
      {"wrong checksum, fractional count", Json{{"checksum", wrong}, {"count", 2.0}}, true},
      {"wrong checksum, no count", Json{{"checksum", wrong}}, true},
      {"wrong tombstone checksum", Json{{"checksum", kPlansCanonicalSha}, {"tombstonesChecksum", wrong}}, true},
      {"wrong tombstone checksum, right count", Json{{"tombstonesChecksum", wrong}, {"count", 2}}, false},
      {"no checksums", Json::object(), false},
      {"checksum not a text", Json{{"checksum", 5}, {"algo", "md5"}}, false},
      {"algo md5 without a checksum", Json{{"algo", "md5"}, {"tombstonesChecksum", kTombstonesCanonicalSha}}, false},
      {"algo not a text means sha256", Json{{"checksum", kPlansCanonicalSha}, {"algo", 256}}, false},
      {"not an object", Json::array(), false},
  };
  for (const VerifyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // get_ref lends the array inside the Json without copying it and would throw if the value were
    // not an array.
    const Result<bool> result = verify_export_checksums(c.document, kPlans.get_ref<const Json::array_t&>(),
                                                        kTombstones.get_ref<const Json::array_t&>());
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(*result, c.warning);
  }
}

// The name must be exactly "sha256": unlike the digest's hexadecimal digits, it is compared with
// regard to case, and an empty text is refused as well. An algo that is not a text is accepted, as
// the table above shows.
TEST(ChecksumTest, VerifyRefusesAnotherAlgorithm) {
  for (const char* algo : {"md5", "SHA256", ""}) {
    SCOPED_TRACE(algo);
    // The checksum itself is correct, so the algorithm name is the only reason left for the
    // refusal.
    const Result<bool> result = verify_export_checksums(Json{{"checksum", kPlansCanonicalSha}, {"algo", algo}},
                                                        kPlans.get_ref<const Json::array_t&>(), {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), std::string("不支持的校验算法：") + algo);
  }
}

}  // namespace
}  // namespace vaskel
