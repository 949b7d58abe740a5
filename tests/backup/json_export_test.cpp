// The JSON export document: its bytes for a fixture store, its checksums recomputed by an
// independent canonicaliser (Python's json and hashlib, canonical_checksums.py), and the
// cut-off and range filters.
#include "backup/json_export.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "store/checksum.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

constexpr std::int64_t kNowMs = 1749988800000;  // 2025-06-15T12:00:00.000Z

// Plan a carries CR LF and a lone CR in its content, and a title between a blank and an
// ideographic space (U+3000); they stay as stored in the document and fall away in the
// checksum's canonical form.
Store fixture_store() {
  Store store;
  store.plans = {
      Json{{"id", "a"},
           {"title", " 写周报\u3000"},
           {"content", "第一行\r\n第二行\r第三行 "},
           {"importance", 4},
           {"remindAt", "2025-06-20T01:00:00.000Z"},
           {"status", "pending"},
           {"tags", {"工作"}},
           {"updatedAt", "2025-06-14T08:00:00.000Z"},
           {"x-extra", {{"note", "\tkept as stored\n"}}}},
      Json{{"id", "b"},
           {"title", "交材料"},
           {"remindAt", "2025-05-31T16:00:00.000Z"},
           {"status", "done"},
           {"updatedAt", "2025-06-07T11:59:59.999Z"}},  // eight days and a millisecond old
      Json{{"id", "c"}, {"title", "无提醒"}},            // no updatedAt, no remindAt
      Json{{"id", "d"}, {"title", "D"}, {"remindAt", "2025-07-01T00:00:00.000Z"}, {"updatedAt", 5}},
      Json(7),  // an entry that is not an object is carried as stored
  };
  store.tombstones = {
      Json{{"id", "t1"}, {"deletedAt", "2025-06-10T00:00:00.000Z"}, {"updatedAt", "2025-06-10T00:00:00.000Z"}},
      Json{{"id", "t2"}, {"deletedAt", "2025-05-01T00:00:00.000Z"}, {"updatedAt", "2025-05-01T00:00:00.000Z"}},
      Json{{"id", "t3"}, {"updatedAt", "2025-06-01T00:00:00.000Z"}},
  };
  return store;
}

// The whole export of the fixture; its two checksums were computed by canonical_checksums.py.
const char* const kFixtureDocument =
    R"({"algo":"sha256","appVersion":"2.1.1","checksum":"1c71586365c8c3a6a7faae84879aad4c6e81892616ddb1a90ea5fb22a280e6d8","count":5,"exportedAt":"2025-06-15T12:00:00.000Z","plans":[{"content":"第一行\r\n第二行\r第三行 ","id":"a","importance":4,"remindAt":"2025-06-20T01:00:00.000Z","status":"pending","tags":["工作"],"title":" 写周报)"
    "\u3000"
    R"(","updatedAt":"2025-06-14T08:00:00.000Z","x-extra":{"note":"\tkept as stored\n"}},{"id":"b","remindAt":"2025-05-31T16:00:00.000Z","status":"done","title":"交材料","updatedAt":"2025-06-07T11:59:59.999Z"},{"id":"c","title":"无提醒"},{"id":"d","remindAt":"2025-07-01T00:00:00.000Z","title":"D","updatedAt":5},7],"tombstones":[{"deletedAt":"2025-06-10T00:00:00.000Z","id":"t1","updatedAt":"2025-06-10T00:00:00.000Z"},{"deletedAt":"2025-05-01T00:00:00.000Z","id":"t2","updatedAt":"2025-05-01T00:00:00.000Z"},{"id":"t3","updatedAt":"2025-06-01T00:00:00.000Z"}],"tombstonesChecksum":"8271a9df50d850069b8e2c310d0a2fc7bb2080f8290af7c180fdf79718aeffa3","version":2})";

// What the independent canonicaliser computes for a document text.
Json python_checksums(const std::string& document) {
  const TempDir folder;
  const fs::path file = folder / "export.json";
  write_file(file, document);
  const std::string script = (fs::path(__FILE__).parent_path() / "canonical_checksums.py").string();
  const std::string command = "/usr/bin/python3 '" + script + "' '" + file.string() + "'";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
  }
  return Json::parse(output, nullptr, /*allow_exceptions=*/false);
}

std::vector<std::string> ids(const Json& entries) {
  std::vector<std::string> out;
  for (const Json& entry : entries) out.push_back(entry.is_object() ? entry.value("id", "?") : entry.dump());
  return out;
}

