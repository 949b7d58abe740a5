#include "core/standing_events.h"

#include "core/app_state.h"
#include "core/events.h"

namespace vaskel {

Json reminder_suppressed_payload(std::size_t count) { return Json{{"count", count}}; }

Json save_failed_payload(const std::optional<std::string>& error) {
  return Json{{"error", error ? Json(*error) : Json(nullptr)}};
}

void send_standing_state(Shell& shell, const std::string& label, const std::string& event) {
  std::shared_ptr<AppState> state = find_app_state(shell);
  if (!state) return;
  // The announced values, not the live ones: the emitters record before they send, so the
  // page hears this state before any change announced after it.
  if (event == event::kReminderSuppressed.name) {
    const std::size_t count = state->reminders.held_back_sent.get();
    send_event_to_window(shell, event::kReminderSuppressed, label, reminder_suppressed_payload(count));
  } else if (event == event::kSaveFailed.name) {
    const std::optional<std::string> error = state->reminders.save_error_sent.get();
    if (error) send_event_to_window(shell, event::kSaveFailed, label, save_failed_payload(error));
  }
}

}  // namespace vaskel
