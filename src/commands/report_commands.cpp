/*
 * Answers six page commands, each registered as a pair: a reader that turns the arguments into a
 * small struct, and a handler that receives the struct by value and answers JSON. The report and
 * exclusion handlers work on the store under its mutex. The two exports first prepare their bytes
 * and a proposed file name, then share save_through_dialog, which runs without the lock. An export
 * reports its failures as JSON with ok false, while a failed argument read ends in the reader,
 * before the handler has anything to work on.
 */
#include "commands/report_commands.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>

#include "base/atomic_writer.h"
#include "base/mutex.h"
#include "base/utf8.h"
#include "core/app_state.h"
#include "reports/biweekly_docx.h"
#include "reports/biweekly_report.h"
#include "reports/monthly_exclusions.h"
#include "reports/monthly_report.h"
#include "shell/dialog_default_dir.h"

namespace vaskel {

namespace {

struct MonthArgs {
  std::shared_ptr<AppState> state;
  std::int32_t year = 0;
  std::uint32_t month = 0;
};
// Holds no AppState: the document comes ready-made from the page, so this export neither reads the
// store nor locks it.
struct ExportHtmlArgs {
  std::int32_t year = 0;
  std::uint32_t month = 0;
  std::string html;
};
struct NamesArgs {
  std::shared_ptr<AppState> state;
  std::vector<std::string> names;
};
// `excluded` stays optional all the way to the report builders, so that they can tell "no list
// given" from an empty list.
struct ExcludedArgs {
  std::shared_ptr<AppState> state;
  std::optional<std::vector<std::string>> excluded;
};

Json failure(std::string_view error) { return Json{{"ok", false}, {"error", error}}; }

using FileWriter = Status (*)(const std::filesystem::path&, std::string_view);

// The save half of both exports: the dialog in the default folder, then the write, then the
// saved file opened without waiting for its viewer (a failure to open it is not the
// export's). Called with no lock held.
Json save_through_dialog(Shell& shell, FileDialogOptions options, std::string_view bytes, FileWriter write) {
  // Replaces any start folder set by the caller; callers fill in title, proposed name and filters.
  options.start_folder = dialog_default_dir(shell);
  Result<std::optional<std::filesystem::path>> chosen = shell.save_file_dialog(options);
  // Two layers to check, in this order: a failed Result is a dialog that did not work and answers
  // its error, an empty optional is a dialog closed without a choice and answers canceled with no
  // error text.
  if (!chosen) return failure(chosen.error());
  if (!chosen->has_value()) return Json{{"ok", false}, {"canceled", true}};
  // The first star opens the Result, the second the optional. The reference points into `chosen`,
  // which has to stay in place until the answer is built.
  const std::filesystem::path& path = **chosen;
  if (Status written = write(path, bytes); !written) return failure(written.error());
  (void)shell.open_with_default_handler(path);
  // A path may hold bytes that are not UTF-8, but JSON text must be UTF-8, so the path answered
  // can differ from the real file name.
  return Json{{"ok", true}, {"path", lossy_utf8(path.string())}};
}

// Both exclusion setters take the same "names" list.
Result<NamesArgs> read_names(const CommandContext& context, const CommandArguments& args) {
  VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, context.app_state());
  VASKEL_ASSIGN_OR_RETURN(std::vector<std::string> names, args.texts("names"));
  return NamesArgs{std::move(state), std::move(names)};
}

}  // namespace

std::string monthly_report_file_name(std::int32_t year, std::uint32_t month) {
  // 64 bytes hold the worst case: in UTF-8 the prefix takes 13, a year up to 11 ("-2147483648"),
  // the hyphen 1, a month up to 10, ".html" 5 and the terminator 1, which makes 41.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "Vaskel月报_%04d-%02u.html", year, month);
  return buffer;
}

Json export_report_html(Shell& shell, std::int32_t year, std::uint32_t month, std::string_view html) {
  // Every 32-bit year has a first of every month in the proleptic calendar, so the month
  // alone decides.
  if (month < 1 || month > 12) return failure(kReportYearMonthError);
  // Counts bytes, not characters: a Chinese character in UTF-8 usually takes three. Checked before
  // the dialog, so nobody picks a place for a document that is then refused.
  if (html.size() > kReportHtmlMaxBytes) return failure(kReportTooLargeError);
  FileDialogOptions options;
  options.title = std::string(kMonthlyDialogTitle);
  options.proposed_name = monthly_report_file_name(year, month);
  options.filters.push_back(DialogFilter{std::string(kMonthlyFilterName), {"html", "htm"}});
  // `html` is only a view, so the caller's string must live until this call returns; the write
  // happens within it.
  return save_through_dialog(shell, std::move(options), html,
                             [](const std::filesystem::path& path, std::string_view bytes) {
                               // FileWriter has no parameter for the access mode, so the lambda
                               // fixes it. It must stay without captures, or it no longer converts
                               // to a function pointer.
                               return write_file_atomic(path, bytes, FileAccess::kUmask);
                             });
}

