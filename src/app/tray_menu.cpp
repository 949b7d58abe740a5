/*
 * Builds the tray menu from stored settings and carries out what the user picks from it. The shell
 * calls back with an item id, which is matched to an action; the ids given out by the builder are
 * the ones the dispatcher knows. Actions read the store afresh instead of trusting the shown menu,
 * which may be out of date. The settings and the backup are handled under the store lock, and the
 * resulting effects follow after it is released.
 */
#include "app/tray_menu.h"

#include <mutex>

#include "app/autostart.h"
#include "app/quit.h"
#include "backup/backup_sets.h"
#include "base/mutex.h"
#include "core/app_state.h"
#include "core/events.h"
#include "reminders/mini_bar.h"
#include "store/settings.h"
#include "windows/main_window.h"

namespace vaskel {
namespace {

Json current_settings(Shell& shell) {
  AppState& state = app_state(shell);
  MutexLock lock(state.store->mutex);
  return settings_snapshot(state.store->store);
}

// The stored setting decides, not the text the user clicked: if the bar was hidden since the menu
// was built, a click on the hide entry shows it.
void toggle_mini_bar(Shell& shell) {
  if (setting_is_true(current_settings(shell), "miniBarVisible")) hide_mini_bar(shell);
  else show_mini_bar(shell);
}

void toggle_autostart(Shell& shell) {
  AppState& state = app_state(shell);
  bool enable = false;
  {
    // Reading and writing under one lock keeps another thread from changing the flag in between,
    // which would make the toggle write a stale opposite.
    MutexLock lock(state.store->mutex);
    enable = !setting_is_true(settings_snapshot(state.store->store), "autoStart");
    (void)merge_settings(state.store->store, Json{{"autoStart", enable}});
  }
  apply_autostart(shell, enable);
  // Comes last because a failed switch may have stored false again; the check mark then shows what
  // really holds.
  refresh_tray_menu(shell);
}

void back_up_now(Shell& shell) {
  AppState& state = app_state(shell);
  Json result;
  {
    MutexLock lock(state.store->mutex);
    result = make_backup(state.store->store, BackupPrune::kYes, BackupRecordTime::kYes);
  }
  send_event(shell, event::kBackupResult, std::move(result));
}

}  // namespace

Result<TrayMenu> build_tray_menu(Shell& shell) {
  Json settings = current_settings(shell);
  bool bar_visible = setting_is_true(settings, "miniBarVisible");
  return TrayMenu{
      TrayMenuItem::item(std::string(kTrayOpenItem), std::string(kTrayOpenText)),
      TrayMenuItem::item(std::string(kTrayToggleBarItem),
                         std::string(bar_visible ? kTrayHideBarText : kTrayShowBarText)),
      TrayMenuItem::separator(),
      TrayMenuItem::check(std::string(kTrayAutostartItem), std::string(kTrayAutostartText),
                          setting_is_true(settings, "autoStart")),
      TrayMenuItem::item(std::string(kTrayBackupItem), std::string(kTrayBackupText)),
      TrayMenuItem::separator(),
      TrayMenuItem::item(std::string(kTrayQuitItem), std::string(kTrayQuitText)),
  };
}

TrayOptions tray_options(TrayMenu menu) {
  TrayOptions options;
  options.id = std::string(kTrayId);
  options.tooltip = std::string(kTrayTooltip);
  options.menu = std::move(menu);
  options.menu_on_left_click = false;
  options.on_menu = [](Shell& shell, const std::string& item_id) { on_tray_menu_event(shell, item_id); };
  options.on_icon = [](Shell& shell, TrayIconEvent event) { on_tray_icon_event(shell, event); };
  return options;
}

void refresh_tray_menu(Shell& shell) {
  // The icon can be absent, as setup goes on when creating it fails. If building the menu fails,
  // the old one stays.
  if (!shell.has_tray(kTrayId)) return;
  Result<TrayMenu> menu = build_tray_menu(shell);
  if (!menu) return;
  shell.set_tray_menu(kTrayId, std::move(*menu));
}

void on_tray_menu_event(Shell& shell, const std::string& item_id) {
  // An id that matches no entry does nothing.
  if (item_id == kTrayOpenItem) activate_main_window(shell);
  else if (item_id == kTrayToggleBarItem) toggle_mini_bar(shell);
  else if (item_id == kTrayAutostartItem) toggle_autostart(shell);
  else if (item_id == kTrayBackupItem) back_up_now(shell);
  else if (item_id == kTrayQuitItem) quit_from_tray(shell);
}

void on_tray_icon_event(Shell& shell, TrayIconEvent event) {
  if (event == TrayIconEvent::kDoubleClick || event == TrayIconEvent::kSecondaryActivation) {
    activate_main_window(shell);
  }
}

}  // namespace vaskel
