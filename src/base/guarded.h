// Guarded<T>: a value behind a mutex of its own, for state shared between threads where each
// member has its own lock. Any thread.
#pragma once

#include <utility>

#include "base/mutex.h"
#include "base/thread_annotations.h"

namespace vaskel {

// A value behind its own mutex. Take `mutex` directly to hold two members in the documented
// order; the helpers lock for one short access.
template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T initial) : value_(std::move(initial)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Runs `access(value)` under the lock and returns what it returns.
  template <typename F>
  decltype(auto) with(F&& access) {
    MutexLock lock(mutex);
    return access(value_);
  }
  template <typename F>
  decltype(auto) with(F&& access) const {
    MutexLock lock(mutex);
    return access(value_);
  }
  T get() const {
    MutexLock lock(mutex);
    return value_;
  }
  void set(T value) {
    MutexLock lock(mutex);
    value_ = std::move(value);
  }
  // Replaces the value and returns the old one, in one locked step.
  T exchange(T value) {
    MutexLock lock(mutex);
    return std::exchange(value_, std::move(value));
  }
  // The value itself, for a caller that holds `mutex`.
  T& locked_value() VASKEL_REQUIRES(mutex) { return value_; }
  const T& locked_value() const VASKEL_REQUIRES(mutex) { return value_; }

  mutable Mutex mutex;

 private:
  T value_ VASKEL_GUARDED_BY(mutex){};
};

}  // namespace vaskel
