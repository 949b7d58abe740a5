// Tombstones: the record each deletion leaves so that an import or a merge does not bring the
// plan back. The list lives in Store::tombstones; its document text is
// tombstones_document_json (store.h). Called with the store lock held.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "store/store.h"

namespace vaskel {

// Records a deletion: the first entry with this id takes the new deletedAt and updatedAt
// only when `updated_at` is strictly later than its own (by compare_time_strings; a missing
// or non-text updatedAt counts as the empty text); an unknown id is appended.
void upsert_tombstone(std::vector<Json>& tombstones, std::string_view id, std::string_view deleted_at,
                      std::string_view updated_at);

// The first entry that is an object whose id text is `id` (exact comparison); null when none.
const Json* find_tombstone(const std::vector<Json>& tombstones, std::string_view id);

// Removes every entry that is an object whose id text is `id`.
void remove_tombstones(std::vector<Json>& tombstones, std::string_view id);

// Writes tombstones.json now from store.tombstones. A failure is a save failure like that of
// a plan file: it prints one "[store]" line, records "tombstones.json 保存失败: …" as the last
// save error (which the scheduler announces) and sets tombstones_dirty, so that every later
// flush_store writes the file again until it succeeds. Returns whether the file was written.
bool save_tombstones(Store& store);
bool save_tombstones(Store& store, std::ostream& diagnostics);

// The error text of a failed write of tombstones.json, from the atomic writer's text.
std::string tombstones_save_error(std::string_view writer_error);

}  // namespace vaskel
