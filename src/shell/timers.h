// The delay seam: "run this after N ms". Every delayed step of the program goes through a
// Timers so that tests fire them by advancing a fake instead of sleeping.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/mutex.h"

namespace vaskel {

class FakeClock;

class Timers {
 public:
  virtual ~Timers() = default;
  // Runs `task` once, at least `delay_ms` from now (0 or less: as soon as possible), on a
  // thread of the timers, never on the caller's stack. Any thread; never blocks.
  virtual void run_after(std::int64_t delay_ms, std::function<void()> task) = 0;
};

// Real time: one worker thread that sleeps until the next task is due. Tasks run one at a
// time, in due order. Destroying it drops the tasks not yet run and joins the worker, so it
// must not be destroyed by one of its own tasks.
class ThreadTimers final : public Timers {
 public:
  ThreadTimers();
  ~ThreadTimers() override;
  ThreadTimers(const ThreadTimers&) = delete;
  ThreadTimers& operator=(const ThreadTimers&) = delete;
  void run_after(std::int64_t delay_ms, std::function<void()> task) override;

 private:
  struct Entry {
    std::int64_t due_ms;
    std::uint64_t sequence;
    std::function<void()> task;
  };
  void work();

  Mutex mutex_;
  std::condition_variable wake_;
  std::vector<Entry> entries_ VASKEL_GUARDED_BY(mutex_);
  std::uint64_t next_sequence_ VASKEL_GUARDED_BY(mutex_) = 0;
  bool stopping_ VASKEL_GUARDED_BY(mutex_) = false;
  std::thread worker_;
};

// Test time: tasks fire only inside advance_ms, on the thread that calls it, in due order
// (equal due times in the order they were scheduled). When given a FakeClock, the clock is
// moved to each task's due time before the task runs, and to the end of the step after.
class FakeTimers final : public Timers {
 public:
  explicit FakeTimers(FakeClock* clock = nullptr) : clock_(clock) {}
  void run_after(std::int64_t delay_ms, std::function<void()> task) override;

  // Moves fake time forward by `ms` and runs every task due by then, including tasks that
  // the fired tasks schedule within the step. Tasks run with no lock of the timers held.
  void advance_ms(std::int64_t ms);
  // Tasks not fired yet.
  std::size_t pending() const;
  // Delay from now to the next task; -1 when none is pending.
  std::int64_t next_delay_ms() const;
  std::int64_t now_ms() const;
  // Drops every pending task unrun (a test's teardown, so that no task keeps a shell alive).
  void drop_pending();

 private:
  struct Entry {
    std::int64_t due_ms;
    std::uint64_t sequence;
    std::function<void()> task;
  };
  FakeClock* clock_;
  mutable Mutex mutex_;
  std::vector<Entry> entries_ VASKEL_GUARDED_BY(mutex_);
  std::int64_t now_ms_ VASKEL_GUARDED_BY(mutex_) = 0;
  std::uint64_t next_sequence_ VASKEL_GUARDED_BY(mutex_) = 0;
};

}  // namespace vaskel
