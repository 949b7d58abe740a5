// The plan commands of the pages: "list_plans", "add_plan", "update_plan", "delete_plan",
// "complete_plan", "reopen_plan", "snooze_plan" and "ack_plan". Each change runs under the
// store lock, marks plans.json dirty (and plans-archive.json whenever the plan is done before
// or after it), asks the saver for a save, releases the lock and then runs the after-change
// step, on every path past argument reading. A plan's id never changes once stored.
// Thread: dispatched on the UI thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "core/dispatcher.h"

namespace vaskel {

inline constexpr std::string_view kPlanDataNotObjectError = "计划数据格式不正确：应为对象";
// How far "complete_plan" and "ack_plan" push a repeating plan whose series cannot advance.
inline constexpr std::int64_t kRepeatFallbackDelayMs = 86400000;
inline constexpr std::int64_t kMaxDelayMinutes = 1440;
inline constexpr std::int64_t kDefaultReopenMinutes = 30;
inline constexpr std::int64_t kDefaultSnoozeMinutes = 10;

Status register_plan_commands(CommandRegistry& registry);

}  // namespace vaskel
