// The day drawer window (label "dayDrawer", page drawer.html): a narrow panel that stands in
// for the main window at the right edge of main's monitor, with a transparent strip above its
// body for the desktop pet. Its creation, the work of its seven commands, the placement kept
// in AppState's DrawerRecords between commands, and the "drawer-shown" handshake that starts
// the page's entry animation.
//
// All geometry is in logical pixels. The commands run on the main thread; the hooks the main
// window and the window events call (apply_drawer_overhang, reset_drawer_overhang,
// move_drawer_base_top, forget_drawer_geometry) may run on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "core/drawer_records.h"
#include "shell/shell.h"

namespace vaskel {

inline constexpr std::string_view kDrawerPage = "drawer.html";
inline constexpr std::string_view kDrawerTitle = "Vaskel · 当日";

// The page hooks the back end evaluates in the drawer; each does nothing when the page has
// not defined it.
inline constexpr std::string_view kDrawerResetScript = "window.__DRAWER_RESET__ && window.__DRAWER_RESET__();";
inline constexpr std::string_view kDrawerSyncShownScript =
    "window.__DRAWER_SYNC_HIDDEN__ && window.__DRAWER_SYNC_HIDDEN__(false);";
std::string drawer_set_date_script(std::string_view date_json);
// Run before the page's scripts: the drawer mode, the day (a JSON string) and the strip.
std::string drawer_init_script(std::string_view date_json, double strip);

inline constexpr std::string_view kNoMainWindowText = "主窗口不存在";
inline constexpr std::string_view kMainGeometryUnreadableText = "无法读取主窗口的位置和大小";
std::string drawer_show_failed_text(std::string_view error);    // "显示抽屉窗口失败：…"
std::string drawer_create_failed_text(std::string_view error);  // "创建抽屉窗口失败：…"

// ---- The commands' work (main thread) ------------------------------------------------------

// Places the drawer for `date` beside main's monitor edge and shows it, creating it when
// missing. `pet`: true asks for the strip, false for none, none keeps the current strip
// while main is hidden. Fails with the texts above; nothing is stored when main's geometry
// cannot be read.
Status open_day_drawer(Shell& shell, const std::string& date, std::optional<bool> pet);
// Hides the drawer and resets its page, and brings main back.
void close_day_drawer(Shell& shell);
// true: hides main (and the plan editor) while a drawer exists or is being made; false:
// brings main back as the tray does.
void set_main_hidden(Shell& shell, bool hidden);
// Takes over a move of the drawer by the user, grants the strip (the pet strip when `px` is
// above 0 and finite, else 0), applies it and answers it.
double set_drawer_overhang(Shell& shell, double px);
// [overhang, body height]; a value that is not finite as null.
Json drawer_metrics(Shell& shell);
// Tells every page the day the drawer moved to.
void drawer_sync_date(Shell& shell, const std::string& date);

// ---- Pieces of the above, kept by name for the rest of the back end ------------------------

// Builds the window hidden at (x, window_top), 248 wide and `window_height` high, places,
// shows and focuses it. When it cannot be made, main comes back and "drawer-error" tells the
// main page. Main thread.
void create_day_drawer_window(Shell& shell, const std::string& date_json, double strip, double window_height,
                              double x, double window_top);
// The drawer's page-load hook: "drawer-shown" once the page has loaded.
void drawer_on_page_load(Shell& shell, const std::string& label, PageLoad event);
// Sends the "drawer-shown" an opening owes, once.
void emit_drawer_shown(Shell& shell);
void remember_drawer_rect(Shell& shell, DrawerRect rect);
// Remembers {x, y, 248, height} as the placed rect and gives the window that rectangle and its
// minimum size; fails when the window is gone.
Status set_day_drawer_rect(Shell& shell, double x, double y, double height);
// Stores the strip and re-places the drawer from its base rect; the window is moved only when
// it stands 1 px or more off.
void apply_drawer_overhang(Shell& shell, double strip);

// ---- Hooks of the main window and the window events ---------------------------------------

// The overhang becomes 0; the window is left where it is.
void reset_drawer_overhang(Shell& shell);
// Moves the base rect's top (when there is a base rect) to `y`.
void move_drawer_base_top(Shell& shell, double y);
// The drawer window is gone: no strip, no base rect.
void forget_drawer_geometry(Shell& shell);

}  // namespace vaskel
