// Two events carry a state that the back end announces only when it changes: the number of
// held-back reminders (event::kReminderSuppressed) and the last save error
// (event::kSaveFailed). The scheduler's first pass can announce before any page listens, so a
// page that subscribes to either is told the state as last announced, at once and to its own
// window only; changes reach it as before. A save error that is gone is not told: a page
// hears {"error": null} only for an error it was told of.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/json.h"
#include "shell/shell.h"

namespace vaskel {

// The payloads of the two events, for their emitters and for the answer to a subscription.
Json reminder_suppressed_payload(std::size_t count);
Json save_failed_payload(const std::optional<std::string>& error);

// The program's page-listen callback (ShellConfig::on_page_listen): when the page of window
// `label` subscribes to one of the two events, sends it that event's announced state. Other
// events: nothing. Main thread; takes each reminder lock alone, sends with none held.
void send_standing_state(Shell& shell, const std::string& label, const std::string& event);

}  // namespace vaskel
