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
  store.id_index["stale"] = 99;
  reindex_plans(store);
  const std::unordered_map<std::string, std::size_t> expected{{"a", 6}, {"b", 1}, {"", 5}};
  EXPECT_EQ(store.id_index, expected);
}

TEST(RefreshPlansCacheTest, SerialisesOnlyWhenDirtyOrAbsent) {
  Store store;
  store.plans = entries(R"([{"id": "a", "title": "写周报"}, 7])");
  refresh_plans_cache(store);  // absent: built
  EXPECT_EQ(store.plans_text, R"([{"id":"a","title":"写周报"},7])");

  store.plans.push_back(Json("changed without a flag"));
  refresh_plans_cache(store);  // clean and present: left alone
  EXPECT_EQ(store.plans_text, R"([{"id":"a","title":"写周报"},7])");

  for (bool archive : {false, true}) {
    store.plans_dirty = !archive;
    store.archive_dirty = archive;
    store.plans.back() = Json(archive ? "archive" : "plans");
    refresh_plans_cache(store);
    EXPECT_EQ(store.plans_text, std::string(R"([{"id":"a","title":"写周报"},7,")") +
                                    (archive ? "archive" : "plans") + "\"]");
  }
}

TEST(RefreshPlansCacheTest, EmptyListAndInvalidUtf8) {
  Store store;
  refresh_plans_cache(store);
  EXPECT_EQ(store.plans_text, "[]");
  store.plans.push_back(Json{{"title", std::string("bad \xff byte")}});
  store.plans_dirty = true;
  refresh_plans_cache(store);  // replaced, never thrown
  EXPECT_EQ(store.plans_text, "[{\"title\":\"bad \xEF\xBF\xBD byte\"}]");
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
