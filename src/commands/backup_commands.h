// The backup list of the settings dialog: "list_backups" (no lock), "open_backup_dir" (the
// backups folder handed to the desktop's default handler as one path, never created here) and
// "restore_backup", which replaces the data files with a set (backup/restore.h) and, after a
// success only, drops every queued or showing reminder, hides the pop-up, applies the restored
// settings as a change and runs the after-change step.
// Thread: dispatched on the UI thread.
#pragma once

#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "commands/settings_commands.h"
#include "core/app_state.h"
#include "core/dispatcher.h"

namespace vaskel {

// {ok: true} or {ok: false, error}. `on_settings_changed` gets the whole restored settings
// as the patch, so that every side effect runs.
Json restore_backup(Shell& shell, AppState& state, std::string_view name,
                    const SettingsChangedHook& on_settings_changed);

Status register_backup_commands(CommandRegistry& registry, SettingsChangedHook on_settings_changed);

}  // namespace vaskel
