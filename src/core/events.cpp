/*
 * Sends the application's events to the windows and lists them for lookup by name. Both send
 * functions first report the event to a test probe, if one is installed, and then hand the payload
 * to the shell.
 */
#include "core/events.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#include "base/mutex.h"

namespace vaskel {

namespace {

constexpr std::array<EventInfo, kEventCount> kEvents{{
    event::kDataChanged,
    event::kThemeChanged,
    event::kDrawerDate,
    event::kDrawerError,
    event::kDrawerShown,
    event::kDrawerHide,
    event::kMainShown,
    event::kShowReminder,
    event::kReRemind,
    event::kReminderReset,
    event::kReminderSuppressed,
    event::kMiniBarData,
    event::kMiniBarAlert,
    event::kMainAlert,
    event::kSaveFailed,
    event::kBackupResult,
    event::kAutostartFailed,
}};

// The flag spares every send the mutex while no test probe is installed.
std::atomic<bool> probe_installed{false};
Mutex probe_mutex;  // a leaf; never held while the probe runs
std::shared_ptr<const EventProbe> installed_probe VASKEL_GUARDED_BY(probe_mutex);

// The probe is copied under the lock and run after it, so it stays alive even if removed
// meanwhile, and it may touch the lock itself. The pointer is tested again because the probe can
// vanish after the flag was read.
void run_probe(const EventInfo& event) {
  if (!probe_installed.load(std::memory_order_acquire)) return;
  std::shared_ptr<const EventProbe> probe;
  {
    MutexLock lock(probe_mutex);
    probe = installed_probe;
  }
  if (probe && *probe) (*probe)(event);
}

}  // namespace

std::span<const EventInfo> event_table() { return kEvents; }

const EventInfo* find_event(std::string_view name) {
  for (const EventInfo& entry : kEvents) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

void send_event(Shell& shell, const EventInfo& event, Json payload) {
  run_probe(event);
  if (event.to_all_windows()) shell.emit(event.name, std::move(payload));
  else shell.emit_to(event.target, event.name, std::move(payload));
}

// The given label replaces the event's own target.
void send_event_to_window(Shell& shell, const EventInfo& event, std::string_view label, Json payload) {
  run_probe(event);
  shell.emit_to(label, event.name, std::move(payload));
}

ScopedEventProbe::ScopedEventProbe(EventProbe probe) {
  MutexLock lock(probe_mutex);
  installed_probe = std::make_shared<const EventProbe>(std::move(probe));
  // Set after the pointer, so a sender that sees the flag finds the probe.
  probe_installed.store(true, std::memory_order_release);
}

ScopedEventProbe::~ScopedEventProbe() {
  MutexLock lock(probe_mutex);
  installed_probe.reset();
  probe_installed.store(false, std::memory_order_release);
}

}  // namespace vaskel
