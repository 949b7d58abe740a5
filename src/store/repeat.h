// Completion and the repeat rules: recording that a plan was done, and moving a daily,
// weekly or monthly plan to its next occurrence in local wall-clock time (or ending its
// series at its end date or count). Every function is called with the store lock held;
// the two that change the store mark its dirty flags and send their own save request.
#pragma once

#include <optional>
#include <string_view>

#include "base/json.h"
#include "store/store.h"

namespace vaskel {

// Records a completion at `at` (a time text, normally now): a plan that does not repeat
// becomes "done"; a repeating one keeps its status and gets lastDoneAt. completedAt = at,
// updatedAt = now. Returns a copy of the plan; none for an unknown id.
std::optional<Json> mark_plan_completed(Store& store, std::string_view id, std::string_view at);

// Moves a repeating plan to its first occurrence strictly after now, counted from its
// repeatAnchor in local time (monthly on the anchor's day, clamped to the month's end), or
// ends the series when the next occurrence falls after repeatUntil or repeatDone has reached
// repeatCount. Returns a copy of the changed plan; none when nothing was changed.
std::optional<Json> advance_repeat(Store& store, std::string_view id);

// Removes the plan's "repeatAnchor" member and returns it; none when it had none.
std::optional<Json> remove_repeat_anchor(Json& plan);

}  // namespace vaskel
