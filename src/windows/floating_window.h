// What the reminder pop-up and the reminder bar have in common as windows: a fixed size, no
// frame, always on top, kept off the taskbar, and built hidden and unfocused so that neither
// takes the focus from the user's work. Thread: any (windows are reached through the shell).
#pragma once

#include <string_view>

#include "shell/shell.h"

namespace vaskel {

// The options of such a window at `position` (logical pixels), with the browser arguments of
// every window creator.
WindowOptions floating_window_options(std::string_view label, std::string_view page, std::string_view title,
                                      LogicalSize size, LogicalPoint position, PageLoadHook on_page_load);

// Sets the window's minimum, maximum and current size to `size`.
void fix_window_size(Shell& shell, std::string_view label, LogicalSize size);

}  // namespace vaskel
