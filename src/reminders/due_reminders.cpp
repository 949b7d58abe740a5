/*
 * Carries due reminders from the store to the pop-up queue or to held_back, and clears them out
 * again after an import or a restore. A pass copies the plans that fall due under the store and
 * fired locks, then works on the copies with both released. Held-back copies leave through
 * take_due_suppressed, which checks them against the store again, and go on through
 * enqueue_reminder like fresh ones. A pass that held something back, a flush and a restore each
 * call emit_suppressed_count to announce the new length.
 */
#include "reminders/due_reminders.h"

#include <mutex>
#include <set>
#include <utility>

#include "base/mutex.h"
#include "core/events.h"
#include "core/standing_events.h"
#include "reminders/popup_window.h"
#include "store/plan_record.h"

namespace vaskel {
namespace {

struct DueCopy {
  PlanCopy copy;
  // 0 stands for a remindAt without a readable time; reschedule_reminders then raises no alert but
  // still counts the copy as fresh.
  std::int64_t remind_at_ms;
};

// Collects the plans that are due now and not yet fired for their current remindAt, and
// records them in `fired`. Store, then fired, as the lock order says.
std::vector<DueCopy> fire_due_plans(AppState& state, std::int64_t now) {
  std::vector<DueCopy> due;
  MutexLock store_lock(state.store->mutex);
  MutexLock fired_lock(state.reminders.fired.mutex);
  Store& store = state.store->store;
  const std::vector<std::size_t> positions = fire_due_positions(
      store, now, state.reminders.fired.locked_value(), state.reminders.fired_generation.load());
  for (const std::size_t position : positions) {
    const Json& plan = store.plans[position];
    // Positions index store.plans and hold only under the store lock, so each plan is copied in
    // full before the function returns.
    due.push_back({plan, remind_at_ms(plan).value_or(0)});
  }
  return due;
}

// The due rule of a held-back copy's release: a plan whose id is a text equal to the copy's
// id (empty when it has none) that is due at `now`.
bool has_due_plan_with_id(Store& store, const std::string& id, std::int64_t now) {
  return current_reminder_index(store).any_due_with_id(id, now);
}

void remove_ids(std::deque<PlanCopy>& queue, const std::set<std::string, std::less<>>& ids) {
  std::deque<PlanCopy> kept;
  for (auto it = next_plan_outside_ids(queue.begin(), queue.end(), ids); it != queue.end();
       it = next_plan_outside_ids(it + 1, queue.end(), ids)) {
    // The next search starts at it + 1, so a moved-from copy is never read again; the survivors
    // keep their order.
    kept.push_back(std::move(*it));
  }
  queue = std::move(kept);
}

}  // namespace

void reschedule_reminders(Shell& shell) {
  AppState& state = app_state(shell);
  const std::int64_t now = now_ms();
  std::vector<DueCopy> due = fire_due_plans(state, now);
  if (due.empty()) return;

  // Alerts ignore the pop-up limit, so a plan one minute late is announced even if it is then held
  // back. This loop must come first, because the next one moves the copies out.
  for (const DueCopy& item : due) {
    if (item.remind_at_ms > 0 && now - item.remind_at_ms < kAlertWindowMs) emit_plan_alerts(shell, item.copy);
  }

  int popups = 0;
  bool held = false;
  for (DueCopy& item : due) {
    const bool fresh = item.remind_at_ms <= 0 || now - item.remind_at_ms <= kStaleReminderMs;
    // Only fresh copies use up a slot. With seven plans a minute late, five are queued and two
    // held back; a plan three hours late is held back without costing a slot. Exactly two hours
    // late is still fresh.
    if (popups < kMaxPopupsPerPass && fresh) {
      ++popups;
      enqueue_reminder(shell, std::move(item.copy));
    } else {
      state.reminders.held_back.with([&](std::deque<PlanCopy>& queue) { queue.push_back(std::move(item.copy)); });
      held = true;
    }
  }
  if (held) emit_suppressed_count(shell);
}

void enqueue_reminder(Shell& shell, PlanCopy copy) {
  app_state(shell).reminders.popup_queue.with(
      [&](std::deque<PlanCopy>& queue) { queue.push_back(std::move(copy)); });
  show_next_reminder(shell);
}

std::optional<PlanCopy> take_due_suppressed(AppState& state) {
  const std::int64_t now = now_ms();
  for (;;) {
    // One copy is popped per turn and held_back released before the store lock is taken, since
    // held_back is a leaf in the lock order.
    std::optional<PlanCopy> copy = state.reminders.held_back.with([](std::deque<PlanCopy>& queue) {
      std::optional<PlanCopy> front;
      if (!queue.empty()) {
        front = std::move(queue.front());
        queue.pop_front();
      }
      return front;
    });
    if (!copy) return std::nullopt;
    const std::string id = plan_id_of(*copy);
    bool live;
    {
      MutexLock store_lock(state.store->mutex);
      live = has_due_plan_with_id(state.store->store, id, now);
    }
    if (live) return copy;
  }
}

void emit_suppressed_count(Shell& shell) {
  ReminderState& reminders = app_state(shell).reminders;
  std::size_t length = reminders.held_back.with([](const std::deque<PlanCopy>& queue) { return queue.size(); });
  // Comparing and recording under one lock lets just one of two callers with the same length go on
  // to send.
  const bool changed = reminders.held_back_sent.with([&](std::size_t& sent) {
    if (sent == length) return false;
    sent = length;
    return true;
  });
  if (!changed) return;
  // The event is sent without the lock, so a racing caller may record a newer length and have
  // its event overtaken by ours; whoever finds the record moved on after sending sends again.
  for (;;) {
    send_event(shell, event::kReminderSuppressed, reminder_suppressed_payload(length));
    // Example: we record 2, another caller records and sends 3, then our 2 goes out last. Reading
    // 3 here makes us send 3 as well.
    const std::size_t latest = reminders.held_back_sent.get();
    if (latest == length) return;
    length = latest;
  }
}

Json flush_suppressed(Shell& shell) {
  AppState& state = app_state(shell);
  int shown = 0;
  while (shown < kMaxFlushedReminders) {
    std::optional<PlanCopy> copy = take_due_suppressed(state);
    if (!copy) break;
    enqueue_reminder(shell, std::move(*copy));
    ++shown;
  }
  // Needed even when nothing was shown, because dropping stale copies also shortens held_back.
  emit_suppressed_count(shell);
  return Json{{"ok", true}, {"shown", shown}};
}

void forget_reminders(ReminderState& state, const std::vector<std::string>& ids) {
  const std::set<std::string, std::less<>> id_set(ids.begin(), ids.end());
  state.fired.with([&](auto& fired) {
    for (const std::string& id : id_set) fired.erase(id);
    // Without this the index would offer only newly due plans, and a forgotten plan whose time had
    // already passed would not fire again.
    state.fired_generation.fetch_add(1);
  });
  state.popup_queue.with([&](std::deque<PlanCopy>& queue) { remove_ids(queue, id_set); });
  state.held_back.with([&](std::deque<PlanCopy>& queue) { remove_ids(queue, id_set); });
}

void reset_reminders_after_restore(Shell& shell) {
  ReminderState& reminders = app_state(shell).reminders;
  reminders.current.set(std::nullopt);
  reminders.remind_deadline.set(std::nullopt);
  reminders.remind_count.set(0);
  reminders.showing.set(false);
  reminders.popup_queue.with([](std::deque<PlanCopy>& queue) { queue.clear(); });
  reminders.held_back.with([](std::deque<PlanCopy>& queue) { queue.clear(); });
  emit_suppressed_count(shell);
  // Clearing and advancing under one lock keeps a pass from seeing an empty map with the old
  // generation, which would leave long-due plans unvisited.
  reminders.fired.with([&](auto& fired) {
    fired.clear();
    reminders.fired_generation.fetch_add(1);
  });
}

}  // namespace vaskel
