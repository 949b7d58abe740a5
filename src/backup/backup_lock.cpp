#include "backup/backup_lock.h"

namespace vaskel {
namespace {

std::mutex& backups_folder_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

BackupsFolderLock::BackupsFolderLock() : lock_(backups_folder_mutex()) {}

}  // namespace vaskel
