// The Excel export's two commands. The page builds the workbook; "excel_pick_save" asks the
// user where to save it and "write_file_b64" writes its bytes there. The write takes only
// the path that the last save dialog returned, once, so a page cannot use it to write any
// other file the user may write. Neither touches AppState or the store lock.
// Thread: dispatched on the UI thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/mutex.h"
#include "base/result.h"
#include "core/dispatcher.h"

namespace vaskel {

inline constexpr std::string_view kExcelDialogTitle = "导出 Excel";
inline constexpr std::string_view kExcelFilterName = "Excel 工作簿";
inline constexpr std::string_view kNotXlsxError = "仅允许写入 .xlsx 文件";
inline constexpr std::string_view kBadPathError = "非法的文件路径";

// The path the last save dialog returned, until one write has used it.
class ExcelSaveGrant {
 public:
  void grant(std::optional<std::string> path);
  // True once for the granted path; any call ends the grant.
  bool take(std::string_view path);

 private:
  Mutex mutex_;
  std::optional<std::string> path_ VASKEL_GUARDED_BY(mutex_);
};

// "excel_pick_save": the save dialog in dialog_default_dir; the chosen path, or null.
Result<Json> excel_pick_save(Shell& shell, ExcelSaveGrant& grant, std::string_view default_name);

// "write_file_b64": the extension, the path's form, the grant, the Base64 text, then the
// atomic write, each refused with its own text. Answers {ok: true} or {ok: false, error}.
Json write_file_b64(ExcelSaveGrant& grant, std::string_view path, std::string_view data_b64);

Status register_excel_commands(CommandRegistry& registry);

}  // namespace vaskel
