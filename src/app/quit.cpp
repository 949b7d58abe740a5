#include "app/quit.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "backup/backup_sets.h"
#include "base/mutex.h"
#include "core/app_state.h"
#include "reminders/ring_commands.h"
#include "store/saver.h"

namespace vaskel {
namespace {

// Sets quitting; false when it was set already (the shared steps ran once).
bool begin_quitting(Shell& shell) {
  std::shared_ptr<AppState> state = find_app_state(shell);
  if (!state) return true;  // setup has not run: nothing to save yet
  return !state->quitting.exchange(true);
}

void save_and_back_up(Shell& shell) {
  // Without the store lock, so that the saver can take it for its last write.
  stop_plan_flush();
  // The saver may have been cut off by its bound in the middle of a write, or have lost the
  // store lock to us before its last one: what is still dirty is written here, so that no
  // confirmed change ends in memory only. Once the saver has ended, later changes write on
  // their callers' threads.
  if (std::shared_ptr<AppState> state = find_app_state(shell)) {
    MutexLock lock(state->store->mutex);
    Store& store = state->store->store;
    if (store.plans_dirty || store.archive_dirty || store.tombstones_dirty || store.settings_dirty) flush_store(store);
  }
  backup_on_exit(shell);
}

}  // namespace

void backup_on_exit(Shell& shell) {
  std::shared_ptr<AppState> state = find_app_state(shell);
  if (!state) return;
  MutexLock lock(state->store->mutex);
  (void)auto_backup(state->store->store, AutoBackupKind::kExit);
}

void quit_from_tray(Shell& shell) {
  if (begin_quitting(shell)) {
    save_and_back_up(shell);
    stop_ring_and_delete_own_files();
  }
  end_program(shell, kQuitExitCode);
}

void quit_from_main_close(Shell& shell) {
  if (begin_quitting(shell)) save_and_back_up(shell);
  end_program(shell, kQuitExitCode);
}

void end_program(Shell& shell, int exit_code) {
  if (!shell.request_exit(exit_code)) end_process(exit_code);
}

void end_process(int exit_code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(exit_code);
}

}  // namespace vaskel
