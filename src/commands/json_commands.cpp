/*
 * Moves plans out to a JSON file the user picks and merges such a file back in. Both directions
 * work on the store in short locked blocks and keep what they need in locals, so dialogs and file
 * access happen between them. An import compares reminder signatures from before and after the
 * merge to find the plans whose reminders must be forgotten. Failures and cancelled dialogs are
 * reported inside the answer, not as command errors.
 */
#include "commands/json_commands.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backup/import_snapshot.h"
#include "backup/json_import.h"
#include "base/atomic_writer.h"
#include "base/clock.h"
#include "base/mutex.h"
#include "base/utf8.h"
#include "commands/after_change.h"
#include "reminders/due_reminders.h"
#include "reminders/due_rule.h"
#include "shell/dialog_default_dir.h"
#include "store/import_merge.h"
#include "store/saver.h"

namespace vaskel {
namespace {

struct ExportArgs {
  std::shared_ptr<AppState> state;
  std::string default_name;
  ExportFilter filter;
};

struct StateArgs {
  std::shared_ptr<AppState> state;
};

Json failure(std::string_view error) { return Json{{"ok", false}, {"error", error}}; }
// Carries no "error" key, so a page can tell a closed dialog from a failure.
Json canceled() { return Json{{"ok", false}, {"canceled", true}}; }

FileDialogOptions json_dialog(Shell& shell, std::string_view title) {
  FileDialogOptions options;
  options.title = std::string(title);
  options.filters.push_back(DialogFilter{std::string(kJsonFilterName), {"json"}});
  options.start_folder = dialog_default_dir(shell);
  return options;
}

}  // namespace

Json export_data(Shell& shell, AppState& state, const ExportFilter& filter, std::string_view default_name) {
  ExportDocument document;
  {
    // The document is complete when this block ends. Plans changed while the save dialog is open
    // do not get into the file.
    MutexLock lock(state.store->mutex);
    document = build_export_document(state.store->store, filter, clock().wall().milliseconds(),
                                     shell.identity().version);
  }
  // Asked before the dialog, so nobody picks a file name for nothing. Without a date filter an
  // export of zero plans still goes ahead.
  if (filter.date_filter_on() && document.plan_count == 0) return failure(kExportNoMatchError);

  FileDialogOptions options = json_dialog(shell, kExportDialogTitle);
  options.proposed_name = std::string(default_name);
  // Two layers to unwrap: a failed Result means the dialog broke, an empty optional means the user
  // cancelled. The double dereference below is valid only after both tests.
  Result<std::optional<std::filesystem::path>> chosen = shell.save_file_dialog(options);
  if (!chosen) return failure(chosen.error());
  if (!chosen->has_value()) return canceled();
  const std::filesystem::path& path = **chosen;
  // Saved where the user chose, for them to take elsewhere: the umask decides who may read it.
  if (Status written = write_file_atomic(path, document.text, FileAccess::kUmask); !written) {
    return failure(written.error());
  }
  return Json{{"ok", true},
              {"path", lossy_utf8(path.string())},
              {"count", document.plan_count},
              {"tombstones", document.tombstone_count}};
}

Json import_json(Shell& shell, AppState& state) {
  Result<std::optional<std::filesystem::path>> chosen = shell.open_file_dialog(json_dialog(shell, kImportDialogTitle));
  if (!chosen) return failure(chosen.error());
  if (!chosen->has_value()) return canceled();
  // Read before the store is touched, so a file that is refused here leaves plans, disk and
  // reminders as they were.
  Result<ImportInput> input = read_import_file(**chosen);
  if (!input) return failure(input.error());

  std::map<std::string, std::string> signatures;
  Json snapshot = nullptr;
  {
    MutexLock lock(state.store->mutex);
    // The snapshot copies the files on disk, so they must hold what is in memory.
    flush_store(state.store->store);
    // Must be taken before the merge, which overwrites the plans in place; afterwards there would
    // be nothing to compare with.
    signatures = reminder_signatures(state.store->store.plans);
    // Without a snapshot the import still runs; the answer says so with null.
    if (Result<std::string> name = snapshot_before_import()) snapshot = *name;
  }
  // Declared outside the locked block because the answer needs the counts after the lock is gone.
  ImportCounters counters;
  {
    MutexLock lock(state.store->mutex);
    counters = merge_import(state.store->store, input->plans, input->tombstones);
  }
  std::vector<std::string> changed;
  {
    MutexLock lock(state.store->mutex);
    // Sets the earlier signatures against the merged plans; the ids it returns are those whose
    // reminders are dropped below.
    changed = changed_reminder_ids(signatures, state.store->store.plans);
  }
  // With no changed ids the reminder state is left alone and no count is sent.
  if (!changed.empty()) {
    forget_reminders(state.reminders, changed);
    emit_suppressed_count(shell);
  }
  notify_data_changed(shell);
  // ok is true even if the merge added nothing. A checksum warning does not stop the import
  // either; it is only passed on beside the counts.
  return Json{{"ok", true},
              {"added", counters.added},
              {"updated", counters.updated},
              {"kept", counters.kept},
              {"skipped", counters.skipped},
              {"revivedSuppressed", counters.revived_suppressed},
              {"tombDeleted", counters.tomb_deleted},
              {"checksumWarning", input->checksum_warning},
              {"snapshot", snapshot}};
}

Status register_json_commands(CommandRegistry& registry) {
  VASKEL_TRY(registry.add<ExportArgs>(
      "export_data",
      [](const CommandContext& context, const CommandArguments& arguments) -> Result<ExportArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, context.app_state());
        VASKEL_ASSIGN_OR_RETURN(std::string default_name, arguments.text("defaultName"));
        // The three filter values may be absent and are passed on as empty optionals, whereas
        // defaultName is required.
        VASKEL_ASSIGN_OR_RETURN(std::optional<std::int64_t> since_days, arguments.optional_int64("sinceDays"));
        VASKEL_ASSIGN_OR_RETURN(std::optional<std::string> date_from, arguments.optional_text("dateFrom"));
        VASKEL_ASSIGN_OR_RETURN(std::optional<std::string> date_to, arguments.optional_text("dateTo"));
        return ExportArgs{std::move(state), std::move(default_name),
                          ExportFilter{since_days, std::move(date_from), std::move(date_to)}};
      },
      [](const CommandContext& context, ExportArgs args) -> CommandRegistry::Answer {
        return export_data(context.shell(), *args.state, args.filter, args.default_name);
      }));
  VASKEL_TRY(registry.add<StateArgs>(
      "import_json",
      [](const CommandContext& context, const CommandArguments&) -> Result<StateArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, context.app_state());
        return StateArgs{std::move(state)};
      },
      [](const CommandContext& context, StateArgs args) -> CommandRegistry::Answer {
        // args owns a shared_ptr, so the AppState outlives the file dialog that import_json opens.
        return import_json(context.shell(), *args.state);
      }));
  return {};
}

}  // namespace vaskel
