// Pruning of the backups folder: sets whose writing never finished go, then the oldest
// unprefixed sets beyond the kept count, then start-up and exit sets beyond the newest four.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/backup_lock.h"

namespace vaskel {

// How many start-up and exit sets, together, survive a prune.
inline constexpr std::int64_t kKeptAutomaticSets = 4;
// The kept count of unprefixed sets when "backupKeepCount" reads below 1.
inline constexpr std::int64_t kDefaultBackupKeepCount = 10;

// The names of the folder's sub-folders (links to folders count), as valid UTF-8, in the
// order the file system lists them; empty when the folder cannot be read.
std::vector<std::string> list_subdirs(const std::filesystem::path& folder);

// Prunes `folder`, oldest folder time first: every sub-folder without a plans.json is removed;
// of the names beginning "startup-" or "exit-" the newest 4 stay; of all others the newest
// `keep` stay. Removal failures are ignored.
void prune_backups(const BackupsFolderLock& lock, const std::filesystem::path& folder, std::int64_t keep);
// The same on backups_dir(), taking the lock itself.
void prune_backups(std::int64_t keep);

}  // namespace vaskel
