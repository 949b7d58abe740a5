/*
 * Reads single facts out of settings and plan files, and removes or writes paths in the backups
 * folder. The readers fold failure into their plain answer (none, false or 0), so a caller cannot
 * tell a broken file from an empty one; the write alone reports a status.
 */
#include "backup/backup_files.h"

#include <system_error>

#include "base/atomic_writer.h"
#include "base/file_read.h"
#include "store/time_text.h"

namespace vaskel {

std::optional<std::int64_t> last_backup_ms(const Json& settings) {
  const std::optional<std::string_view> text = text_member(settings, "lastBackupAt");
  if (!text) return std::nullopt;
  return parse_time_ms(*text);
}

bool is_plans_document(std::string_view bytes) {
  const Result<Json> document = parse_json(bytes);
  if (!document) return false;
  if (document->is_array()) return true;
  const Json* plans = find_key(*document, "plans");
  return plans != nullptr && plans->is_array();
}

std::size_t backup_plan_count(const std::filesystem::path& path) {
  // A bare array passes is_plans_document yet counts 0 here, so 0 does not prove that a file is no
  // plan document.
  const Result<std::string> bytes = read_regular_file(path);
  if (!bytes) return 0;
  const Result<Json> document = parse_json(*bytes);
  if (!document) return 0;
  const Json* plans = find_key(*document, "plans");
  return plans != nullptr && plans->is_array() ? plans->size() : 0;
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

Status write_file_synced(const std::filesystem::path& path, std::string_view bytes) {
  return write_file_atomic(path, bytes);
}

}  // namespace vaskel
