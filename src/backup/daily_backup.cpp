/*
 * Runs the daily backup as check, write and record, passing a DailyBackupPlan between them. The
 * check copies all it needs under the store lock, so the slow write works on the plan alone. The
 * last stage locks the store again and compares lastBackupAt with the value first seen, because it
 * may have changed in between.
 */
#include "backup/daily_backup.h"

#include <mutex>
#include <ostream>
#include <string>
#include <utility>

#include "backup/backup_files.h"
#include "base/mutex.h"
#include "base/saturating_ms.h"
#include "store/data_folder.h"
#include "store/plan_record.h"
#include "store/settings.h"
#include "store/time_text.h"

namespace vaskel {

std::optional<DailyBackupPlan> prepare_daily_backup(GuardedStore& store, std::ostream& diagnostics) {
  MutexLock store_lock(store.mutex);
  const Json settings = settings_snapshot(store.store);
  if (!settings.is_object()) return std::nullopt;
  const Json* enabled = find_key(settings, "backupEnabled");
  if (enabled == nullptr || !enabled->is_boolean() || !enabled->get<bool>()) return std::nullopt;
  DailyBackupPlan plan;
  plan.last_seen = last_backup_ms(settings).value_or(0);
  plan.now_ms = now_ms();
  // Only this copy is reset for a future time; plan.last_seen keeps the value as read. The record
  // stage can then see that nothing changed and replace the future time with now.
  std::int64_t last = plan.last_seen;
  if (last > plan.now_ms) {
    diagnostics << "[backup] lastBackupAt 在未来(" << last << " > " << plan.now_ms << ")，按从未备份处理\n";
    last = 0;
  }
  // An age of exactly 86400000 ms still skips, and 86400001 is due. A last time of 0 makes the age
  // equal to the whole clock value.
  if (saturating_sub_ms(plan.now_ms, last) < kDailyBackupMinAgeMs) return std::nullopt;
  Result<BackupContents> contents = collect_backup_contents(store.store);
  if (!contents) {
    diagnostics << "[backup] 跳过本次每日备份：" << contents.error() << "\n";
    return std::nullopt;
  }
  plan.contents = std::move(*contents);
  plan.keep = backup_keep_count(settings);
  return plan;
}

Json write_daily_backup(const DailyBackupPlan& plan) {
  Result<std::string> name = store_backup_set(backups_dir(), "", plan.contents, plan.keep);
  if (!name) return Json{{"ok", false}, {"error", name.error()}};
  return Json{{"name", *name}, {"ok", true}, {"lastSeen", plan.last_seen}};
}

void record_daily_backup(GuardedStore& store, const DailyBackupPlan& plan, const Json& result) {
  const Json* ok = find_key(result, "ok");
  // A failed write leaves lastBackupAt alone, so the next check finds the backup still due.
  if (ok == nullptr || !ok->is_boolean() || !ok->get<bool>()) return;
  MutexLock store_lock(store.mutex);
  const std::int64_t current = last_backup_ms(store.store.settings).value_or(0);
  // A manual backup made while this set was written recorded a later time; it stays.
  if (current > plan.last_seen) return;
  // The time of the check is recorded, not the time at which the write ended.
  merge_settings(store.store, Json{{"lastBackupAt", format_ms_iso(plan.now_ms)}});
}

std::optional<Json> run_daily_backup(GuardedStore& store, std::ostream& diagnostics) {
  std::optional<DailyBackupPlan> plan = prepare_daily_backup(store, diagnostics);
  if (!plan) return std::nullopt;
  Json result = write_daily_backup(*plan);
  record_daily_backup(store, *plan, result);
  return result;
}

}  // namespace vaskel
