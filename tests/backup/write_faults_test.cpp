// Every file the program keeps, failed at every step of its write with a full disk and an I/O
// error: the old file stays whole, the failure becomes the last save error that the user is
// told of (or the backup's answer), and the next save, once the disk is well, writes the new
// version and clears the error. Nothing confirmed is lost on the way.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backup/backup_sets.h"
#include "base/clock.h"
#include "base/file_system.h"
#include "store/data_folder.h"
#include "store/saver.h"
#include "store/settings.h"
#include "store/tombstones.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDataHome;

struct Step {
  const char* name;
  FileStep step;
  int skip;  // calls of the step that pass first: the folder's fsync follows the file's
  bool replaced;  // the failure comes after the rename: the new file is in place already
};
constexpr Step kSteps[] = {
    {"create", FileStep::kOpen, 0, false},  {"write", FileStep::kWrite, 0, false},
    {"fsync", FileStep::kFsync, 0, false},  {"rename", FileStep::kRename, 0, false},
    {"folder fsync", FileStep::kFsync, 1, true},
};
constexpr int kErrors[] = {ENOSPC, EIO};

// One kept file: how a change reaches it, which file it is, and the text of its failure.
struct Kind {
  const char* name;
  const char* file;
  const char* error_prefix;
  std::function<void(Store&, int generation)> change;  // the change and its own write
};

Json pending(int generation) { return Json{{"id", "p"}, {"status", "pending"}, {"title", "g" + std::to_string(generation)}}; }
Json done(int generation) { return Json{{"id", "d"}, {"status", "done"}, {"title", "g" + std::to_string(generation)}}; }

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"plans", "plans.json", "",
       [](Store& store, int generation) {
         store.plans = {pending(generation), done(0)};
         reindex_plans(store);
         store.plans_dirty = true;
         flush_store(store);
       }},
      {"archive", "plans-archive.json", "",
       [](Store& store, int generation) {
         store.plans = {pending(0), done(generation)};
         reindex_plans(store);
         store.archive_dirty = true;
         flush_store(store);
       }},
      {"tombstones", "tombstones.json", "tombstones.json 保存失败: ",
       [](Store& store, int generation) {
         store.tombstones = {Json{{"id", "g" + std::to_string(generation)}, {"deletedAt", "x"}, {"updatedAt", "x"}}};
         (void)save_tombstones(store);
       }},
      {"settings", "settings.json", "settings.json 保存失败: ",
       [](Store& store, int generation) { merge_settings(store, Json{{"generation", generation}}); }},
  };
  return all;
}

class WriteFaultsTest : public ::testing::Test {
 protected:
  FaultInjectingFileSystem files_;
  ScopedFileSystem installed_{files_};
};

TEST_F(WriteFaultsTest, EveryDataFileKeepsItsOldBytesAndTheNextSaveRecovers) {
  for (const Kind& kind : kinds()) {
    for (const Step& step : kSteps) {
      for (const int error : kErrors) {
        SCOPED_TRACE(std::string(kind.name) + " / " + step.name + " / " + std::strerror(error));
        TempDataHome home;
        Store store;
        store.settings = default_settings();
        kind.change(store, 1);
        ASSERT_EQ(store.last_save_error, std::nullopt);
        const std::optional<std::string> old_bytes = read_file(home / kind.file);
        ASSERT_TRUE(old_bytes.has_value());

        files_.fail(step.step, error, step.skip);
        kind.change(store, 2);
        files_.clear_faults();
        ASSERT_TRUE(store.last_save_error.has_value()) << "the failure must reach the user";
        EXPECT_EQ(store.last_save_error->rfind(kind.error_prefix, 0), 0u) << *store.last_save_error;
        EXPECT_NE(store.last_save_error->find(std::strerror(error)), std::string::npos) << *store.last_save_error;
        const std::optional<std::string> after = read_file(home / kind.file);
        if (!step.replaced) EXPECT_EQ(after, old_bytes) << "the old file must stay whole";
        EXPECT_FALSE(fs::exists(home / (std::string(kind.file) + ".tmp")));

        // The next save of anything (here a flush with nothing else to do) writes it again.
        flush_store(store);
        EXPECT_EQ(store.last_save_error, std::nullopt);
        const std::optional<std::string> recovered = read_file(home / kind.file);
        ASSERT_TRUE(recovered.has_value());
        EXPECT_NE(recovered, old_bytes);
        EXPECT_NE(recovered->find(std::string(kind.name) == "settings" ? "\"generation\":2" : "g2"), std::string::npos)
            << *recovered;
      }
    }
  }
}

// A backup set that fails at any step of any member is removed whole; the sets before it stay
// as they were, the answer names the member, and the next backup succeeds.
TEST_F(WriteFaultsTest, AFailedBackupSetLeavesNoHalfSetAndTheNextSucceeds) {
  FakeClock clock(1772600767890);
  ScopedClock installed_clock(clock);
  testing::ScopedEnv zone("TZ", "UTC");
  for (const Step& step : kSteps) {
    for (const int error : kErrors) {
      SCOPED_TRACE(std::string(step.name) + " / " + std::strerror(error));
      TempDataHome home;
      clock.set_wall_ms(1772600767890);
      Store store;
      store.plans = {pending(1), done(1)};
      store.settings = default_settings();
      ASSERT_EQ(make_backup(store, BackupPrune::kNo, BackupRecordTime::kNo).value("ok", false), true);
      const fs::path first = home / "backups" / "20260304-050607";
      const std::optional<std::string> first_plans = read_file(first / "plans.json");
      ASSERT_TRUE(first_plans.has_value());

      clock.advance_ms(1000);
      files_.fail(step.step, error, step.skip);
      const Json failed = make_backup(store, BackupPrune::kNo, BackupRecordTime::kNo);
      files_.clear_faults();
      EXPECT_EQ(failed.value("ok", true), false);
      EXPECT_EQ(failed.value("error", ""), "写入备份 plans.json 失败");
      EXPECT_FALSE(fs::exists(home / "backups" / "20260304-050608")) << "no half-written set";
      EXPECT_EQ(read_file(first / "plans.json"), first_plans);

      clock.advance_ms(1000);
      EXPECT_EQ(make_backup(store, BackupPrune::kNo, BackupRecordTime::kNo).value("ok", false), true);
      EXPECT_TRUE(fs::exists(home / "backups" / "20260304-050609" / "manifest.json"));
    }
  }
}

}  // namespace
}  // namespace vaskel
