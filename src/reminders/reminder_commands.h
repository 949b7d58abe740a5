// The reminder commands of the pages: "flush_suppressed", "reminder_ready",
// "win_hide_mini_bar", "win_begin_drag_top" and "win_end_drag". Registered before the shell
// runs; dispatched on the UI thread.
#pragma once

#include "base/result.h"
#include "core/dispatcher.h"

namespace vaskel {

Status register_reminder_commands(CommandRegistry& registry);

}  // namespace vaskel
