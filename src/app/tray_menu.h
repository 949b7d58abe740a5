// The tray icon "tray" and its seven-entry menu: open the main window, show or hide the
// reminder bar, switch launch at login, back up now, quit. The menu's texts and check mark
// are taken from the settings when it is built and keep that state until the next rebuild.
// Thread: main thread. The store lock is taken only for snapshots, the autoStart write and
// the backup, and released before any window call, event or launch-at-login switch.
#pragma once

#include <string_view>

#include "base/result.h"
#include "shell/shell.h"

namespace vaskel {

inline constexpr std::string_view kTrayId = "tray";
inline constexpr std::string_view kTrayTooltip = "Vaskel - 工作计划提醒";

inline constexpr std::string_view kTrayOpenItem = "open";
inline constexpr std::string_view kTrayToggleBarItem = "toggle_bar";
inline constexpr std::string_view kTrayAutostartItem = "autostart";
inline constexpr std::string_view kTrayBackupItem = "backup";
inline constexpr std::string_view kTrayQuitItem = "quit";

inline constexpr std::string_view kTrayOpenText = "打开主界面";
inline constexpr std::string_view kTrayHideBarText = "隐藏提醒小条";
inline constexpr std::string_view kTrayShowBarText = "显示提醒小条";
inline constexpr std::string_view kTrayAutostartText = "开机自动运行";
inline constexpr std::string_view kTrayBackupText = "立即备份";
inline constexpr std::string_view kTrayQuitText = "退出";

// The seven entries from a settings snapshot.
Result<TrayMenu> build_tray_menu(Shell& shell);

// The tray icon's options: id "tray", the tooltip, the application's icon, the menu on a
// right click only, and the two callbacks below.
TrayOptions tray_options(TrayMenu menu);

// Gives the tray icon a freshly built menu; nothing when there is no icon. Failures ignored.
void refresh_tray_menu(Shell& shell);

void on_tray_menu_event(Shell& shell, const std::string& item_id);
// A double click (or the desktop's secondary activation, which stands in for it) brings the
// main window forward; other icon events are ignored.
void on_tray_icon_event(Shell& shell, TrayIconEvent event);

}  // namespace vaskel
