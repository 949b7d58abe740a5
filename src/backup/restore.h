// The backup list and the restore of one set. A restore overwrites everything the user has,
// so it fails safe: the whole set is checked before anything is touched, the current data is
// first saved as a new set, the set's files are staged beside the live data files
// ("plans.json.restore", ...) and renamed in one by one, and when a rename fails the files
// already moved are put back from the bytes read before. Either way the store is reloaded
// from disk in place (the saver and every thread keep the same GuardedStore).
// Lock order: the store lock, then the backups-folder lock (held while the set is read, so no
// prune removes it meanwhile).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "base/thread_annotations.h"
#include "store/store.h"

namespace vaskel {

inline constexpr std::size_t kMaxBackupNameBytes = 128;

// "list_backups": one {"at", "name", "planCount"} per sub-folder of the backups folder,
// names descending in byte order. "at" is "YYYY-MM-DD HH:MM:SS" for a plain stamp name, else
// the name. Takes no lock.
Json list_backups();

// The display text of a set name (see list_backups).
std::string backup_at_text(std::string_view name);

// Writes `saved` back over `path` through "<name>.json.rollback", or deletes `path` when there
// was nothing; errors are ignored.
void rollback_data_file(const std::filesystem::path& path, const std::optional<std::string>& saved);

// The part of "restore_backup" that runs under the store lock (taken here): checks, safety
// set, staging, moves or rollback, reload. On success the restored settings follow; on every
// failure the error is the whole answer text. The caller then resets the reminders and runs
// the settings side effects and the after-change step (on success only).
Result<Json> restore_backup_set(GuardedStore& store, std::string_view name) VASKEL_EXCLUDES(store.mutex);

}  // namespace vaskel
