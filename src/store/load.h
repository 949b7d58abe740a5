// The start-up load: builds the Store from the data folder at start and after a restore.
// It survives damaged files: a file that cannot be read (a folder, a named pipe or a device in
// its place, or one above 256 MiB), is not UTF-8, is not JSON or has the wrong shape is renamed
// aside with one "[store]" line on standard error and the program
// goes on with what remains; when a damaged plan file cannot be renamed aside, plan-file
// writes are paused for the rest of the process so that it is never overwritten.
// Thread: touches no shared state but the write pause and the data files; the caller
// installs the returned store.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <vector>

#include "base/json.h"
#include "store/store.h"

namespace vaskel {

// Reads settings, both plan files and the tombstones; drops duplicate plans (the later
// updatedAt wins, ties keep the earlier entry), repairs a few keys of every plan, fills in
// the default tags, and rewrites both plan files when it changed anything. Never fails.
Store load_store();
Store load_store(std::ostream& diagnostics);

// The entries of a plan document (an array, or an object with a "plans" array). A missing
// file gives none silently; a damaged one gives none and is quarantined.
std::vector<Json> read_plans_file(const std::filesystem::path& path);
std::vector<Json> read_plans_file(const std::filesystem::path& path, std::ostream& diagnostics);

// The quarantine name of a data file: its extension replaced by "json.corrupt-" and the local
// time "%Y%m%d-%H%M%S" (plans.json becomes plans.json.corrupt-20240301-160000).
std::filesystem::path corrupt_file_name(const std::filesystem::path& path);

}  // namespace vaskel
