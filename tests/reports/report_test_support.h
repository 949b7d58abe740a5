// Shared by the report tests: instants from stored time texts, a store holding given plans
// and tags, and a zone whose clock changes fall on the first midnight of a month.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "store/store.h"
#include "store/time_text.h"

namespace vaskel::testing {

// New York's offsets with both changes moved onto a month's first midnight: the spring change
// skips 00:00-00:59 on 1 March, the autumn change shows 00:00-00:59 twice on 1 November (J60
// and J305 are those days in every year).
inline constexpr const char* kMonthStartGapZone = "AAA5BBB,J60/0,J305/1";

// The instant of a stored time text ("2025-03-01T05:00:00.000Z").
inline std::int64_t ms(std::string_view stored_text) {
  const std::optional<std::int64_t> value = parse_stored_time_text(stored_text);
  if (!value) throw std::invalid_argument("not a stored time text: " + std::string(stored_text));
  return *value;
}

inline std::string iso(std::int64_t ms) { return format_ms_iso(ms); }

inline Store store_with(std::vector<Json> plans, Json tags = Json::array(), Json settings = Json::object()) {
  Store store;
  store.plans = std::move(plans);
  store.settings = std::move(settings);
  store.settings["tags"] = std::move(tags);
  return store;
}

}  // namespace vaskel::testing
