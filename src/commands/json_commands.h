// The JSON export and import of the pages. "export_data" builds the document under the store
// lock, then asks where to save it and writes it atomically; "import_json" asks for a file,
// reads and checks it without any lock, writes the pending changes and snapshots the data
// files, merges, lets the reminders of changed plans fire afresh and ends with the
// after-change step. Neither holds the store lock across a dialog or a file read.
// Thread: dispatched on the UI thread.
#pragma once

#include <string_view>

#include "backup/json_export.h"
#include "base/json.h"
#include "base/result.h"
#include "core/app_state.h"
#include "core/dispatcher.h"

namespace vaskel {

inline constexpr std::string_view kExportDialogTitle = "导出 JSON（原生备份）";
inline constexpr std::string_view kImportDialogTitle = "导入 JSON（原生备份）";
inline constexpr std::string_view kJsonFilterName = "JSON 文件";

// {ok: true, path, count, tombstones}, {ok: false, canceled: true} or {ok: false, error}.
Json export_data(Shell& shell, AppState& state, const ExportFilter& filter, std::string_view default_name);

// {ok: true, added, updated, kept, skipped, revivedSuppressed, tombDeleted, checksumWarning,
// snapshot}, {ok: false, canceled: true} or {ok: false, error}.
Json import_json(Shell& shell, AppState& state);

Status register_json_commands(CommandRegistry& registry);

}  // namespace vaskel
