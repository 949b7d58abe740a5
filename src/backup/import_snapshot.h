// The snapshot taken before a JSON import: the data files as they are on disk, copied into a
// folder "import-before-" + the local time stamp in the backups folder, where the backup list
// shows it and a restore can bring it back. Only the 10 newest snapshots stay.
// Called with the store lock held (after the pending plan changes were written), so the
// files are the current data; takes the backups-folder lock itself (store lock first).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vaskel {

inline constexpr std::string_view kImportSnapshotPrefix = "import-before-";
inline constexpr std::size_t kKeptImportSnapshots = 10;

// Copies plans.json, plans-archive.json, settings.json and tombstones.json, those that exist,
// and answers the folder's name. Errors: "无法创建导入前快照目录"; "复制 {file} 到快照目录失败"
// (the copies so far stay); "本机尚无任何数据文件，无需快照" (the empty folder stays for the
// next prune). A second snapshot within the same second gets "-2", "-3", ... so that it never
// overwrites the first.
Result<std::string> snapshot_before_import();

}  // namespace vaskel
