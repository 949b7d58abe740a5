/*
 * Keeps the list of deletion records and writes it to tombstones.json. Entries are matched by id
 * text through has_id; the find and the upsert stop at the first match, while the removal takes
 * out duplicates as well. Changing the list in memory does not write it: save_tombstones does, and
 * a failure is left in the store as a dirty flag and an error text.
 */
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
  // An entry without a text id matches nothing, not even an empty id.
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
    // An equal time changes nothing. Against a missing updatedAt the empty text does not parse, so
    // the order is bytewise and a non-empty updated_at wins.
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

bool save_tombstones(Store& store) { return save_tombstones(store, std::cerr); }

std::string tombstones_save_error(std::string_view writer_error) {
  return "tombstones.json 保存失败: " + std::string(writer_error);
}

bool save_tombstones(Store& store, std::ostream& diagnostics) {
  const Status written = write_file_atomic(tombstones_path(), tombstones_document_json(store.tombstones));
  if (written.ok()) {
    store.tombstones_dirty = false;
    return true;
  }
  print_diagnostic_line(diagnostics, "[store] 写入 tombstones.json 失败: " + written.error());
  store.tombstones_dirty = true;
  store.last_save_error = tombstones_save_error(written.error());
  return false;
}

}  // namespace vaskel
