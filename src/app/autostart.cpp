#include "app/autostart.h"

#include <mutex>
#include <string>

#include "base/mutex.h"
#include "core/app_state.h"
#include "core/events.h"
#include "store/settings.h"

namespace vaskel {

void apply_autostart(Shell& shell, bool on) {
  Status switched = shell.set_launch_at_login(on);
  AppState& state = app_state(shell);
  if (switched) {
    MutexLock lock(state.store->mutex);
    (void)merge_settings(state.store->store, Json{{"autoStartLastError", ""}});
    return;
  }
  std::string text = std::string(kAutostartFailedPrefix) + switched.error();
  {
    // Waiting for the lock: a failure must never go unrecorded because a command held it.
    MutexLock lock(state.store->mutex);
    (void)merge_settings(state.store->store, Json{{"autoStart", false}, {"autoStartLastError", text}});
  }
  send_event(shell, event::kAutostartFailed);
}

}  // namespace vaskel
