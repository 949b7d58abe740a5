// The data folder is private to its user whatever the umask: every folder 0700 and every file
// 0600, from the first start through the saver, settings, tombstones, backup sets, an import
// snapshot and a restore; an older copy's open folders are narrowed at the next start.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "backup/backup_sets.h"
#include "backup/import_snapshot.h"
#include "backup/restore.h"
#include "base/clock.h"
#include "base/mutex.h"
#include "store/data_folder.h"
#include "store/load.h"
#include "store/saver.h"
#include "store/settings.h"
#include "store/tombstones.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::TempDataHome;

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Every entry under the Vaskel folder with a mode other than 0700 (folders) or 0600 (files).
std::string open_entries(const fs::path& vaskel) {
  std::string open;
  auto check = [&](const fs::path& path) {
    const mode_t wanted = fs::is_directory(path) ? 0700 : 0600;
    const mode_t mode = mode_of(path);
    if (mode != wanted) open += path.lexically_relative(vaskel).string() + " " + std::to_string(mode) + "\n";
  };
  check(vaskel);
  for (const auto& entry : fs::recursive_directory_iterator(vaskel)) check(entry.path());
  return open;
}

TEST(DataPrivacyTest, EveryFolderAndFileIsPrivateWhateverTheUmask) {
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    TempDataHome home(TempDataHome::Create::kNothing);
    FakeClock clock(1772600767890);
    ScopedClock installed(clock);
    ScopedUmask umask(mask);

    Store store = load_store();
    store.plans = {Json{{"id", "a"}, {"status", "pending"}, {"title", "私密"}},
                   Json{{"id", "b"}, {"status", "done"}, {"title", "完成"}}};
    store.plans_dirty = store.archive_dirty = true;
    flush_store(store);
    merge_settings(store, Json{{"volume", 0.5}});
    upsert_tombstone(store.tombstones, "z", "2026-03-04T05:06:07.890Z", "2026-03-04T05:06:07.890Z");
    ASSERT_TRUE(save_tombstones(store));
    ASSERT_EQ(make_backup(store, BackupPrune::kNo, BackupRecordTime::kYes).value("ok", false), true);
    ASSERT_EQ(auto_backup(store, AutoBackupKind::kExit).value("ok", false), true);
    const Result<std::string> snapshot = snapshot_before_import();
    ASSERT_TRUE(snapshot.ok()) << snapshot.error();
    // A restore of that snapshot: its staged copies become the live files.
    GuardedStore guarded;
    guarded.store = std::move(store);
    const Result<Json> restored = restore_backup_set(guarded, *snapshot);
    ASSERT_TRUE(restored.ok()) << restored.error();

    const fs::path vaskel = home.data().parent_path();
    EXPECT_TRUE(fs::exists(home.data() / "plans-archive.json"));
    EXPECT_EQ(open_entries(vaskel), "");
  }
}

TEST(DataPrivacyTest, AnOlderCopysOpenFoldersAreNarrowedAtTheStart) {
  TempDataHome home;
  const fs::path sets = home.data() / "backups";
  fs::create_directories(sets / "20250101-000000");
  for (const fs::path& folder : {home.data().parent_path(), home.data(), sets}) {
    fs::permissions(folder, fs::perms(0755));
  }
  (void)load_store();
  EXPECT_EQ(mode_of(home.data().parent_path()), 0700u);
  EXPECT_EQ(mode_of(home.data()), 0700u);
  EXPECT_EQ(mode_of(sets), 0700u);
}

}  // namespace
}  // namespace vaskel
