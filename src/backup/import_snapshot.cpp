/*
 * Copies the raw data files into a freshly claimed folder, then trims old snapshots. One hold of
 * the backups-folder lock covers claiming, copying and trimming. The trim comes last and is
 * reached only when at least one file was copied and no copy failed, so an unsuccessful attempt
 * does not cost an older snapshot.
 */
#include "backup/import_snapshot.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

#include "backup/backup_files.h"
#include "backup/backup_lock.h"
#include "backup/backup_sets.h"
#include "base/atomic_writer.h"
#include "base/file_read.h"
#include "base/utf8.h"
#include "store/data_folder.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;

// Removes the oldest "import-before-" entries beyond the newest 10; the stamp in the name
// makes byte order the order of time.
void prune_import_snapshots(const BackupsFolderLock&, const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    std::string name = lossy_utf8(entries->path().filename().string());
    if (name.starts_with(kImportSnapshotPrefix)) names.push_back(std::move(name));
  }
  // The early return also keeps the unsigned subtraction below from wrapping. With 12 names, the
  // loop removes indexes 0 and 1.
  if (names.size() <= kKeptImportSnapshots) return;
  std::sort(names.begin(), names.end());
  for (std::size_t index = 0; index < names.size() - kKeptImportSnapshots; ++index) {
    remove_quietly(folder / names[index]);
  }
}

}  // namespace

Result<std::string> snapshot_before_import() {
  const BackupsFolderLock lock;
  const fs::path folder = backups_dir();
  Result<BackupDir> dir = unique_backup_dir(lock, folder, "import-before");
  if (!dir) return make_error("无法创建导入前快照目录");

  const fs::path sources[] = {plans_path(), archive_path(), settings_path(), tombstones_path()};
  bool copied_any = false;
  for (const fs::path& source : sources) {
    const std::string name = source.filename().string();
    std::error_code error;
    // A data file that does not exist yet is skipped; one that exists but cannot be read ends the
    // snapshot with an error.
    if (fs::symlink_status(source, error).type() == fs::file_type::not_found) continue;
    Result<std::string> bytes = read_regular_file(source);
    // A failed read is turned into a Status, so the check below handles read and write failures
    // alike.
    Status written = bytes ? write_file_atomic(dir->path / name, *bytes) : Status(std::move(bytes).take_error());
    if (!written) {
      std::cerr << "[backup] 复制 " << name << " 到快照目录失败: " << written.error() << '\n';
      return make_error("复制 " + name + " 到快照目录失败");
    }
    copied_any = true;
  }
  // Without this check an empty folder would be reported as a successful snapshot.
  if (!copied_any) return make_error("本机尚无任何数据文件，无需快照");
  prune_import_snapshots(lock, folder);
  return dir->name;
}

}  // namespace vaskel
