// THE table of the events the back end sends to the pages: each event's name and the window
// it goes to (every loaded page, or the one window with a given label). Every emitter sends
// through send_event with one of these entries, so names and targets are spelled only here;
// the one exception, the reminder bar's data sent under the store lock, still takes the name
// and target of its entry.
// Events with nothing to carry arrive with the payload null; a failure to deliver is ignored.
// Thread: send_event may be called from any thread; the shell posts it to the main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "base/json.h"
#include "core/window_labels.h"
#include "shell/shell.h"

namespace vaskel {

struct EventInfo {
  std::string_view name;    // kebab-case, as the pages subscribe to it
  std::string_view target;  // window label; empty for every window
  constexpr bool to_all_windows() const { return target.empty(); }
};

namespace event {
inline constexpr EventInfo kDataChanged{"data-changed", ""};
inline constexpr EventInfo kThemeChanged{"theme-changed", ""};      // {theme}
inline constexpr EventInfo kDrawerDate{"drawer-date", ""};          // {date: "YYYY-MM-DD"}
inline constexpr EventInfo kDrawerError{"drawer-error", kMainLabel};    // a JSON string
inline constexpr EventInfo kDrawerShown{"drawer-shown", kDayDrawerLabel};
inline constexpr EventInfo kDrawerHide{"drawer-hide", kDayDrawerLabel};
inline constexpr EventInfo kMainShown{"main-shown", ""};
inline constexpr EventInfo kShowReminder{"show-reminder", kReminderLabel};  // the queued copy
inline constexpr EventInfo kReRemind{"re-remind", kReminderLabel};
inline constexpr EventInfo kReminderReset{"reminder-reset", kReminderLabel};
inline constexpr EventInfo kReminderSuppressed{"reminder-suppressed", ""};  // {count}
inline constexpr EventInfo kMiniBarData{"minibar-data", kMiniBarLabel};  // null or a strip item
inline constexpr EventInfo kMiniBarAlert{"minibar-alert", kMiniBarLabel};
inline constexpr EventInfo kMainAlert{"main-alert", ""};      // {id, title, until}
inline constexpr EventInfo kSaveFailed{"save-failed", ""};    // {error: text or null}
inline constexpr EventInfo kBackupResult{"backup-result", ""};  // the backup result
inline constexpr EventInfo kAutostartFailed{"autostart-failed", kMainLabel};
}  // namespace event

inline constexpr std::size_t kEventCount = 17;

// All events, in table order.
std::span<const EventInfo> event_table();
// The entry with exactly that name; null when there is none.
const EventInfo* find_event(std::string_view name);

// Sends the event to its target. Never waits for the main thread. Callers hold no store lock
// and no reminder lock.
void send_event(Shell& shell, const EventInfo& event, Json payload = nullptr);
// The same to the one window `label`, whatever the event's target (a state one page asked for).
void send_event_to_window(Shell& shell, const EventInfo& event, std::string_view label, Json payload);

// Test seam: while one is installed, the probe runs on the sending thread just before each
// event that send_event hands to the shell (so a test can check which locks are held then).
// Installations do not nest.
using EventProbe = std::function<void(const EventInfo& event)>;
class ScopedEventProbe {
 public:
  explicit ScopedEventProbe(EventProbe probe);
  ~ScopedEventProbe();
  ScopedEventProbe(const ScopedEventProbe&) = delete;
  ScopedEventProbe& operator=(const ScopedEventProbe&) = delete;
};

}  // namespace vaskel
