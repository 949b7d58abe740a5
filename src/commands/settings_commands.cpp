/*
 * Reads the settings, merges patches into them and makes manual backups. Both changing handlers
 * follow one order: the store work in a block that holds the mutex, then the steps that run
 * without it, with notify_data_changed as the last step before the answer is returned.
 */
#include "commands/settings_commands.h"

#include <memory>
#include <mutex>
#include <utility>

#include "backup/backup_sets.h"
#include "base/mutex.h"
#include "commands/after_change.h"
#include "core/app_state.h"
#include "store/settings.h"
#include "store/store.h"

namespace vaskel {

namespace {

struct StateArgs {
  std::shared_ptr<AppState> state;
};

struct PatchArgs {
  std::shared_ptr<AppState> state;
  Json patch;
};

// Locks the mutex itself, so call it where the lock is not held. The copy is complete before the
// lock goes.
Json snapshot(AppState& state) {
  MutexLock lock(state.store->mutex);
  return settings_snapshot(state.store->store);
}

}  // namespace

Status register_settings_commands(CommandRegistry& registry, SettingsChangedHook on_settings_changed) {
  VASKEL_TRY(registry.add<StateArgs>(
      "get_settings",
      [](const CommandContext& context, const CommandArguments&) -> Result<StateArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, context.app_state());
        return StateArgs{std::move(state)};
      },
      [](const CommandContext&, StateArgs args) -> CommandRegistry::Answer {
        return snapshot(*args.state);
      }));

  VASKEL_TRY(registry.add<PatchArgs>(
      "update_settings",
      [](const CommandContext& context, const CommandArguments& arguments) -> Result<PatchArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, context.app_state());
        // Taken as any JSON value; its shape is not checked here, and merge_settings receives it
        // as it came.
        VASKEL_ASSIGN_OR_RETURN(Json patch, arguments.any("patch"));
        return PatchArgs{std::move(state), std::move(patch)};
      },
      [on_settings_changed](const CommandContext& context, PatchArgs args) -> CommandRegistry::Answer {
        Json merged;
        {
          MutexLock lock(args.state->store->mutex);
          merged = merge_settings(args.state->store->store, args.patch);
        }
        // An empty hook is skipped, since calling an empty std::function throws.
        if (on_settings_changed) on_settings_changed(context.shell(), *args.state, merged, args.patch);
        // Read again: launch at login and the reminder bar store their own outcome.
        Json answer = snapshot(*args.state);
        // Comes after the snapshot, so the answer shows the settings as the hook left them,
        // whatever this step sets off.
        notify_data_changed(context.shell());
        return answer;
      }));

  VASKEL_TRY(registry.add<StateArgs>(
      "backup_now",
      [](const CommandContext& context, const CommandArguments&) -> Result<StateArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, context.app_state());
        return StateArgs{std::move(state)};
      },
      [](const CommandContext& context, StateArgs args) -> CommandRegistry::Answer {
        Json result;
        {
          MutexLock lock(args.state->store->mutex);
          result = make_backup(args.state->store->store, BackupPrune::kYes, BackupRecordTime::kYes);
        }
        // Runs whatever `result` says, so a backup that failed is followed by it as well.
        notify_data_changed(context.shell());
        return result;
      }));
  return {};
}

}  // namespace vaskel
