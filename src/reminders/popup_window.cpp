#include "reminders/popup_window.h"

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/mutex.h"
#include "base/saturating_ms.h"
#include "core/app_state.h"
#include "core/events.h"
#include "reminders/due_rule.h"
#include "reminders/mini_bar.h"
#include "reminders/reremind.h"
#include "reminders/strip_item.h"
#include "store/plan_record.h"
#include "windows/floating_window.h"
#include "windows/screen.h"

namespace vaskel {
namespace {

constexpr LogicalSize kReminderSize{kReminderWidth, kReminderHeight};

bool is_early_hint(const Json& copy) {
  const Json* early = find_key(copy, "_earlyHint");
  return early != nullptr && early->is_boolean() && early->get<bool>();
}

// Two text ids match when equal; a plan without a text id matches a copy without one.
bool ids_match(const Json& plan, const Json& copy) {
  const std::optional<std::string_view> plan_id = text_member(plan, "id");
  const std::optional<std::string_view> copy_id = text_member(copy, "id");
  if (plan_id.has_value() != copy_id.has_value()) return false;
  return !plan_id || *plan_id == *copy_id;
}

// Whether the store still holds a plan for which the queued copy should pop up: pending,
// unacknowledged, remindAt readable, and for an early hint not yet due, otherwise due.
bool has_live_plan(const Store& store, const Json& copy, bool early, std::int64_t now) {
  for (const Json& plan : store.plans) {
    if (!ids_match(plan, copy)) continue;
    const std::optional<std::string_view> remind_at = pending_remind_at(plan);
    if (!remind_at) continue;
    const std::optional<std::int64_t> at = time_text_ms(*remind_at);
    if (!at) continue;
    if (early ? now < *at : now >= *at) return true;
  }
  return false;
}

// The window could not be made: the reminder in flight is dropped and forgotten in `fired`,
// so that the next pass fires the plan again and retries the window.
void abandon_current_reminder(AppState& state) {
  ReminderState& reminders = state.reminders;
  std::optional<PlanCopy> copy;
  {
    MutexLock showing_lock(reminders.showing.mutex);
    copy = reminders.current.exchange(std::nullopt);
    reminders.showing.locked_value() = false;
    reminders.shown_at.set(std::nullopt);
  }
  if (!copy) return;
  if (const std::optional<std::string_view> id = text_member(*copy, "id")) {
    reminders.fired.with([&](auto& fired) {
      fired.erase(std::string(*id));
      reminders.fired_generation.fetch_add(1);
    });
  }
}

// Ends the pop-up's showing state. A copy still in flight was never seen, so it goes back to
// the front of the queue rather than being lost; this happens under `showing`, so that no
// show_next_reminder can slip a new copy in between.
void stop_showing_and_requeue(ReminderState& reminders) {
  MutexLock showing_lock(reminders.showing.mutex);
  std::optional<PlanCopy> copy = reminders.current.exchange(std::nullopt);
  reminders.showing.locked_value() = false;
  reminders.shown_at.set(std::nullopt);
  if (copy) {
    reminders.popup_queue.with([&](std::deque<PlanCopy>& queue) { queue.push_front(std::move(*copy)); });
  }
}

void post_create_reminder_window(Shell& shell) {
  std::weak_ptr<Shell> weak = shell.handle();
  const bool posted = shell.run_on_main_thread([weak] {
    if (const ShellPtr alive = weak.lock()) create_reminder_window(*alive);
  });
  if (!posted) abandon_current_reminder(app_state(shell));
}

}  // namespace

std::int64_t reminder_now_ms() { return now_ms(); }

void show_next_reminder(Shell& shell) {
  AppState& state = app_state(shell);
  ReminderState& reminders = state.reminders;
  const std::int64_t now = now_ms();
  bool page_loaded = false;
  {
    MutexLock showing_lock(reminders.showing.mutex);
    if (reminders.showing.locked_value()) return;
    MutexLock queue_lock(reminders.popup_queue.mutex);
    std::deque<PlanCopy>& queue = reminders.popup_queue.locked_value();
    for (;;) {
      if (queue.empty()) return;
      PlanCopy copy = std::move(queue.front());
      queue.pop_front();
      const bool early = is_early_hint(copy);
      bool live;
      {
        MutexLock store_lock(state.store->mutex);
        live = has_live_plan(state.store->store, copy, early, now);
      }
      if (!live) continue;  // stale: its plan was answered, moved, or its own time came
      reminders.showing.locked_value() = true;
      reminders.current.set(std::move(copy));
      reminders.shown_at.set(reminder_now_ms());
      page_loaded = reminders.page_loaded.get();
      break;
    }
  }
  if (page_loaded) {
    deliver_reminder(shell);
    return;
  }
  // A window still loading delivers from its page-load hook or "reminder_ready".
  if (!shell.has_window(kReminderLabel)) post_create_reminder_window(shell);
}

void create_reminder_window(Shell& shell) {
  // A window made meanwhile delivers through its own page.
  if (shell.has_window(kReminderLabel)) return;
  const Rect screen = primary_monitor_rect(shell);
  const LogicalPoint corner{screen.x + screen.width - kReminderWidth - kReminderMargin,
                            screen.y + screen.height - kReminderHeight - kReminderMargin};
  if (!shell.create_window(floating_window_options(kReminderLabel, kReminderPage, kReminderTitle, kReminderSize,
                                                   corner, reminder_on_page_load))) {
    abandon_current_reminder(app_state(shell));
    return;
  }
  fix_window_size(shell, kReminderLabel, kReminderSize);
}

void reminder_on_page_load(Shell& shell, const std::string& label, PageLoad event) {
  if (event != PageLoad::kFinished) return;
  shell.set_size(label, kReminderSize);
  app_state(shell).reminders.page_loaded.set(true);
  deliver_reminder(shell);
}

void deliver_reminder(Shell& shell) {
  AppState& state = app_state(shell);
  ReminderState& reminders = state.reminders;
  if (!reminders.page_loaded.get() || !reminders.page_subscribed.load()) return;
  std::optional<PlanCopy> copy = reminders.current.exchange(std::nullopt);
  if (!copy) return;
  const bool early = is_early_hint(*copy);
  reminders.remind_count.set(0);
  // Armed before the page hears of the reminder, so an answer can never be followed by a
  // deadline set after it.
  std::optional<std::int64_t> deadline;
  if (!early) {
    const std::uint64_t interval = re_remind_interval_ms(*state.store);
    if (interval > 0) deadline = saturating_add_unsigned_ms(reminder_now_ms(), interval);
  }
  reminders.remind_deadline.set(deadline);
  shell.show(kReminderLabel);
  shell.focus(kReminderLabel);
  send_event(shell, event::kShowReminder, std::move(*copy));
}

Json reminder_ready(Shell& shell, std::string_view calling_window) {
  // Another page saying it is ready would let the reminder go to a page that cannot hear it.
  if (calling_window != kReminderLabel) return nullptr;
  app_state(shell).reminders.page_subscribed.store(true);
  deliver_reminder(shell);
  return nullptr;
}

void on_reminder_closed(Shell& shell) {
  ReminderState& reminders = app_state(shell).reminders;
  stop_showing_and_requeue(reminders);
  reminders.remind_deadline.set(std::nullopt);
  reminders.remind_count.set(0);
  delayed_show_next_reminder(shell);
}

void delayed_show_next_reminder(Shell& shell) {
  std::weak_ptr<Shell> weak = shell.handle();
  shell.run_after(kNextReminderDelayMs, [weak] {
    if (const ShellPtr alive = weak.lock()) show_next_reminder(*alive);
  });
}

void on_reminder_close_requested(Shell& shell, WindowEvent& event) {
  if (app_state(shell).quitting.load()) return;
  event.prevent_close();
  shell.hide(kReminderLabel);
  send_event(shell, event::kReminderReset);
  on_reminder_closed(shell);
}

void on_reminder_window_destroyed(Shell& shell) {
  AppState& state = app_state(shell);
  ReminderState& reminders = state.reminders;
  reminders.page_loaded.set(false);
  reminders.page_subscribed.store(false);
  reminders.remind_deadline.set(std::nullopt);
  reminders.remind_count.set(0);
  if (state.quitting.load()) {
    reminders.showing.set(false);
    return;
  }
  stop_showing_and_requeue(reminders);
  // Also after a delivered reminder: the rest of the queue must not stall.
  delayed_show_next_reminder(shell);
}

void on_reminder_closed_itself(Shell& shell) {
  shell.hide(kReminderLabel);
  on_reminder_closed(shell);
}

void emit_plan_alerts(Shell& shell, const Json& plan) {
  const std::int64_t now = now_ms();
  send_event(shell, event::kMiniBarAlert, mini_bar_alert_payload(plan, now));
  send_event(shell, event::kMainAlert, main_alert_payload(plan, now));
}

}  // namespace vaskel
