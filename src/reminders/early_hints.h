// Early hints: reminders a plan asks for some time before its remindAt (its remindOffsets, in
// milliseconds). Each (plan id, remindAt text, offset) is raised once, within a two-minute
// window after its fire time; the scheduler keeps the keys it raised in
// ReminderState::early_hints. Pure functions over plans the caller holds (under the store
// lock) and the map the caller holds (under its lock). Thread: any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.h"
#include "store/reminder_index.h"
#include "store/store.h"

namespace vaskel {

// kEarlyHintWindowMs, the offset limits and early_offsets are in store/reminder_index.h.
// At most this many hints are raised by one pass; the rest follow on later passes.
inline constexpr std::size_t kMaxEarlyHintsPerPass = 5;

using EarlyHintMap = std::unordered_map<std::string, std::int64_t>;

// "{id}@{remindAt}@{offset}": the id empty when the plan has no text id, remindAt as stored.
std::string early_hint_key(std::string_view id, std::string_view remind_at, std::int64_t offset_ms);

struct EarlyHint {
  std::string key;
  std::int64_t fire_ms = 0;  // remindAt minus the offset
  Json copy;                 // the whole plan, plus "_earlyHint": true and "_earlyOffsetMs"
};

// Drops the keys whose window and grace are over: fire time + 120 s not after `now_ms`.
void purge_early_hints(EarlyHintMap& raised, std::int64_t now_ms);

// The hints due at `now_ms` that are not in `raised`, in plan order and then offset order, at
// most five: plans pending, unacknowledged, with a readable remindAt still ahead, whose fire
// time is not after now and less than 120 s behind it. A key appears at most once.
std::vector<EarlyHint> collect_early_hints(const std::vector<Json>& plans, std::int64_t now_ms,
                                           const EarlyHintMap& raised);
// The same hints, found through the store's reminder index.
std::vector<EarlyHint> collect_early_hints(Store& store, std::int64_t now_ms, const EarlyHintMap& raised);

}  // namespace vaskel
