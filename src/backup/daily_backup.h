// The daily backup: the scheduler checks it every 1,800th pass; it writes an unprefixed set
// when backups are on and the last one is more than a day old. Three stages, so that the set
// is written without the store lock and commands are not held up by the disk.
// Lock order: the store lock, then the backups-folder lock (backup_lock.h).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>

#include "backup/backup_sets.h"
#include "base/json.h"
#include "base/thread_annotations.h"
#include "store/store.h"

namespace vaskel {

// The daily backup runs only when at least this long has passed since lastBackupAt.
inline constexpr std::int64_t kDailyBackupMinAgeMs = 86400001;

// What a due daily backup took from the store.
struct DailyBackupPlan {
  BackupContents contents;
  std::int64_t keep = 10;       // backupKeepCount, below 1 counts as 10
  std::int64_t last_seen = 0;   // lastBackupAt as read (ms), 0 when missing or unreadable
  std::int64_t now_ms = 0;      // the clock when the check was made
};

// Under the store lock (taken here): none when backups are off, the last one is less than a
// day old or settings.json cannot be read (that prints "[backup] 跳过本次每日备份：…"). A
// lastBackupAt in the future prints "[backup] lastBackupAt 在未来(…)，按从未备份处理" and
// counts as never.
std::optional<DailyBackupPlan> prepare_daily_backup(GuardedStore& store, std::ostream& diagnostics)
    VASKEL_EXCLUDES(store.mutex);
// Without the store lock: names, writes and prunes the set. {"name", "ok": true, "lastSeen"}
// or {"ok": false, "error"}.
Json write_daily_backup(const DailyBackupPlan& plan);
// After a successful write, under the store lock (taken here): records lastBackupAt = the
// plan's now unless someone recorded a later one meanwhile (a manual backup).
void record_daily_backup(GuardedStore& store, const DailyBackupPlan& plan, const Json& result)
    VASKEL_EXCLUDES(store.mutex);
// The three stages; none when the check skipped, else the write's result.
std::optional<Json> run_daily_backup(GuardedStore& store, std::ostream& diagnostics)
    VASKEL_EXCLUDES(store.mutex);

}  // namespace vaskel
