// The temporary ring files: the volume-scaled copy of a ring that the player plays, one file
// per ring name and process, "tarn-{ring}-{pid}.wav". They live in a folder only this user can
// reach ($XDG_RUNTIME_DIR, else a 0700 folder of our own under the temporary folder), because
// the names are predictable and a shared /tmp would let another user plant a link there.
// No lock: each file belongs to one process, and ring commands run on the UI thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vaskel {

// "tarn-{ring}-{pid}.wav".
std::string ring_temp_file_name(std::string_view ring, long process_id);

// Where the temporary ring files go: $XDG_RUNTIME_DIR when it names an existing folder by an
// absolute path, else "<temporary folder>/vaskel-<uid>". Creates nothing.
std::filesystem::path ring_temp_folder_path();

// The folder above, made ready for writing: the fallback folder is created 0700 and refused
// unless it is a real folder (not a link) owned by this user; its mode is narrowed to 0700.
Result<std::filesystem::path> prepare_ring_temp_folder();

// Replaces this process's temporary file of `ring` with `bytes` (mode 0600). The bytes go to a
// fresh "<name>.tmp" (created exclusively, never through a link) that is renamed over the
// file, so a ring still playing from the old file is not disturbed. Returns the file's path.
Result<std::filesystem::path> write_ring_temp_file(std::string_view ring, std::string_view bytes);

// Deletes every "tarn-…-{this pid}.wav" entry of the ring folder; files of other processes
// stay. A folder that cannot be listed, or a file that cannot be deleted, is skipped.
void delete_own_ring_files();

}  // namespace vaskel
