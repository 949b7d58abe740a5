// The nine window commands with which the pages move, show, hide and close their own window
// and the main window: "win_show_self", "win_start_drag_self", "win_ready", "win_minimize",
// "win_toggle_maximize", "win_close", "win_hide_to_bar", "win_restore_main" and
// "win_close_self". Each answers null; a target window that does not exist is skipped, and a
// failed window operation is ignored. The three that act on the calling window refuse a
// caller that is not a window with the shell's text, doing nothing.
// Thread: dispatched on the UI thread. The store lock is held only while the reminder bar's
// plan is picked, never across a window call or an event.
#pragma once

#include "base/result.h"
#include "core/dispatcher.h"

namespace vaskel {

Status register_window_commands(CommandRegistry& registry);

}  // namespace vaskel
