// Due reminders: which plans fire, once per (id, remindAt); which of them pop up at once and
// which are held back because they are old or beyond one pass's pop-ups; the release of
// held-back reminders; and forgetting plans that an import or a restore changed.
//
// The locks nest in the order written in core/reminder_state.h.
//
// Thread: every function here may run on the UI thread, the scheduler thread or a timer
// thread, at the same time; the check and update of `fired` under its lock make each
// (id, remindAt) fire once.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "core/app_state.h"
#include "core/reminder_state.h"
#include "reminders/due_rule.h"
#include "shell/shell.h"

namespace vaskel {

// Finds the plans that fell due since the last call and fires each once: alerts for those
// less than five minutes late, pop-ups for the first five of this call that are at most two
// hours late, and the rest held back (event::kReminderSuppressed when any was). Takes the store
// lock itself; the caller holds no reminder lock and not the store.
void reschedule_reminders(Shell& shell);

// Appends a copy to popup_queue and shows the next reminder when none is showing.
void enqueue_reminder(Shell& shell, PlanCopy copy);

// The first held-back copy whose plan is still due (looked up live by id); stale copies met
// on the way are dropped. None when the queue runs empty.
std::optional<PlanCopy> take_due_suppressed(AppState& state);

// Sends event::kReminderSuppressed {"count": n} to all windows when the length of held_back differs
// from the length last announced (a page that subscribes later is told that length,
// core/standing_events.h). The event goes out with no lock held; when two callers
// race, the last event sent always carries the last length recorded.
void emit_suppressed_count(Shell& shell);

// The body of "flush_suppressed": releases up to five held-back reminders that are still due
// to the pop-up queue, then announces the count. Answers {"ok": true, "shown": n}.
Json flush_suppressed(Shell& shell);

// Removes the plans with the given ids from fired, popup_queue and held_back (after an import
// changed them, so they fire again with their new data).
void forget_reminders(ReminderState& state, const std::vector<std::string>& ids);

// After a successful restore: clears the pop-up in flight, the queues and fired, one member at
// a time, and announces the held-back count (0). early_hints, shown_at and the page flags stay.
void reset_reminders_after_restore(Shell& shell);

}  // namespace vaskel
