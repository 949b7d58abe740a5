// The side effects of a settings change on the running program: the top-edge hiding flag,
// launch at login, the pages' theme, the reminder bar and the tray menu.
// Thread: main thread. The caller must not hold the store lock; the side effects take it
// themselves where they store something.
#pragma once

#include "base/json.h"
#include "core/app_state.h"
#include "shell/shell.h"

namespace vaskel {

// `settings` is the whole settings object after the change, `patch` the object whose keys
// were changed (a restore passes the whole restored object, so that every effect runs).
// Always refreshes autoHideTopOn from `settings` and rebuilds the tray menu; switches launch
// at login when the patch names autoStart (even with an unchanged value), sends
// "theme-changed" when it names theme, and shows the bar when the patch's own miniBarVisible
// is the JSON value true and hides it for any other value of that key.
void apply_settings_change(Shell& shell, AppState& state, const Json& settings, const Json& patch);

}  // namespace vaskel
