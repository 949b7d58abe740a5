// The day drawer's seven commands: "open_day_drawer", "close_day_drawer", "set_main_hidden",
// "set_drawer_overhang", "drawer_metrics", "drawer_fx_ready" and "drawer_sync_date"
// (windows/day_drawer.h does their work); and the plan editor's two: "open_plan_editor",
// which answers at once and leaves the window work to the editor module, and "win_fit_editor".
// Thread: dispatched on the UI thread.
#pragma once

#include "base/result.h"
#include "core/dispatcher.h"

namespace vaskel {

Status register_drawer_commands(CommandRegistry& registry);
Status register_editor_commands(CommandRegistry& registry);

}  // namespace vaskel
