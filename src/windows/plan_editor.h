// The plan editor window (label "planEditor", page editor.html): one frameless card floating
// over the desktop, made once and then reused. A request hands its payload to the loaded page
// (the page hook __EDITOR_REOPEN__); a window whose page never fitted itself is replaced. The
// page measures its card and asks for the window's size (fit_plan_editor), then shows itself.
// AppState's editor_fitted tells that the page is loaded and takes a payload.
// Window work goes through the shell, so every function may run on any thread; the replace
// path waits on the shell's timers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "shell/shell.h"
#include "windows/screen.h"

namespace vaskel {

inline constexpr std::string_view kEditorPage = "editor.html";
inline constexpr std::string_view kEditorTitle = "Vaskel";
inline constexpr LogicalSize kEditorSize{540, 700};
// The smallest window a fit gives.
inline constexpr LogicalSize kEditorMinFit{360, 240};
// After the close request of a window that is being replaced.
inline constexpr std::int64_t kEditorReplaceDelayMs = 120;
// How often the replacement looks again while the old window still holds the label.
inline constexpr int kEditorReplaceTries = 5;

// Run before the page's scripts: the editor mode and the payload.
std::string editor_init_script(std::string_view payload_json);
std::string editor_reopen_script(std::string_view payload_json);

// The payload's compact JSON text; "null" when it cannot be written.
std::string editor_payload_text(const Json& payload);

// Shows `payload` in the editor window: in the loaded page when it has fitted itself, else in
// a new window (an existing one is closed first). Nothing is reported: a failure leaves
// nothing on the screen.
void open_plan_editor_window(Shell& shell, const Json& payload);
// Sizes the window `label` to W by H (width and height raised to the smallest fit), fixed,
// centred on main's monitor; a fit of the editor window marks its page as loaded.
void fit_plan_editor(Shell& shell, std::string_view label, double width, double height);
// Hides the editor window when it exists.
void hide_plan_editor(Shell& shell);
// The editor window is gone: its page no longer takes payloads.
void on_plan_editor_destroyed(Shell& shell);

// The rectangle of the monitor that holds main, in that monitor's logical pixels, 56 off its
// height; primary_monitor_rect when main or its monitor is unknown.
Rect main_monitor_rect(const Shell& shell);

}  // namespace vaskel
