// The after-change step: every change of plans, tags or settings that a page asked for (and
// an import, a restore, a manual backup) ends with it, so that the whole program agrees with
// the store: reminders the change made due fire at once, the reminder bar shows the new next
// reminder, and every page hears "data-changed".
// Thread: the caller's (the UI thread for commands). The caller must hold neither the store
// lock nor a reminder lock. The step takes the store lock only to read, and holds no lock
// while it sends an event or asks a window anything.
#pragma once

#include <mutex>

#include "base/json.h"
#include "base/mutex.h"
#include "core/app_state.h"
#include "shell/shell.h"

namespace vaskel {

// In this order: the reminder pass (reschedule_reminders); "minibar-data" with the next
// pending reminder, only when the bar exists and is not known to be hidden; "data-changed"
// with payload null to every window.
void notify_data_changed(Shell& shell);

// The shape of every command that changes the store: runs `change(store)` under the store
// lock, then the after-change step with the lock released, and answers what `change`
// answered. The step runs whatever `change` did, also when it changed nothing.
template <typename Change>
auto change_then_notify(Shell& shell, AppState& state, Change change) {
  auto answer = [&] {
    MutexLock lock(state.store->mutex);
    return change(state.store->store);
  }();
  notify_data_changed(shell);
  return answer;
}

}  // namespace vaskel
