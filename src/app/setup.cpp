/*
 * Brings the program up in one pass over a single shared store. That store is handed to the flush
 * thread and to the application state, so later changes through the state are what the flush sees.
 * The state is registered with the shell before a window or tray exists, because the menu builder
 * looks it up through the shell. Settings are read one flag at a time under short locks.
 */
#include "app/setup.h"

#include <iostream>
#include <memory>
#include <mutex>

#include "app/autostart.h"
#include "app/tray_menu.h"
#include "backup/backup_sets.h"
#include "base/mutex.h"
#include "core/app_state.h"
#include "reminders/mini_bar.h"
#include "store/load.h"
#include "store/saver.h"
#include "windows/main_window.h"

namespace vaskel {
namespace {

bool read_flag(AppState& state, std::string_view key) {
  MutexLock lock(state.store->mutex);
  return setting_is_true(settings_snapshot(state.store->store), key);
}

Status create_tray_icon(Shell& shell) {
  Result<TrayMenu> menu = build_tray_menu(shell);
  if (!menu) return std::move(menu).take_error();
  return shell.create_tray(tray_options(std::move(*menu)));
}

}  // namespace

Status setup_app(Shell& shell, const SetupOptions& options) {
  std::ostream& diagnostics = options.diagnostics ? *options.diagnostics : std::cerr;
  application_handle_slot().fill(shell.handle());

  auto store = std::make_shared<GuardedStore>(load_store());
  start_plan_flush(store);

  // make_app_state reads autoHideTop under the store lock.
  std::shared_ptr<AppState> state = make_app_state(store);
  shell.manage(state);

  {
    // The inner scope ends the lock before the tray is created; build_tray_menu locks the same
    // mutex for its snapshot.
    MutexLock lock(store->mutex);
    (void)auto_backup(store->store, AutoBackupKind::kStartup);
  }

  if (Status created = create_main_window(shell); !created) {
    diagnostics << "主窗口创建失败: " << created.error() << "\n" << std::flush;
  }
  if (Status tray = create_tray_icon(shell); !tray) {
    diagnostics << "托盘创建失败: " << tray.error() << "\n" << std::flush;
  }
  if (read_flag(*state, "miniBarVisible")) show_mini_bar(shell);
  const bool auto_start = read_flag(*state, "autoStart");
  apply_autostart(shell, auto_start);
  // A failed switch stored autoStart false after the menu was built with its check mark.
  if (auto_start && !read_flag(*state, "autoStart")) refresh_tray_menu(shell);
  if (options.start_scheduler) options.start_scheduler(shell);
  return {};
}

SetupCallback make_setup_callback(SetupOptions options) {
  // The callback owns its copy of the options, but the diagnostics stream is only pointed to and
  // must outlive the callback.
  return [options = std::move(options)](Shell& shell) { return setup_app(shell, options); };
}

}  // namespace vaskel
