// Registration of the five ring commands with the command registry.
#pragma once

#include <filesystem>
#include <optional>

#include "base/json.h"
#include "base/result.h"
#include "core/dispatcher.h"
#include "shell/shell.h"

namespace vaskel {

// "pick_custom_sound" whole: the open-file dialog (title "选择提醒铃声（WAV）", one filter
// "WAV 音频" for .wav, no start folder), then import_custom_sound. A dialog that fails
// answers {ok: false, error}. Main thread; holds no lock across the dialog.
Json pick_custom_sound(Shell& shell);

// Adds "play_sound", "stop_sound", "pick_custom_sound", "clear_custom_sound" and
// "custom_sound_info" to `registry`.
Status register_ring_commands(CommandRegistry& registry);

}  // namespace vaskel
