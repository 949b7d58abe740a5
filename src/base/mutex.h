// The mutex of the back end and its scoped lock: std::mutex and std::unique_lock with the lock
// annotations of base/thread_annotations.h, so that clang checks every member that says which
// mutex guards it. Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "base/thread_annotations.h"

namespace vaskel {

class VASKEL_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() VASKEL_ACQUIRE() { mutex_.lock(); }
  void unlock() VASKEL_RELEASE() { mutex_.unlock(); }
  bool try_lock() VASKEL_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds a Mutex for its scope. It may let go early (unlock) and take it again (lock), and it
// waits on condition variables, which release the lock while they wait and hold it again
// when they return. A predicate that reads guarded members says so: [&]() VASKEL_REQUIRES(m).
class VASKEL_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) VASKEL_ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() VASKEL_RELEASE() = default;
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void lock() VASKEL_ACQUIRE() { lock_.lock(); }
  void unlock() VASKEL_RELEASE() { lock_.unlock(); }

  void wait(std::condition_variable& condition) { condition.wait(lock_); }
  template <typename Predicate>
  void wait(std::condition_variable& condition, Predicate ready) {
    condition.wait(lock_, std::move(ready));
  }
  template <typename Duration, typename Predicate>
  bool wait_for(std::condition_variable& condition, Duration timeout, Predicate ready) {
    return condition.wait_for(lock_, timeout, std::move(ready));
  }
  template <typename Duration>
  std::cv_status wait_for(std::condition_variable& condition, Duration timeout) {
    return condition.wait_for(lock_, timeout);
  }
  template <typename TimePoint>
  std::cv_status wait_until(std::condition_variable& condition, TimePoint deadline) {
    return condition.wait_until(lock_, deadline);
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace vaskel
