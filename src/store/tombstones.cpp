#include "store/tombstones.h"

#include <iostream>
#include <string>

#include "store/atomic_writer.h"
#include "store/data_folder.h"
#include "store/store.h"
#include "store/time_text.h"

namespace vaskel {

void upsert_tombstone(std::vector<Json>& tombstones, std::string_view id, std::string_view deleted_at,
                      std::string_view updated_at) {
  for (Json& entry : tombstones) {
    const std::optional<std::string_view> entry_id = text_member(entry, "id");
    if (!entry_id || *entry_id != id) continue;
    const std::string_view current = text_member(entry, "updatedAt").value_or("");
    if (compare_time_strings(updated_at, current) > 0) {
      entry["deletedAt"] = std::string(deleted_at);
      entry["updatedAt"] = std::string(updated_at);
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
  // One write per line keeps lines from different threads apart.
  diagnostics << ("[store] 写入 tombstones.json 失败: " + written.error() + "\n");
  diagnostics.flush();
  return false;
}

}  // namespace vaskel
