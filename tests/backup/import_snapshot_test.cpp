// The snapshot before an import: copies of the data files that exist, no manifest, a name
// of its own within one second, and only the 10 newest snapshots kept.
#include "backup/import_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "base/clock.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDataHome;
using testing::write_file;

// Checks snapshot_before_import against a temporary data folder with a fixed clock and time zone,
// so that the name it returns can be predicted exactly. Tests put files or folders in place, take
// a snapshot, then compare the returned name or error with what is really under backups. Failures
// are examined on disk too, because a failed snapshot leaves its folder behind.
constexpr std::int64_t kNowMs = 1749988800000;  // 2025-06-15T12:00:00.000Z

// A folder that cannot be opened gives an empty set, the same as an empty folder, so an empty
// result alone does not prove that the folder exists.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.insert(entry.path().filename());
  return names;
}

class ImportSnapshotTest : public ::testing::Test {
 protected:
  fs::path backups() const { return data_home_ / "backups"; }

  TempDataHome data_home_;
  // The stamp in a snapshot's name is in local time; UTC makes 12:00:00 come out as 120000 on any
  // machine.
  ScopedEnv zone_{"TZ", "UTC"};
  FakeClock clock_{kNowMs};
  ScopedClock installed_clock_{clock_};
};

TEST_F(ImportSnapshotTest, CopiesTheDataFilesThatExist) {
  write_file(data_home_ / "plans.json", R"({"plans":[{"id":"a"}],"version":1})");
  write_file(data_home_ / "settings.json", "{\"theme\":\"dark\"}\n");
  Result<std::string> name = snapshot_before_import();
  ASSERT_TRUE(name.ok()) << name.error();
  EXPECT_EQ(*name, "import-before-20250615-120000");
  EXPECT_EQ(names_in(backups() / *name), (std::set<std::string>{"plans.json", "settings.json"}));
  EXPECT_EQ(read_file(backups() / *name / "plans.json"), R"({"plans":[{"id":"a"}],"version":1})");
  EXPECT_EQ(read_file(backups() / *name / "settings.json"), "{\"theme\":\"dark\"}\n");

  // A second import in the same second keeps the first snapshot as it was.
  write_file(data_home_ / "plans.json", R"({"plans":[{"id":"a"},{"id":"b"}],"version":1})");
  Result<std::string> second = snapshot_before_import();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(*second, "import-before-20250615-120000-2");
  EXPECT_EQ(read_file(backups() / *name / "plans.json"), R"({"plans":[{"id":"a"}],"version":1})");
}

TEST_F(ImportSnapshotTest, WithoutDataFilesTheEmptyFolderStays) {
  Result<std::string> name = snapshot_before_import();
  ASSERT_FALSE(name.ok());
  EXPECT_EQ(name.error(), "本机尚无任何数据文件，无需快照");
  // Proves that the folder exists, which the emptiness check after it cannot do.
  EXPECT_EQ(names_in(backups()), (std::set<std::string>{"import-before-20250615-120000"}));
  EXPECT_TRUE(names_in(backups() / "import-before-20250615-120000").empty());
}

TEST_F(ImportSnapshotTest, AFileThatCannotBeCopiedNamesIt) {
  write_file(data_home_ / "plans.json", "[]");
  // A folder under the file's name exists but cannot be copied as a file. The plans.json copied
  // before the failure stays in the snapshot folder.
  fs::create_directories(data_home_ / "settings.json");
  Result<std::string> name = snapshot_before_import();
  ASSERT_FALSE(name.ok());
  EXPECT_EQ(name.error(), "复制 settings.json 到快照目录失败");
  EXPECT_EQ(read_file(backups() / "import-before-20250615-120000" / "plans.json"), "[]");
}

TEST_F(ImportSnapshotTest, OnlyTheTenNewestSnapshotsStay) {
  // One data file is enough for a snapshot; with none the call would return an error.
  write_file(data_home_ / "tombstones.json", R"({"tombstones":[],"version":1})");
  for (int day = 1; day <= 10; ++day) {
    // The zero padding keeps the names in date order, June 1 to June 10, all older than the new
    // snapshot of June 15.
    const std::string stamp = "202506" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "-000000";
    fs::create_directories(backups() / ("import-before-" + stamp));
  }
  fs::create_directories(backups() / "20250101-000000");  // other sets are not counted here
  Result<std::string> name = snapshot_before_import();
  ASSERT_TRUE(name.ok()) << name.error();
  const std::set<std::string> left = names_in(backups());
  // Ten old snapshots and the new one make 11, so the oldest goes and 10 stay; the unprefixed set
  // brings the total back to 11.
  EXPECT_EQ(left.size(), 11u);
  EXPECT_FALSE(left.contains("import-before-20250601-000000"));
  EXPECT_TRUE(left.contains("import-before-20250602-000000"));
  EXPECT_TRUE(left.contains(*name));
  EXPECT_TRUE(left.contains("20250101-000000"));
}

}  // namespace
}  // namespace vaskel
