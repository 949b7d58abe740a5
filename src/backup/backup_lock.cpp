/*
 * Hands out one function-local mutex, created on first use and held for the holder's lifetime.
 */
#include "backup/backup_lock.h"

#include "base/mutex.h"

namespace vaskel {
namespace {

Mutex& backups_folder_mutex() {
  static Mutex mutex;
  return mutex;
}

}  // namespace

BackupsFolderLock::BackupsFolderLock() : lock_(backups_folder_mutex()) {}

}  // namespace vaskel
