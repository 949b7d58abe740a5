// The shell's window-event and run-loop callbacks: closing main hides it or quits (setting
// closeAction), moving main to the screen's top edge hides it behind the reminder bar (setting
// autoHideTop, unless the guard of a programmatic show is up), closing the reminder pop-up
// only hides it, the program's state is put right when the pop-up or the day drawer is
// destroyed, and the shell's own wish to end the program is refused.
// Thread: both callbacks run on the main thread; they take the store lock only for a settings
// snapshot and never across a window call.
#pragma once

#include <string_view>

#include "shell/shell.h"

namespace vaskel {

inline constexpr std::string_view kCloseActionQuit = "quit";

void on_window_event(Shell& shell, WindowEvent& event);
void on_run_event(Shell& shell, RunEvent& event);

// The moved event of main: hides main and shows the reminder bar when its top edge (physical
// y) reached 0 or above the screen, autoHideTop is on, main is not maximised and no guard is up.
void apply_top_edge_rule(Shell& shell, std::int64_t y);

// Closing main after the close was refused: quits when closeAction is exactly "quit", else
// hides main (with the editor and the drawer) to the tray.
void close_main_window(Shell& shell);

}  // namespace vaskel
