// The one atomic writer for every file the program writes: a temporary file "<name>.tmp"
// beside the target, write, flush to disk, rename over the target, fsync of the folder. On
// any failure the old file stays and the temporary file is removed. Any thread; no lock.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace vaskel {

// Error texts: "创建临时文件失败: …", "写入临时文件失败: …", "fsync 失败: …", "rename 失败: …",
// each followed by the system's error text.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// Compact JSON of `value` (keys sorted) through write_file_atomic.
Status write_json_atomic(const std::filesystem::path& target, const Json& value);

}  // namespace vaskel
