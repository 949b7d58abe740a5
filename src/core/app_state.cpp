/*
 * Builds the shared AppState from the store, finds it again through the shell, and keeps the
 * process-wide application handle in a mutex-guarded slot.
 */
#include "core/app_state.h"

#include <cstdio>
#include <cstdlib>

#include "base/mutex.h"

namespace vaskel {

bool setting_is_true(const Json& settings, std::string_view key) {
  const Json* value = find_key(settings, key);
  // The kind is tested first because get<bool> throws on a value that is not a boolean. An absent
  // key reads as false.
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

std::shared_ptr<AppState> make_app_state(StorePtr store) {
  bool auto_hide_top = false;
  {
    MutexLock lock(store->mutex);
    auto_hide_top = setting_is_true(settings_snapshot(store->store), "autoHideTop");
  }
  return std::make_shared<AppState>(std::move(store), auto_hide_top);
}

std::shared_ptr<AppState> find_app_state(const Shell& shell) { return shell.state<AppState>(); }

AppState& app_state(const Shell& shell) {
  std::shared_ptr<AppState> state = shell.state<AppState>();
  if (!state) {
    std::fputs("AppState used before the setup step registered it\n", stderr);
    std::abort();
  }
  // The registry keeps it alive for the life of the shell.
  return *state;
}

bool ApplicationHandleSlot::fill(ShellPtr handle) {
  MutexLock lock(mutex_);
  // Test and store share one lock, so of two threads filling at once exactly one gets true.
  if (handle_) return false;
  handle_ = std::move(handle);
  return true;
}

ShellPtr ApplicationHandleSlot::get() const {
  MutexLock lock(mutex_);
  return handle_;
}

void ApplicationHandleSlot::clear_for_testing() {
  MutexLock lock(mutex_);
  handle_.reset();
}

ApplicationHandleSlot& application_handle_slot() {
  // Left alive on purpose, so a thread still running during process exit can read it.
  static ApplicationHandleSlot* slot = new ApplicationHandleSlot();  // never destroyed
  return *slot;
}

}  // namespace vaskel
