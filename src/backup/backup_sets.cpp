/*
 * Builds backup sets in stages: collect the contents from the store, claim a new folder, write the
 * members, then prune. Manual and automatic backups share this path through store_backup_set and
 * differ in prefix, pruning and whether the time is recorded. Collecting needs the store lock,
 * while claiming, writing and pruning need the backups-folder lock, held in one stretch so that no
 * other set or prune comes between. Failures travel as Result or Status until make_backup and
 * auto_backup turn them into JSON answers.
 */
#include "backup/backup_sets.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <system_error>
#include <vector>

#include "backup/backup_files.h"
#include "backup/backup_prune.h"
#include "base/atomic_writer.h"
#include "base/clock.h"
#include "base/file_read.h"
#include "base/file_system.h"
#include "base/local_time.h"
#include "store/data_folder.h"
#include "store/settings.h"
#include "store/time_text.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCannotCreate = "无法创建备份目录";

// Suffix 1 adds nothing: prefix "exit" gives "exit-" and the stamp, and suffix 3 puts "-3" after
// that.
std::string set_name(std::string_view prefix, const std::string& stamp, int suffix) {
  std::string name = prefix.empty() ? stamp : std::string(prefix) + "-" + stamp;
  if (suffix > 1) name += "-" + std::to_string(suffix);
  return name;
}

Json failed(std::string error) { return Json{{"ok", false}, {"error", std::move(error)}}; }

}  // namespace

std::string backup_stamp() { return local_stamp(clock().wall().milliseconds()); }

Result<BackupDir> unique_backup_dir(const BackupsFolderLock&, const fs::path& folder, std::string_view prefix) {
  (void)make_private_folder(folder);
  // The result of creating the parent folder is ignored because a missing parent makes the mkdir
  // below fail, and that is reported. The suffix keeps counting even when the stamp moves on to
  // the next second.
  for (int suffix = 1;; ++suffix) {
    BackupDir dir;
    dir.name = set_name(prefix, backup_stamp(), suffix);
    dir.path = folder / dir.name;
    // Private like the data folder, whatever the umask.
    if (::mkdir(dir.path.c_str(), 0700) == 0 && ::chmod(dir.path.c_str(), 0700) == 0) return dir;
    // Only a name that is already taken is worth another try; other errors would repeat for each
    // suffix and keep the loop running.
    if (errno != EEXIST) {
      std::cerr << "[backup] " << kCannotCreate << ": " << dir.path.string() << ": "
                << std::system_category().message(errno) << '\n';
      return make_error(kCannotCreate);
    }
  }
}

Result<std::optional<std::string>> read_settings_raw() {
  const fs::path path = settings_path();
  std::error_code error;
  // The link itself is examined, so a dangling link is not mistaken for a missing settings file;
  // it goes on to the read instead.
  const fs::file_status status = fs::symlink_status(path, error);
  if (status.type() == fs::file_type::not_found) return std::optional<std::string>();
  Result<std::string> bytes = read_regular_file(path);
  // The reader's error code is kept, but its text is replaced by the fixed message that callers
  // show.
  if (!bytes) return make_error(bytes.error_code(), "读取 settings.json 失败");
  return std::optional<std::string>(std::move(bytes).value());
}

Status write_backup_set(const BackupsFolderLock&, const fs::path& set_path, std::string_view plans,
                        std::string_view archive, std::string_view tombstones,
                        const std::optional<std::string>& settings) {
  std::error_code error;
  // The folder usually exists already, claimed by unique_backup_dir. On failure it is removed, so
  // a claimed but empty folder does not stay in the listing.
  if (make_private_folder(set_path) != 0 || !fs::is_directory(set_path, error)) {
    remove_quietly(set_path);
    return make_error(kCannotCreate);
  }
  struct Member {
    const char* name;
    std::string_view bytes;
  };
  // The members are views into the caller's strings, not copies, and are written in this order. A
  // prune deletes sub-folders that have no plans.json.
  std::vector<Member> members = {{"plans.json", plans}, {"plans-archive.json", archive}, {"tombstones.json", tombstones}};
  if (settings) members.push_back({"settings.json", *settings});

  Json manifest = Json::object();
  for (const Member& member : members) {
    // One failed member discards the whole set, including the members already written, so a
    // partial set is not left to be restored from. The detailed cause goes to stderr and the
    // caller gets the member's name.
    if (Status written = write_file_atomic(set_path / member.name, member.bytes); !written) {
      std::cerr << "[backup] 写入备份 " << member.name << " 失败: " << written.error() << '\n';
      remove_quietly(set_path);
      return make_error(std::string("写入备份 ") + member.name + " 失败");
    }
    manifest[member.name] = member.bytes.size();
  }
  // Written after the other members succeeded, so a manifest in the folder means that they were
  // all stored. The sizes count bytes, not characters.
  if (Status written = write_file_atomic(set_path / "manifest.json", dump_compact(manifest)); !written) {
    std::cerr << "[backup] 写入备份 manifest.json 失败: " << written.error() << '\n';
    remove_quietly(set_path);
    return make_error("写入备份 manifest.json 失败");
  }
  return {};
}

