// The merge of an imported plan list and tombstone list into the store: the later updatedAt
// wins, and tombstones keep deleted plans deleted in both directions. Called by the JSON
// import with the store lock held; writes the plan files (and tombstones.json) before it
// returns.
#pragma once

#include <cstdint>
#include <span>

#include "base/json.h"
#include "store/store.h"

namespace vaskel {

// The six counters of an import, in the order of the answer of "import_json".
struct ImportCounters {
  std::int64_t added = 0;               // appended; no live plan had the id
  std::int64_t updated = 0;             // replaced a live plan with a strictly earlier updatedAt
  std::int64_t kept = 0;                // dropped; the live plan is as new or newer
  std::int64_t skipped = 0;             // not an object, or no non-blank title text
  std::int64_t revived_suppressed = 0;  // dropped; a tombstone is as new or newer
  std::int64_t tomb_deleted = 0;        // distinct live ids removed by an imported tombstone

  bool operator==(const ImportCounters&) const = default;
};

ImportCounters merge_import(Store& store, std::span<const Json> plans, std::span<const Json> tombstones);

}  // namespace vaskel
