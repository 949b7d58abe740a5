// Backup sets: one folder in the backups folder per set, holding plans.json,
// plans-archive.json, tombstones.json, settings.json (when the data folder has one) and, last,
// manifest.json with each member's byte length. Sets are named by the local time
// "%Y%m%d-%H%M%S", "startup-" or "exit-" before it for the automatic sets, "-2", "-3", ...
// after it when the name is taken.
// Lock order: the store lock, then the backups-folder lock (backup_lock.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "backup/backup_lock.h"
#include "base/json.h"
#include "base/result.h"
#include "store/store.h"

namespace vaskel {

// The local time now (vaskel::clock()) as "%Y%m%d-%H%M%S".
std::string backup_stamp();

struct BackupDir {
  std::string name;
  std::filesystem::path path;
};

// Claims a free set folder in `folder` (created first when missing): prefix + "-" + stamp,
// or the stamp alone for an empty prefix; while that exists, the clock is read again and
// "-2", "-3", ... follow the new stamp. The claim is an exclusive create, so two callers
// never get one folder. Error: "无法创建备份目录".
Result<BackupDir> unique_backup_dir(const BackupsFolderLock& lock, const std::filesystem::path& folder,
                                    std::string_view prefix);

// The bytes of the data folder's settings.json; none when it does not exist.
// Error: "读取 settings.json 失败".
Result<std::optional<std::string>> read_settings_raw();

// Writes the members of a set into `set_path` (created when missing), manifest.json last.
// On a failure the whole folder is removed and the error names the member:
// "无法创建备份目录", "写入备份 plans.json 失败", ... "写入备份 manifest.json 失败".
Status write_backup_set(const BackupsFolderLock& lock, const std::filesystem::path& set_path,
                        std::string_view plans, std::string_view archive, std::string_view tombstones,
                        const std::optional<std::string>& settings);

// What one set holds, taken from the store (and settings.json) while the store lock is held.
struct BackupContents {
  std::string plans;                    // plan document of the plans not done
  std::string archive;                  // plan document of the done plans
  std::string tombstones;               // tombstone document
  std::optional<std::string> settings;  // settings.json's bytes; none without the file
};

// With the store lock held. Error: "读取 settings.json 失败".
Result<BackupContents> collect_backup_contents(const Store& store);

// Names, claims and writes one set in `folder` under the backups-folder lock, then prunes to
// `prune_keep` when given; all in one hold of the lock. Returns the set's name. Any thread;
// needs no store lock, which is how the daily backup writes its set after releasing it.
Result<std::string> store_backup_set(const std::filesystem::path& folder, std::string_view prefix,
                                     const BackupContents& contents, std::optional<std::int64_t> prune_keep);

// The same for a caller that already holds the backups-folder lock.
Result<std::string> store_backup_set(const BackupsFolderLock& lock, const std::filesystem::path& folder,
                                     std::string_view prefix, const BackupContents& contents,
                                     std::optional<std::int64_t> prune_keep);

// "backupKeepCount" read by get_int_setting; below 1 (missing, 0, negative, not a number) 10.
std::int64_t backup_keep_count(const Json& settings);

// The unprefixed set of "backup_now", the tray's "backup" and the restore's safety copy.
// With the store lock held. Answers {"name", "ok": true} or {"ok": false, "error"}; `prune`
// prunes by "backupKeepCount" afterwards, `record_time` merges "lastBackupAt" = now into the
// settings (written at once). A failure neither prunes nor records.
enum class BackupPrune { kNo, kYes };
enum class BackupRecordTime { kNo, kYes };
Json make_backup(Store& store, BackupPrune prune, BackupRecordTime record_time);
// The same for a caller that already holds the backups-folder lock (a restore that holds it
// while it reads a set, so that no prune removes the set under it).
Json make_backup(Store& store, const BackupsFolderLock& lock, BackupPrune prune, BackupRecordTime record_time);

// The start-up and exit sets ("startup-…", "exit-…"), made only when "backupEnabled" is JSON
// true, else {"ok": true, "skipped": true}. With the store lock held. Prunes on success;
// never touches "lastBackupAt".
enum class AutoBackupKind { kStartup, kExit };
Json auto_backup(Store& store, AutoBackupKind kind);

// prune_backups of backups_dir() with backup_keep_count of the store's settings. With the
// store lock held.
void prune_backups_with_setting(const Store& store);

}  // namespace vaskel