TEST(JsonExport, TheWholeDocumentByteForByte) {
  const ExportDocument document = build_export_document(fixture_store(), {}, kNowMs, "2.1.1");
  EXPECT_EQ(document.text, kFixtureDocument);
  EXPECT_EQ(document.plan_count, 5u);
  EXPECT_EQ(document.tombstone_count, 3u);
  const Json recomputed = python_checksums(document.text);
  ASSERT_TRUE(recomputed.is_object()) << "python did not answer";
  const Json parsed = Json::parse(document.text);
  EXPECT_EQ(recomputed["checksum"], parsed["checksum"]);
  EXPECT_EQ(recomputed["tombstonesChecksum"], parsed["tombstonesChecksum"]);
}

TEST(JsonExport, LineEndingsAndOuterBlanksDoNotChangeTheChecksum) {
  const auto checksum_with = [](const char* title, const char* content) {
    Store store;
    store.plans = {Json{{"id", "a"}, {"title", title}, {"content", content}}};
    return Json::parse(build_export_document(store, {}, kNowMs, "2.1.1").text)["checksum"].get<std::string>();
  };
  const std::string plain = checksum_with("写周报", "一\n二\n三");
  EXPECT_EQ(checksum_with("写周报", "一\r\n二\r\n三"), plain);
  EXPECT_EQ(checksum_with("\u3000写周报 ", "一\r二\r\n三\n"), plain);
  EXPECT_NE(checksum_with("写周报", "一\n二\n\n三"), plain);
  EXPECT_NE(checksum_with("写 周报", "一\n二\n三"), plain);
}

TEST(JsonExport, AnEmptyStoreExportsEmptyArrays) {
  const Json document = Json::parse(build_export_document(Store{}, {}, kNowMs, "2.1.1").text);
  EXPECT_EQ(document["count"], 0);
  EXPECT_EQ(document["plans"], Json::array());
  EXPECT_EQ(document["tombstones"], Json::array());
  // SHA-256 of the two bytes "[]".
  EXPECT_EQ(document["checksum"], "4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945");
  EXPECT_EQ(document["tombstonesChecksum"], document["checksum"]);
}

TEST(JsonExport, CutOffAndRangeFilters) {
  using Ids = std::vector<std::string>;
  struct Case {
    const char* what;
    ExportFilter filter;
    Ids plans;
    Ids tombstones;
  };
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const Case cases[] = {
      {"no filter", {}, {"a", "b", "c", "d", "7"}, {"t1", "t2", "t3"}},
      // The cut-off is 2025-06-08T12:00:00.000Z: b is older; c, d, 7 and t3 have no text to compare.
      {"7 days", {7, {}, {}}, {"a", "c", "d", "7"}, {"t1", "t3"}},
      {"30 days", {30, {}, {}}, {"a", "b", "c", "d", "7"}, {"t1", "t3"}},
      {"0 days", {0, {}, {}}, {"a", "b", "c", "d", "7"}, {"t1", "t2", "t3"}},
      {"-3 days", {-3, {}, {}}, {"a", "b", "c", "d", "7"}, {"t1", "t2", "t3"}},
      {"the most days", {max, {}, {}}, {"a", "b", "c", "d", "7"}, {"t1", "t2", "t3"}},
      // June 2025 in UTC: only plans with a reminder in it; t1 was deleted in it although no plan t1 goes out.
      {"June", {{}, "2025-06-01T00:00:00.000Z", "2025-06-30T23:59:59.999Z"}, {"a"}, {"t1"}},
      // Both ends count, compared on their first 19 bytes.
      {"ends included", {{}, "2025-05-31T16:00:00.999Z", "2025-06-20T01:00:00"}, {"a", "b"}, {"t1"}},
      {"from alone", {{}, "2025-06-01T00:00:00.000Z", {}}, {"a", "d"}, {"t1"}},
      {"to alone", {{}, {}, "2025-06-01T00:00:00.000Z"}, {"b"}, {"t2"}},
      {"an empty from", {{}, "", {}}, {"a", "b", "d"}, {"t1", "t2"}},
      {"cut-off and range", {7, "2025-05-01T00:00:00.000Z", "2025-12-31T23:59:59.999Z"}, {"a", "d"}, {"t1"}},
  };
  for (const Case& row : cases) {
    const ExportDocument document = build_export_document(fixture_store(), row.filter, kNowMs, "2.1.1");
    const Json parsed = Json::parse(document.text);
    EXPECT_EQ(ids(parsed["plans"]), row.plans) << row.what;
    EXPECT_EQ(ids(parsed["tombstones"]), row.tombstones) << row.what;
    EXPECT_EQ(parsed["count"], row.plans.size()) << row.what;
    EXPECT_EQ(document.tombstone_count, row.tombstones.size()) << row.what;
    EXPECT_EQ(parsed["checksum"], sha256_hex(canonical_json(parsed["plans"]))) << row.what;
    EXPECT_EQ(parsed["tombstonesChecksum"], sha256_hex(canonical_json(parsed["tombstones"]))) << row.what;
  }
}

}  // namespace
}  // namespace vaskel
