/*
 * Puts the backup commands into the registry and carries out the restore behind one of them.
 * restore_backup replaces the stored data first and only then brings reminders, pop-up and
 * settings into line with it, so its steps must keep their order. Registration stops at the first
 * command that the registry refuses.
 */
#include "commands/backup_commands.h"

#include <memory>
#include <string>
#include <utility>

#include "backup/restore.h"
#include "commands/after_change.h"
#include "core/events.h"
#include "core/window_labels.h"
#include "reminders/due_reminders.h"
#include "store/data_folder.h"

namespace vaskel {
namespace {

struct RestoreArgs {
  std::shared_ptr<AppState> state;
  std::string name;
};

}  // namespace

Json restore_backup(Shell& shell, AppState& state, std::string_view name,
                    const SettingsChangedHook& on_settings_changed) {
  // A failed restore leaves here, before reminders, pop-up or hook are touched. Its error travels
  // inside the answer, so the command itself still counts as answered.
  Result<Json> settings = restore_backup_set(*state.store, name);
  if (!settings) return Json{{"ok", false}, {"error", settings.error()}};
  // The reminders start afresh from the restored plans.
  reset_reminders_after_restore(shell);
  shell.hide(kReminderLabel);
  send_event(shell, event::kReminderReset);
  // The hook is optional, hence the test. It runs before the notification below, which closes the
  // sequence.
  if (on_settings_changed) on_settings_changed(shell, state, *settings, *settings);
  notify_data_changed(shell);
  return Json{{"ok", true}};
}

Status register_backup_commands(CommandRegistry& registry, SettingsChangedHook on_settings_changed) {
  VASKEL_TRY(registry.add_plain("list_backups", [](const CommandContext&) -> CommandRegistry::Answer {
    return list_backups();
  }));
  VASKEL_TRY(registry.add_plain("open_backup_dir", [](const CommandContext& context) -> CommandRegistry::Answer {
    // A failure to start the file manager is not the program's to report.
    (void)context.shell().open_with_default_handler(backups_dir());
    return Json(nullptr);
  }));
  VASKEL_TRY(registry.add<RestoreArgs>(
      "restore_backup",
      [](const CommandContext& context, const CommandArguments& arguments) -> Result<RestoreArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, context.app_state());
        VASKEL_ASSIGN_OR_RETURN(std::string name, arguments.text("name"));
        return RestoreArgs{std::move(state), std::move(name)};
      },
      [on_settings_changed](const CommandContext& context, RestoreArgs args) -> CommandRegistry::Answer {
        // The hook was captured by copy because this handler runs after register_backup_commands
        // has returned.
        return restore_backup(context.shell(), *args.state, args.name, on_settings_changed);
      }));
  return {};
}

}  // namespace vaskel
