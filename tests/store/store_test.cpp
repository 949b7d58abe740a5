/*
 * Checks the plan list of a Store and the JSON texts made from it. Tests change store.plans
 * directly and, but for one replacement, report it through reindex_plans or plan_changed, or
 * remove entries with erase_plans; the id index and the list text must then agree with the list.
 * The document tests take plain vectors and compare exact text, so key order and entry order are
 * checked too.
 */
#include "store/store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vaskel {
namespace {

std::vector<Json> entries(const char* json_array) {
  return Json::parse(json_array).get<std::vector<Json>>();
}

TEST(RebuildIdIndexTest, IndexesTextIdsWithTheLaterPositionWinning) {
  Store store;
  store.plans = entries(R"([
    {"id": "a"}, {"id": "b"}, 7, {"id": 12}, {"title": "no id"}, {"id": ""}, {"id": "a"}
  ])");
  // Belongs to no plan in the list; it must vanish, so the index has to be rebuilt and not just
  // added to.
  store.id_index["stale"] = 99;
  reindex_plans(store);
  // Entries that are not indexed still count as positions: the 7, the numeric id and the missing
  // id hold 2, 3 and 4, which puts the second "a" at 6.
  const std::unordered_map<std::string, std::size_t> expected{{"a", 6}, {"b", 1}, {"", 5}};
  EXPECT_EQ(store.id_index, expected);
}

// The list text follows each way the plan list changes; every expectation is the whole list
// serialised afresh.
TEST(PlanTextsTest, ListTextFollowsEveryAnnouncedChange) {
  Store store;
  EXPECT_EQ(plans_list_text(store), "[]");
  store.plans = entries(R"([{"id": "a", "title": "写周报"}, 7, {"id": "b", "status": "done"}])");
  reindex_plans(store);
  auto expect_fresh = [&](const char* step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(plans_list_text(store), dump_compact(Json(store.plans)));
  };
  EXPECT_EQ(plans_list_text(store), R"([{"id":"a","title":"写周报"},7,{"id":"b","status":"done"}])");

  store.plans[0]["title"] = "改过";
  plan_changed(store, store.plans[0]);
  expect_fresh("changed in place");

  for (int i = 0; i < 40; ++i) {  // appends, some of which move the list
    store.plans.push_back(Json{{"id", "n" + std::to_string(i)}});
    plan_changed(store, store.plans.back());
  }
  expect_fresh("appended");

  // Removes the 7 and n3, so n4 moves from position 7 to 5, behind a, b, n0, n1 and n2. The call
  // corrects the index itself; no reindex_plans follows.
  EXPECT_EQ(erase_plans(store, [](const Json& plan) { return plan.is_number() || text_member(plan, "id") == "n3"; }), 2u);
  expect_fresh("erased");
  EXPECT_EQ(store.id_index.at("n4"), 5u);
  EXPECT_EQ(erase_plans(store, [](const Json&) { return false; }), 0u);

  store.plans = entries(R"([{"id": "z"}])");  // replaced without a word: the move is seen
  expect_fresh("replaced");
  // The byte 0xff cannot occur in UTF-8; the text shows EF BF BD in its place, the encoding of
  // U+FFFD.
  store.plans.push_back(Json{{"title", std::string("bad \xff byte")}});
  plan_changed(store, store.plans.back());
  EXPECT_EQ(plans_list_text(store), "[{\"id\":\"z\"},{\"title\":\"bad \xEF\xBF\xBD byte\"}]")
      << "bad UTF-8 is replaced, never thrown";
}

TEST(PlanDocumentTest, SplitsOnStatusExactlyDone) {
  const std::vector<Json> plans = entries(R"([
    {"id": "1", "status": "done"},
    {"id": "2", "status": "Done"},
    7,
    {"id": "3"},
    {"id": "4", "status": null},
    {"id": "5", "status": "done "},
    "done",
    {"id": "6", "status": "done", "b": 1, "a": 2}
  ])");
  // An entry goes here if it is an object whose status is exactly "done". The bare string "done"
  // and the status "done " stay pending, so the eight entries split into two and six with none
  // lost.
  EXPECT_EQ(plans_document_json(plans, PlanFile::kArchive),
            R"({"plans":[{"id":"1","status":"done"},{"a":2,"b":1,"id":"6","status":"done"}],"version":1})");
  EXPECT_EQ(plans_document_json(plans, PlanFile::kPending),
            R"({"plans":[{"id":"2","status":"Done"},7,{"id":"3"},{"id":"4","status":null},)"
            R"({"id":"5","status":"done "},"done"],"version":1})");
  // Each equals a whole-document dump.
  const Json pending = Json::parse(plans_document_json(plans, PlanFile::kPending));
  EXPECT_EQ(pending.dump(), plans_document_json(plans, PlanFile::kPending));
  EXPECT_EQ(plans_document_json({}, PlanFile::kPending), R"({"plans":[],"version":1})");
}

TEST(TombstoneDocumentTest, KeepsListOrder) {
  const std::vector<Json> tombstones =
      entries(R"([{"id": "z", "updatedAt": "2024-03-01T08:00:00.000Z"}, {"id": "a", "updatedAt": "x"}])");
  // z stays before a: the ids are not sorted.
  EXPECT_EQ(tombstones_document_json(tombstones),
            R"({"tombstones":[{"id":"z","updatedAt":"2024-03-01T08:00:00.000Z"},{"id":"a","updatedAt":"x"}],"version":1})");
}

TEST(SettingsSnapshotTest, IsACopy) {
  Store store;
  store.settings = Json{{"volume", 0.5}};
  Json snapshot = settings_snapshot(store);
  snapshot["volume"] = 1;
  EXPECT_EQ(store.settings.at("volume"), 0.5);
}

}  // namespace
}  // namespace vaskel
