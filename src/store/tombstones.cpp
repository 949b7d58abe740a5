#include "store/tombstones.h"

#include <algorithm>
#include <iostream>
#include <string>

#include "base/atomic_writer.h"
#include "base/diagnostics.h"
#include "store/data_folder.h"
#include "store/store.h"
#include "store/time_text.h"

namespace vaskel {

namespace {

bool has_id(const Json& entry, std::string_view id) {
  const std::optional<std::string_view> entry_id = text_member(entry, "id");
  return entry_id && *entry_id == id;
}

}  // namespace

const Json* find_tombstone(const std::vector<Json>& tombstones, std::string_view id) {
  const auto found = std::find_if(tombstones.begin(), tombstones.end(), [id](const Json& entry) { return has_id(entry, id); });
  return found == tombstones.end() ? nullptr : &*found;
}

void remove_tombstones(std::vector<Json>& tombstones, std::string_view id) {
  std::erase_if(tombstones, [id](const Json& entry) { return has_id(entry, id); });
}

void upsert_tombstone(std::vector<Json>& tombstones, std::string_view id, std::string_view deleted_at,
                      std::string_view updated_at) {
  const auto found = std::find_if(tombstones.begin(), tombstones.end(), [id](const Json& entry) { return has_id(entry, id); });
  if (found != tombstones.end()) {
    const std::string_view current = text_member(*found, "updatedAt").value_or("");
    if (compare_time_strings(updated_at, current) > 0) {
      (*found)["deletedAt"] = std::string(deleted_at);
      (*found)["updatedAt"] = std::string(updated_at);
    }
    return;
  }
  tombstones.push_back(Json{{"id", std::string(id)},
                            {"deletedAt", std::string(deleted_at)},
                            {"updatedAt", std::string(updated_at)}});
}

bool save_tombstones(const std::vector<Json>& tombstones) { return save_tombstones(tombstones, std::cerr); }

bool save_tombstones(const std::vector<Json>& tombstones, std::ostream& diagnostics) {
  const Status written = write_file_atomic(tombstones_path(), tombstones_document_json(tombstones));
  if (written.ok()) return true;
  print_diagnostic_line(diagnostics, "[store] 写入 tombstones.json 失败: " + written.error());
  return false;
}

}  // namespace vaskel
