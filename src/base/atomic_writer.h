// The one atomic writer for every file the program writes: a temporary file "<name>.tmp"
// beside the target, write, flush to disk, rename over the target, fsync of the folder.
// A failure before the rename leaves the old file as it was and removes the temporary file.
// The folder's fsync comes after the rename: when it fails the new file is already in place,
// but the rename may not survive a power cut, and the error says so. Any thread; no lock.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace vaskel {

// Who may read the written file. The program's own files (the data folder, backups, the custom
// ring) are private: 0600 whatever the umask, set before a byte is written. Files that the user
// saves where they chose (reports, exports) and the autostart entry follow the umask (0666).
enum class FileAccess { kPrivate, kUmask };

// Errors (ErrorCode::kIo), each text followed by the system's: "创建临时文件失败: …",
// "写入临时文件失败: …", "fsync 失败: …", "rename 失败: …" with the old file kept, and
// "目录 fsync 失败（新文件已替换旧文件）: …" after the rename.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                         FileAccess access = FileAccess::kPrivate);

// Compact JSON of `value` (keys sorted) through write_file_atomic.
Status write_json_atomic(const std::filesystem::path& target, const Json& value,
                         FileAccess access = FileAccess::kPrivate);

}  // namespace vaskel
