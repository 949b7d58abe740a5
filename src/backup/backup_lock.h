// The one process-wide lock of the backups folder. Naming, writing and pruning of every set
// (start-up, exit, daily, manual, safety copies, import snapshots) happen while it is held,
// so two sets never share a folder and a prune never sees a set that is still being written.
// Lock order: the store lock first, then this one; never the other way round.
#pragma once

#include "base/mutex.h"

namespace vaskel {

// Holding one of these is holding the backups-folder lock; functions that need the lock take
// it as a parameter, so a caller cannot forget it.
class BackupsFolderLock {
 public:
  BackupsFolderLock();
  BackupsFolderLock(const BackupsFolderLock&) = delete;
  BackupsFolderLock& operator=(const BackupsFolderLock&) = delete;

 private:
  MutexLock lock_;
};

}  // namespace vaskel
