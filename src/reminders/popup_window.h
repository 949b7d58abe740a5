// The reminder pop-up: window `reminder` in the bottom-right corner, the hand-over of a queued
// reminder to its page only once the page has loaded and subscribed (either signal may come
// first; delivery happens once), the clean-up when it closes or is destroyed, and the alerts
// that announce a newly due plan. One pop-up at a time; the rest wait in popup_queue.
//
// The lock order is the one written in core/reminder_state.h. Re-remind deadlines and
// shown_at are wall-clock Unix ms (reminder_now_ms), compared on the scheduler's passes, so a
// machine that slept is caught up on the first pass after waking.
// Thread: show_next_reminder, deliver_reminder and on_reminder_closed run on any thread; the
// page-load hook and the window-event handlers on the UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "core/events.h"
#include "core/window_labels.h"
#include "shell/shell.h"

namespace vaskel {

inline constexpr std::string_view kReminderPage = "reminder.html";
inline constexpr std::string_view kReminderTitle = "计划提醒 - Vaskel";
inline constexpr double kReminderWidth = 460;   // logical pixels
inline constexpr double kReminderHeight = 300;  // logical pixels
inline constexpr double kReminderMargin = 24;   // logical pixels from the screen's corner
// After a pop-up closes (or its window vanished), the next queued reminder opens this late.
inline constexpr std::int64_t kNextReminderDelayMs = 300;

// The name the pop-up's page hears its reminder by, for code that picks it out of a log.
inline constexpr std::string_view kShowReminderEvent = event::kShowReminder.name;

// The clock of remind_deadline and shown_at: wall-clock Unix ms from vaskel::clock().
std::int64_t reminder_now_ms();

// When no pop-up is showing: drops queued copies whose plan is no longer due for them (an
// early hint after its plan's time, a plan acknowledged, done or moved), marks the first live
// one showing and delivers it, or has the window made (hidden) when none exists.
void show_next_reminder(Shell& shell);

// Builds window `reminder` hidden at its corner place. Runs on the UI thread (posted there by
// show_next_reminder). On failure the reminder in flight is dropped and forgotten in `fired`,
// so the next pass fires it again.
void create_reminder_window(Shell& shell);

// The page-load hook of window `reminder`: on a finished load, marks the page loaded and
// delivers.
void reminder_on_page_load(Shell& shell, const std::string& label, PageLoad event);

// Hands `current` to the page (event::kShowReminder), shows and focuses the window, and arms the
// re-remind deadline (never for early hints). Does nothing until both the page load and
// "reminder_ready" have arrived, and nothing for a second call after the same reminder.
void deliver_reminder(Shell& shell);

// The body of "reminder_ready", called by the page of `calling_window` once it has
// subscribed to its events. Only the pop-up's own page counts. Answers null.
Json reminder_ready(Shell& shell, std::string_view calling_window);

// Resets the pop-up state after the pop-up closed and opens the next queued reminder 300 ms
// later (through the shell's timers).
void on_reminder_closed(Shell& shell);

// Runs show_next_reminder 300 ms from now on the shell's timers.
void delayed_show_next_reminder(Shell& shell);

// The window-event handling of window `reminder`. A close request (unless quitting) is
// refused: the window is hidden, event::kReminderReset sent, and on_reminder_closed runs.
void on_reminder_close_requested(Shell& shell, WindowEvent& event);
// The window was destroyed: its page flags and deadline are reset; unless quitting, a
// reminder not yet delivered goes back to the front of the queue, and in either case the next
// queued reminder opens 300 ms later in a new window.
void on_reminder_window_destroyed(Shell& shell);
// "win_close_self" from window `reminder`: hides it and runs on_reminder_closed.
void on_reminder_closed_itself(Shell& shell);

// event::kMiniBarAlert (to window `minibar`) and then event::kMainAlert (to all windows), for
// a plan that has just fallen due.
void emit_plan_alerts(Shell& shell, const Json& plan);

}  // namespace vaskel