Result<BackupContents> collect_backup_contents(const Store& store) {
  // Settings come from the file on disk, byte for byte, while plans and tombstones are serialised
  // from memory. Reading the file first means that a failure costs no serialising.
  Result<std::optional<std::string>> settings = read_settings_raw();
  if (!settings) return std::move(settings).take_error();
  BackupContents contents;
  contents.plans = plans_document_json(store.plans, PlanFile::kPending);
  contents.archive = plans_document_json(store.plans, PlanFile::kArchive);
  contents.tombstones = tombstones_document_json(store.tombstones);
  contents.settings = std::move(*settings);
  return contents;
}

Result<std::string> store_backup_set(const fs::path& folder, std::string_view prefix,
                                     const BackupContents& contents, std::optional<std::int64_t> prune_keep) {
  const BackupsFolderLock lock;
  return store_backup_set(lock, folder, prefix, contents, prune_keep);
}

Result<std::string> store_backup_set(const BackupsFolderLock& lock, const fs::path& folder, std::string_view prefix,
                                     const BackupContents& contents, std::optional<std::int64_t> prune_keep) {
  Result<BackupDir> dir = unique_backup_dir(lock, folder, prefix);
  if (!dir) return std::move(dir).take_error();
  // A failed write returns before the prune, so old sets are not deleted in exchange for a set
  // that does not exist.
  VASKEL_TRY(write_backup_set(lock, dir->path, contents.plans, contents.archive, contents.tombstones,
                              contents.settings));
  if (prune_keep) prune_backups(lock, folder, *prune_keep);
  return dir->name;
}

std::int64_t backup_keep_count(const Json& settings) {
  const std::int64_t keep = get_int_setting(settings, "backupKeepCount");
  // 0 and -3 both become 10 while 1 stays 1, so a prune with this count keeps at least one set of
  // the group.
  return keep < 1 ? kDefaultBackupKeepCount : keep;
}

Json make_backup(Store& store, BackupPrune prune, BackupRecordTime record_time) {
  const BackupsFolderLock lock;
  return make_backup(store, lock, prune, record_time);
}

Json make_backup(Store& store, const BackupsFolderLock& lock, BackupPrune prune, BackupRecordTime record_time) {
  // Read before a folder is claimed: an unreadable settings.json leaves no folder behind.
  Result<BackupContents> contents = collect_backup_contents(store);
  if (!contents) return failed(contents.error());
  std::optional<std::int64_t> keep;
  if (prune == BackupPrune::kYes) keep = backup_keep_count(store.settings);
  // The empty prefix gives a name that is just the stamp, which the prune counts in the group
  // limited by keep.
  Result<std::string> name = store_backup_set(lock, backups_dir(), "", *contents, keep);
  if (!name) return failed(name.error());
  if (record_time == BackupRecordTime::kYes) {
    // Read after the set is on disk, so the recorded time is that of completion. A clock set
    // before 1970 is recorded as 0.
    const std::int64_t now = std::max<std::int64_t>(clock().wall().milliseconds(), 0);
    merge_settings(store, Json{{"lastBackupAt", format_ms_iso(now)}});
  }
  return Json{{"name", *name}, {"ok", true}};
}

Json auto_backup(Store& store, AutoBackupKind kind) {
  const Json settings = settings_snapshot(store);
  const Json* enabled = find_key(settings, "backupEnabled");
  // The type is checked before get, so a text "true" or a number 1 counts as off.
  if (enabled == nullptr || !enabled->is_boolean() || !enabled->get<bool>()) {
    return Json{{"ok", true}, {"skipped", true}};
  }
  Result<BackupContents> contents = collect_backup_contents(store);
  if (!contents) return failed(contents.error());
  const char* prefix = kind == AutoBackupKind::kStartup ? "startup" : "exit";
  // This overload takes the backups-folder lock itself, after the store lock that the caller
  // holds, which is the required order.
  Result<std::string> name = store_backup_set(backups_dir(), prefix, *contents, backup_keep_count(settings));
  if (!name) return failed(name.error());
  return Json{{"name", *name}, {"ok", true}};
}

void prune_backups_with_setting(const Store& store) { prune_backups(backup_keep_count(store.settings)); }

}  // namespace vaskel
