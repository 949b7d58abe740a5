// The monthly report's figures: for one calendar month in local time, the plans completed in
// it (on time, late, without a reminder; by importance, by tag and by day) and the plans due
// in it (still open, already overdue), with the two detail lists. Plans carrying a tag marked
// noReport take part in nothing. Computed afresh on every call; nothing is kept.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/json.h"
#include "store/store.h"

namespace vaskel {

inline constexpr std::string_view kMonthInvalidError = "月份无效（1-12）";
inline constexpr std::string_view kYearMonthInvalidError = "年月无效";

// The record that "get_monthly_report" answers: {"ok": true, "year", "month", "monthLabel",
// "daysInMonth", "generatedAt", "completedTotal", "onTime", "overdueDone", "noDue",
// "dueTotal", "pendingDue", "overdueOpen", "overdueRate", "byTag", "excludedTags",
// "byImportance", "byDay", "completed", "pending"}, or {"ok": false, "error"} with one of the
// two texts above. "Now" (overdue pending rows, generatedAt) is read from vaskel::clock().
// Called with GuardedStore::mutex held; reads the plans and the settings' tag list.
Json build_monthly_report(const Store& store, std::int32_t year, std::uint32_t month);

// The same over a copy: `plans` in store order, `tags` as tags_from_settings gives them.
Json build_monthly_report(std::span<const Json> plans, std::span<const Json> tags, std::int32_t year,
                          std::uint32_t month);

}  // namespace vaskel
