// Small readers and writers around backup sets, used by the listing, the restore and the
// daily backup. Any thread; no lock of their own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace vaskel {

// "lastBackupAt" of a settings object as Unix milliseconds; none when it is missing, not a
// text, or a text that does not parse.
std::optional<std::int64_t> last_backup_ms(const Json& settings);

// Whether the bytes are a plan document: JSON that is an array, or an object whose "plans"
// is an array.
bool is_plans_document(std::string_view bytes);

// The number of plans in a plan file: the length of its "plans" array; 0 for everything
// else (a missing or unreadable file, text that is not JSON, a bare array).
std::size_t backup_plan_count(const std::filesystem::path& path);

// Removes a file or a folder with everything in it, as far as it can; errors are ignored.
void remove_quietly(const std::filesystem::path& path);

// Writes a whole file durably for the restore and its rollback. It goes through the atomic
// writer, so a crash in the middle leaves the old file whole rather than a truncated one;
// the error is the writer's text.
Status write_file_synced(const std::filesystem::path& path, std::string_view bytes);

}  // namespace vaskel
