// Tombstones: the record each deletion leaves so that an import or a merge does not bring the
// plan back. The list lives in Store::tombstones; its document text is
// tombstones_document_json (store.h). Called with the store lock held.
#pragma once

#include <iosfwd>
#include <string_view>
#include <vector>

#include "base/json.h"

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

// Writes tombstones.json now. A failure leaves the list in memory (the next tombstone change
// writes it again) and prints one "[store]" line; it never touches last_save_error.
// Returns whether the file was written.
bool save_tombstones(const std::vector<Json>& tombstones);
bool save_tombstones(const std::vector<Json>& tombstones, std::ostream& diagnostics);

}  // namespace vaskel