Json export_biweekly_docx(Shell& shell, GuardedStore& store, const std::optional<std::vector<std::string>>& excluded) {
  // The lambda bounds the lock. What the rest needs is in `prepared` by then; later code that goes
  // back to `store` must lock again.
  Result<BiweeklyExport> prepared = [&] {
    MutexLock lock(store.mutex);
    return prepare_biweekly_export(store.store, excluded);
  }();
  if (!prepared) return failure(prepared.error());
  FileDialogOptions options;
  options.title = std::string(kBiweeklyDialogTitle);
  options.proposed_name = prepared->file_name;
  options.filters.push_back(DialogFilter{std::string(kBiweeklyFilterName), {"docx"}});
  return save_through_dialog(shell, std::move(options), prepared->package, write_biweekly_docx);
}


// VASKEL_TRY leaves at the first add that fails, and the commands after it are then not
// registered.
Status register_report_commands(CommandRegistry& registry) {
  VASKEL_TRY(registry.add<MonthArgs>(
      "get_monthly_report",
      [](const CommandContext& context, const CommandArguments& args) -> Result<MonthArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, context.app_state());
        VASKEL_ASSIGN_OR_RETURN(std::int32_t year, args.int32("year"));
        VASKEL_ASSIGN_OR_RETURN(std::uint32_t month, args.uint32("month"));
        return MonthArgs{std::move(state), year, month};
      },
      [](const CommandContext&, MonthArgs args) -> CommandRegistry::Answer {
        // The answer is built before this local releases the mutex, and `args`, whose shared_ptr
        // keeps the store alive, outlives the lock.
        MutexLock lock(args.state->store->mutex);
        return build_monthly_report(args.state->store->store, args.year, args.month);
      }));
  VASKEL_TRY(registry.add<NamesArgs>(
      "set_report_excluded_tags",
      read_names,
      [](const CommandContext&, NamesArgs args) -> CommandRegistry::Answer {
        MutexLock lock(args.state->store->mutex);
        return store_report_excluded_tags(args.state->store->store, args.names);
      }));
  VASKEL_TRY(registry.add<ExportHtmlArgs>(
      "export_report_html",
      [](const CommandContext&, const CommandArguments& args) -> Result<ExportHtmlArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::int32_t year, args.int32("year"));
        VASKEL_ASSIGN_OR_RETURN(std::uint32_t month, args.uint32("month"));
        VASKEL_ASSIGN_OR_RETURN(std::string html, args.text("html"));
        return ExportHtmlArgs{year, month, std::move(html)};
      },
      [](const CommandContext& context, ExportHtmlArgs args) -> CommandRegistry::Answer {
        return export_report_html(context.shell(), args.year, args.month, args.html);
      }));
  VASKEL_TRY(registry.add<ExcludedArgs>(
      "get_biweekly_report",
      [](const CommandContext& context, const CommandArguments& args) -> Result<ExcludedArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, context.app_state());
        VASKEL_ASSIGN_OR_RETURN(std::optional<std::vector<std::string>> excluded, args.optional_texts("excluded"));
        return ExcludedArgs{std::move(state), std::move(excluded)};
      },
      [](const CommandContext&, ExcludedArgs args) -> CommandRegistry::Answer {
        // Gathering the figures needs the lock; turning the finished report into JSON does not.
        BiweeklyReport report = [&] {
          MutexLock lock(args.state->store->mutex);
          return make_biweekly_report(args.state->store->store, args.excluded);
        }();
        return biweekly_report_json(report);
      }));
  VASKEL_TRY(registry.add<NamesArgs>(
      "set_biweekly_excluded_tags",
      read_names,
      [](const CommandContext&, NamesArgs args) -> CommandRegistry::Answer {
        MutexLock lock(args.state->store->mutex);
        return store_biweekly_excluded_tags(args.state->store->store, args.names);
      }));
  VASKEL_TRY(registry.add<ExcludedArgs>(
      "export_biweekly_docx",
      [](const CommandContext& context, const CommandArguments& args) -> Result<ExcludedArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, context.app_state());
        VASKEL_ASSIGN_OR_RETURN(std::optional<std::vector<std::string>> excluded, args.optional_texts("excluded"));
        return ExcludedArgs{std::move(state), std::move(excluded)};
      },
      [](const CommandContext& context, ExcludedArgs args) -> CommandRegistry::Answer {
        // Takes no lock here: export_biweekly_docx locks the store itself and needs it free again
        // when the dialog opens.
        return export_biweekly_docx(context.shell(), *args.state->store, args.excluded);
      }));
  return {};
}

}  // namespace vaskel
