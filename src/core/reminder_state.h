// ReminderState: the reminder part of AppState. The queues of reminders waiting for the
// pop-up or held back, the reminders already fired, the pop-up in flight with its flags and
// re-remind deadline, and the scheduler's counters. Nothing here is saved.
//
// Each member has its own mutex (Guarded) unless it is atomic. The whole lock hierarchy,
// outermost first; a thread holding one lock takes only locks further down:
//   1. `showing`
//   2. `popup_queue`
//   3. the store (GuardedStore::mutex)
//   4. `current`
//   5. `fired`
//   6. `early_hints`
// Leaves, never held while another lock is taken: `page_loaded`, `shown_at`,
// `remind_deadline`, `remind_count`, `held_back`, `held_back_sent`, `save_error_sent` and
// the reminder bar's dragging labels. The shell's own mutex lies below all of them. No
// reminder lock is held while an event is sent or a window is asked anything (the store lock
// may be: the scheduler's bar refresh sends under it).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/guarded.h"
#include "base/json.h"

namespace vaskel {

// A full copy of a stored plan, taken when its reminder fired; never written back.
using PlanCopy = Json;

struct ReminderState {
  // Plan id -> "{id}@{remindAt}" of the reminder last fired for it.
  Guarded<std::unordered_map<std::string, std::string>> fired;
  // Advanced, under the lock of `fired`, by everyone who takes records out of it (watchdog,
  // failed pop-up window, import, restore): the store's reminder index then looks at every
  // due plan again instead of only the ones that fell due since its last pass.
  std::atomic<std::uint64_t> fired_generation{0};
  // Early hints already raised -> their fire time (Unix ms).
  Guarded<std::unordered_map<std::string, std::int64_t>> early_hints;
  // Scheduler passes made.
  std::atomic<std::uint64_t> pass_count{0};
  // Reminders waiting for the pop-up, first in first out.
  Guarded<std::deque<PlanCopy>> popup_queue;
  // Due reminders held back (too late, or beyond the pop-ups of one pass).
  Guarded<std::deque<PlanCopy>> held_back;
  // Length of held_back last announced.
  Guarded<std::size_t> held_back_sent;
  // Save error last announced.
  Guarded<std::optional<std::string>> save_error_sent;
  // The pop-up being opened, until it is delivered to its page.
  Guarded<std::optional<PlanCopy>> current;
  // Wall-clock Unix ms (reminder_now_ms) at which the delivered reminder is repeated.
  Guarded<std::optional<std::int64_t>> remind_deadline;
  // Repeats made of the delivered reminder.
  Guarded<std::uint32_t> remind_count;
  // Wall-clock Unix ms (reminder_now_ms) at which the pop-up was marked showing.
  Guarded<std::optional<std::int64_t>> shown_at;
  // A pop-up is on screen or being opened.
  Guarded<bool> showing;
  // The pop-up window's page has finished loading.
  Guarded<bool> page_loaded;
  // The pop-up page has subscribed to its events and called "reminder_ready".
  std::atomic<bool> page_subscribed{false};
};

}  // namespace vaskel
