// What the reminder bar and the alerts show of a plan: the bar's next pending reminder and
// the payloads of event::kMiniBarData, kMiniBarAlert and kMainAlert. Pure functions; callers
// hold the store lock or own the plans. Thread: any.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "store/store.h"

namespace vaskel {

// An alert stays on the bar and the main page this long.
inline constexpr std::int64_t kAlertDurationMs = 86400000;

// The local "%m-%d %H:%M" of an instant; the Unix epoch's when it cannot be represented.
std::string short_local_time(std::int64_t ms);

// The plan the bar shows: of the plans pending for the bar, the one with the earliest
// readable remindAt (the first in list order among equals); plans with an unreadable remindAt
// come after every readable one. Null when no plan is pending.
const Json* next_bar_plan(const std::vector<Json>& plans);
// The same plan, found through the store's reminder index.
const Json* next_bar_plan(Store& store);

// The event::kMiniBarData item of a plan: {time, title, overdue, importance, id, tags}. An
// unreadable remindAt counts as the epoch, so it is overdue.
Json strip_item(const Json& plan, std::int64_t now_ms);


// event::kMiniBarAlert: {time, title, importance, id, until, flash: true, tags}, and
// event::kMainAlert: {title, id, until}; until = now + 24 hours (saturating).
Json mini_bar_alert_payload(const Json& plan, std::int64_t now_ms);
Json main_alert_payload(const Json& plan, std::int64_t now_ms);

}  // namespace vaskel
