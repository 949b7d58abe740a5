/*
 * Queues delayed tasks and runs them in due order, against real time or against time that a test
 * moves by hand. In both classes run_after stores a due time and a sequence number under the
 * mutex, and the runner takes the earliest entry out before calling it with the mutex released.
 * That release lets a task schedule further tasks on the same object.
 */
#include "shell/timers.h"

#include <algorithm>
#include <chrono>

#include "base/clock.h"
#include "base/mutex.h"

namespace vaskel {

namespace {

std::int64_t steady_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Earliest due first; equal due times in scheduling order.
template <typename Entry>
bool due_before(const Entry& a, const Entry& b) {
  return a.due_ms != b.due_ms ? a.due_ms < b.due_ms : a.sequence < b.sequence;
}

}  // namespace

// worker_ is declared last, so the mutex, queue and flags exist before work() starts on the new
// thread.
ThreadTimers::ThreadTimers() : worker_([this] { work(); }) {}

ThreadTimers::~ThreadTimers() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void ThreadTimers::run_after(std::int64_t delay_ms, std::function<void()> task) {
  {
    MutexLock lock(mutex_);
    entries_.push_back({steady_now_ms() + std::max<std::int64_t>(delay_ms, 0), next_sequence_++,
                        std::move(task)});
  }
  wake_.notify_all();
}

void ThreadTimers::work() {
  MutexLock lock(mutex_);
  while (!stopping_) {
    if (entries_.empty()) {
      lock.wait(wake_);
      continue;
    }
    auto next = std::min_element(entries_.begin(), entries_.end(), due_before<Entry>);
    std::int64_t wait = next->due_ms - steady_now_ms();
    if (wait > 0) {
      // The wait can end early on a notify for a nearer task or for shutdown, so the loop looks
      // again at stopping_ and the earliest entry.
      lock.wait_for(wake_, std::chrono::milliseconds(wait));
      continue;
    }
    std::function<void()> task = std::move(next->task);
    entries_.erase(next);
    lock.unlock();
    if (task) task();
    lock.lock();
  }
}

void FakeTimers::run_after(std::int64_t delay_ms, std::function<void()> task) {
  MutexLock lock(mutex_);
  entries_.push_back({now_ms_ + std::max<std::int64_t>(delay_ms, 0), next_sequence_++,
                      std::move(task)});
}

void FakeTimers::advance_ms(std::int64_t ms) {
  std::int64_t end;
  {
    MutexLock lock(mutex_);
    end = now_ms_ + std::max<std::int64_t>(ms, 0);
  }
  for (;;) {
    std::function<void()> task;
    std::int64_t step = 0;
    {
      MutexLock lock(mutex_);
      auto next = std::min_element(entries_.begin(), entries_.end(), due_before<Entry>);
      if (next == entries_.end() || next->due_ms > end) break;
      // With now 0, tasks due at 10 and 30 and a call of advance_ms(25), step is 10 and the first
      // task runs; the second lies past end, and the closing step adds the remaining 15.
      step = next->due_ms - now_ms_;
      now_ms_ = std::max(now_ms_, next->due_ms);
      task = std::move(next->task);
      entries_.erase(next);
    }
    if (clock_ != nullptr && step > 0) clock_->advance_ms(step);
    if (task) task();
  }
  std::int64_t rest;
  {
    MutexLock lock(mutex_);
    rest = end - now_ms_;
    now_ms_ = end;
  }
  if (clock_ != nullptr && rest > 0) clock_->advance_ms(rest);
}

std::size_t FakeTimers::pending() const {
  MutexLock lock(mutex_);
  return entries_.size();
}

std::int64_t FakeTimers::next_delay_ms() const {
  MutexLock lock(mutex_);
  auto next = std::min_element(entries_.begin(), entries_.end(), due_before<Entry>);
  if (next == entries_.end()) return -1;
  return next->due_ms - now_ms_;
}

void FakeTimers::drop_pending() {
  // Declared outside the lock so the tasks are destroyed after it is released; a captured object's
  // destructor may then call these timers.
  std::vector<Entry> dropped;
  {
    MutexLock lock(mutex_);
    dropped.swap(entries_);
  }
}

std::int64_t FakeTimers::now_ms() const {
  MutexLock lock(mutex_);
  return now_ms_;
}

}  // namespace vaskel
