// The monthly report's own exclusions: the noReport flags of the settings tag list, which
// build_monthly_report reads. There is no other record of them.
#pragma once

#include <span>
#include <string>

#include "base/json.h"
#include "store/store.h"

namespace vaskel {

// The body of "set_report_excluded_tags": every tag of the clean list gets noReport true when
// its name is among `names` (each trimmed; empty names and names of no tag have no effect),
// false otherwise; the list is stored through merge_settings (settings.json is written at
// once), so nameless and repeated entries leave the settings. Answers {"ok": true, "tags":
// the clean list read again}. Called with GuardedStore::mutex held.
Json store_report_excluded_tags(Store& store, std::span<const std::string> names);

}  // namespace vaskel
