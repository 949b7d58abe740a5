// The settings commands of the pages: "get_settings" answers a copy of the settings object;
// "update_settings" merges a patch (settings.json is written at once, under the store lock),
// applies its side effects without the lock, runs the after-change step and answers the
// settings as they stand after the side effects, so that a launch-at-login failure they
// recorded is in the answer. "backup_now", the settings dialog's manual backup, makes an
// unprefixed backup set with the store lock held for the whole backup (so nothing changes in
// between), prunes old sets, records lastBackupAt and ends with the after-change step.
// Thread: dispatched on the UI thread.
#pragma once

#include <functional>

#include "base/json.h"
#include "base/result.h"
#include "core/app_state.h"
#include "core/dispatcher.h"

namespace vaskel {

// What a settings change sets off in the running program beyond the store (launch at login,
// the pages' theme, the reminder bar, the tray menu); the program hands in its own. `settings`
// is the whole object after the change, `patch` the page's patch. Called without the store
// lock, before the after-change step.
using SettingsChangedHook =
    std::function<void(Shell& shell, AppState& state, const Json& settings, const Json& patch)>;

Status register_settings_commands(CommandRegistry& registry, SettingsChangedHook on_settings_changed);

}  // namespace vaskel
