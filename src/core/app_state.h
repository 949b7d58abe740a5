// AppState: the one shared state object of the back end, registered with the shell at setup
// (shell.manage) and looked up from any application handle. Lives until the process ends.
// Also the process-wide application handle slot. The saver's request and join slots are the
// process Saver of store/saver.h (start_plan_flush, request_save, stop_plan_flush).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/guarded.h"
#include "base/mutex.h"
#include "core/drawer_records.h"
#include "core/reminder_state.h"
#include "shell/shell.h"
#include "store/store.h"

namespace vaskel {

struct AppState {
  explicit AppState(StorePtr store_in, bool auto_hide_top_on_in = false)
      : store(std::move(store_in)), auto_hide_top_on(auto_hide_top_on_in) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // All plans, tombstones and settings, behind store->mutex; the saver shares it.
  const StorePtr store;
  // Behind their own mutexes (core/reminder_state.h).
  ReminderState reminders;
  // Set once, just before the program ends itself; then exits pass and closes go ahead.
  std::atomic<bool> quitting{false};
  // While set, moving the main window to the top edge does not hide it.
  std::atomic<bool> auto_hide_guard{false};
  // Counts the arms of auto_hide_guard: only the clear of the latest arm may clear the flag.
  // Held only while the flag and the count change together.
  Guarded<std::uint64_t> auto_hide_guard_generation;
  // True while a delayed show of the main window is under way; atomic exchanges only.
  std::atomic<bool> main_activation_pending{false};
  // Copy of the setting autoHideTop: true only when it holds the JSON value true.
  std::atomic<bool> auto_hide_top_on{false};
  // The plan editor's page has fitted its window once since the window was made: it is
  // loaded and takes a new payload. Cleared when the window goes or is given up.
  std::atomic<bool> editor_fitted{false};
  // The day drawer's geometry and its shown handshake.
  DrawerRecords drawer;
};

// Whether a settings object holds the JSON value true under `key` (a text "true" does not).
bool setting_is_true(const Json& settings, std::string_view key);

// A fresh AppState on `store`, its autoHideTopOn read from the settings under the store lock
// (the caller must not hold it).
std::shared_ptr<AppState> make_app_state(StorePtr store);

// The AppState registered with the shell; null before setup registered it.
std::shared_ptr<AppState> find_app_state(const Shell& shell);
// Same, for callers that run only after setup; a missing AppState is a programming error and
// aborts with a message.
AppState& app_state(const Shell& shell);

// A set-once cell holding an application handle; any thread.
class ApplicationHandleSlot {
 public:
  // Stores `handle` when the slot is empty; a later fill is ignored (false).
  bool fill(ShellPtr handle);
  ShellPtr get() const;  // null while empty
  // Tests only: empties the slot.
  void clear_for_testing();

 private:
  mutable Mutex mutex_;
  ShellPtr handle_ VASKEL_GUARDED_BY(mutex_);
};

// The process's slot, filled first thing by the setup step, read by the single-instance
// listener.
ApplicationHandleSlot& application_handle_slot();

}  // namespace vaskel
