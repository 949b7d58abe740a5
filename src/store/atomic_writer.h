// The one atomic writer for every file the program writes: a temporary file beside the
// target, write, flush to disk, rename over the target, fsync of the folder. On any failure
// the old file stays and the temporary file is removed.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace vaskel {

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

}  // namespace vaskel
