/*
 * Chains three calls on the caller's thread, telling the pages last, after reminders and bar.
 */
#include "commands/after_change.h"

#include "core/events.h"
#include "reminders/due_reminders.h"
#include "reminders/mini_bar.h"

namespace vaskel {

void notify_data_changed(Shell& shell) {
  reschedule_reminders(shell);
  refresh_mini_bar(shell);
  send_event(shell, event::kDataChanged);
}

}  // namespace vaskel
