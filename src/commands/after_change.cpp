#include "commands/after_change.h"

#include <mutex>
#include <vector>

#include "core/app_state.h"
#include "core/events.h"
#include "reminders/due_reminders.h"
#include "reminders/mini_bar.h"
#include "reminders/strip_item.h"

namespace vaskel {

namespace {

void refresh_mini_bar(Shell& shell) {
  // Asked before the store is locked, so no window is asked anything under the lock; the
  // bar's own checks in push_mini_bar_data cover a bar that changes in between.
  if (!shell.has_window(kMiniBarLabel)) return;
  if (shell.is_visible(kMiniBarLabel) == std::optional<bool>(false)) return;
  // Only the plan the bar will show is copied, so the lock is held for one scan and the
  // event goes out after it is released.
  std::vector<Json> shown;
  {
    GuardedStore& store = *app_state(shell).store;
    std::lock_guard lock(store.mutex);
    if (const Json* plan = next_bar_plan(store.store.plans)) shown.push_back(*plan);
  }
  push_mini_bar_data(shell, shown);
}

}  // namespace

void notify_data_changed(Shell& shell) {
  reschedule_reminders(shell);
  refresh_mini_bar(shell);
  send_event(shell, event::kDataChanged);
}

}  // namespace vaskel
