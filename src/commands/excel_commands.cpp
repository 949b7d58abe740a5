/*
 * Saves a workbook in two calls that share one ExcelSaveGrant: the first stores the path picked in
 * the dialog, the second spends it and writes the decoded bytes. A write therefore needs a pick
 * before it, and a second write needs a second pick. The path helpers work on the text alone and
 * never look at the disk.
 */
#include "commands/excel_commands.h"

#include <filesystem>
#include <memory>
#include <utility>

#include "base/atomic_writer.h"
#include "base/base64.h"
#include "base/utf8.h"
#include "shell/dialog_default_dir.h"

namespace vaskel {

namespace {

struct PickArgs {
  std::string default_name;
};
struct WriteArgs {
  std::string path;
  std::string data_b64;
};

Json failure(std::string_view error) { return Json{{"ok", false}, {"error", error}}; }

// The text after the last dot of the file name; a name whose only dot leads has none.
bool has_xlsx_extension(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // For "/a/report.XLSX" the name is "report.XLSX", the dot is at 6 and the extension is "XLSX",
  // which passes. ".xlsx" has its dot at 0 and fails; "a.xlsx.bak" yields "bak" and fails.
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  constexpr std::string_view kXlsx = "xlsx";
  if (extension.size() != kXlsx.size()) return false;
  for (std::size_t index = 0; index < kXlsx.size(); ++index) {
    char letter = extension[index];
    // Folds ASCII capitals by hand, so the result does not depend on the locale.
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    if (letter != kXlsx[index]) return false;
  }
  return true;
}

// Absolute, and no ".." among its components.
bool is_plain_absolute(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  std::size_t start = 1;
  // Walks the components between slashes. "/a/../b.xlsx" gives "a", then ".." at start 3, and is
  // refused; "/a..b/c.xlsx" passes because only a whole component counts. With a trailing slash
  // start can equal size(), where substr is still valid and gives an empty component.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

void ExcelSaveGrant::grant(std::optional<std::string> path) {
  MutexLock lock(mutex_);
  path_ = std::move(path);
}

bool ExcelSaveGrant::take(std::string_view path) {
  MutexLock lock(mutex_);
  // Compared byte for byte and before the reset below, which would destroy the value. Another
  // spelling of the same file, such as "/a/./b.xlsx" for "/a/b.xlsx", does not match.
  const bool granted = path_.has_value() && *path_ == path;
  path_.reset();
  return granted;
}

Result<Json> excel_pick_save(Shell& shell, ExcelSaveGrant& grant, std::string_view default_name) {
  // A new dialog ends the grant of the one before, whatever it answers.
  grant.grant(std::nullopt);
  FileDialogOptions options;
  options.title = std::string(kExcelDialogTitle);
  options.proposed_name = std::string(default_name);
  options.filters.push_back(DialogFilter{std::string(kExcelFilterName), {"xlsx"}});
  options.start_folder = dialog_default_dir(shell);
  VASKEL_ASSIGN_OR_RETURN(std::optional<std::filesystem::path> chosen, shell.save_file_dialog(options));
  if (!chosen.has_value()) return Json(nullptr);
  std::string path = lossy_utf8(chosen->string());
  // Passes a copy, since path is moved into the answer next. Grant and answer must hold the same
  // text, or take() would refuse the page's write.
  grant.grant(path);
  return Json(std::move(path));
}

Json write_file_b64(ExcelSaveGrant& grant, std::string_view path, std::string_view data_b64) {
  if (!has_xlsx_extension(path)) return failure(kNotXlsxError);
  if (!is_plain_absolute(path)) return failure(kBadPathError);
  // Comes after the two checks of form, so a path that fails those leaves the grant in place. From
  // here on the grant is spent, even if decoding or writing then fails.
  if (!grant.take(path)) return failure(kBadPathError);
  Result<std::string> bytes = decode_base64(data_b64);
  if (!bytes) return failure(bytes.error());
  // A file the user saves where they chose: it follows the umask, as the other exports do.
  if (Status written = write_file_atomic(std::filesystem::path(std::string(path)), *bytes, FileAccess::kUmask);
      !written) {
    return failure(written.error());
  }
  return Json{{"ok", true}};
}

Status register_excel_commands(CommandRegistry& registry) {
  // One grant per registry: the program has one, and each test's registry its own.
  auto grant = std::make_shared<ExcelSaveGrant>();
  VASKEL_TRY(registry.add<PickArgs>(
      "excel_pick_save",
      [](const CommandContext&, const CommandArguments& args) -> Result<PickArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::string name, args.text("defaultName"));
        return PickArgs{std::move(name)};
      },
      [grant](const CommandContext& context, PickArgs args) -> CommandRegistry::Answer {
        // Both handlers hold the shared_ptr, which keeps the grant alive after registration and
        // lets the write see what the pick stored.
        return excel_pick_save(context.shell(), *grant, args.default_name);
      }));
  VASKEL_TRY(registry.add<WriteArgs>(
      "write_file_b64",
      [](const CommandContext&, const CommandArguments& args) -> Result<WriteArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::string path, args.text("path"));
        VASKEL_ASSIGN_OR_RETURN(std::string data, args.text("dataB64"));
        return WriteArgs{std::move(path), std::move(data)};
      },
      [grant](const CommandContext&, WriteArgs args) -> CommandRegistry::Answer {
        return write_file_b64(*grant, args.path, args.data_b64);
      }));
  return {};
}

}  // namespace vaskel
