/*
 * Runs the periodic reminder work on a background thread that alternates one pass with one
 * interruptible pause. A pass queues due reminders and early hints, reports changes of the save
 * error, and then looks after the popup on show: it rings again at its deadline, or is given up if
 * its page never became ready. Slower jobs run only on multiples of the pass number. The steps
 * share the reminder state with other threads, so each takes the locks it needs and sends its
 * events or window requests after its own lock scopes have ended.
 */
#include "reminders/scheduler.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "backup/daily_backup.h"
#include "base/mutex.h"
#include "base/saturating_ms.h"
#include "core/app_state.h"
#include "core/events.h"
#include "core/standing_events.h"
#include "reminders/due_reminders.h"
#include "reminders/early_hints.h"
#include "reminders/mini_bar.h"
#include "reminders/popup_window.h"
#include "reminders/reremind.h"
#include "store/data_folder.h"
#include "store/plan_record.h"
#include "store/settings.h"
#include "store/time_text.h"

namespace vaskel {
namespace {

// Pass 0 is excluded because 0 is a multiple of everything. With every = 4, passes 4, 8 and 12
// match.
bool is_multiple(std::uint64_t pass_number, std::uint64_t every) {
  return pass_number != 0 && pass_number % every == 0;
}

}  // namespace

// ---- Steps of a pass -------------------------------------------------------------------------

void raise_early_hints(Shell& shell) {
  AppState& state = app_state(shell);
  const std::int64_t now = now_ms();
  std::vector<EarlyHint> hints;
  {
    // Lock order: the store first, then the early hints. Taking them the other way round elsewhere
    // could deadlock.
    MutexLock store_lock(state.store->mutex);
    MutexLock hints_lock(state.reminders.early_hints.mutex);
    EarlyHintMap& raised = state.reminders.early_hints.locked_value();
    purge_early_hints(raised, now);
    hints = collect_early_hints(state.store->store, now, raised);
    // Recorded in the same hold that collected them, so no other holder of the lock can see a hint
    // as collected but not yet raised.
    for (const EarlyHint& hint : hints) raised[hint.key] = hint.fire_ms;
  }
  // The hints hold their own copies, so queueing needs neither lock.
  for (EarlyHint& hint : hints) enqueue_reminder(shell, std::move(hint.copy));
}

void announce_save_error(Shell& shell) {
  AppState& state = app_state(shell);
  std::optional<std::string> error;
  {
    MutexLock store_lock(state.store->mutex);
    error = state.store->store.last_save_error;
  }
  // Comparing and storing happen in one hold. Clearing the error counts as a change too: after
  // none was sent, the readings "full", "full", none cause two events, one for the error and one
  // for its end.
  const bool changed = state.reminders.save_error_sent.with([&](std::optional<std::string>& sent) {
    if (sent == error) return false;
    sent = error;
    return true;
  });
  if (!changed) return;
  // Only this thread announces, so the event order follows the order of the records.
  send_event(shell, event::kSaveFailed, save_failed_payload(error));
}

// Releases at most one held-back reminder per call, and only when no popup is showing and none is
// queued. The count is sent out even when nothing was released.
void release_held_back_reminder(Shell& shell) {
  AppState& state = app_state(shell);
  ReminderState& reminders = state.reminders;
  const bool idle = !reminders.showing.get() &&
                    reminders.popup_queue.with([](const std::deque<PlanCopy>& queue) { return queue.empty(); });
  if (idle) {
    if (std::optional<PlanCopy> copy = take_due_suppressed(state)) enqueue_reminder(shell, std::move(*copy));
  }
  emit_suppressed_count(shell);
}

void re_remind_step(Shell& shell) {
  AppState& state = app_state(shell);
  ReminderState& reminders = state.reminders;
  if (!reminders.showing.get()) return;
  const std::optional<std::int64_t> deadline = reminders.remind_deadline.get();
  // No deadline means that no further ring is planned for this popup.
  if (!deadline || reminder_now_ms() < *deadline) return;
  // Read again at each deadline, so a changed setting applies without a new popup; switching it
  // off clears the deadline for good.
  const std::uint64_t interval = re_remind_interval_ms(*state.store);
  if (interval == 0) {
    reminders.remind_deadline.set(std::nullopt);
    return;
  }
  // Test and increment share one hold, so the count cannot pass kMaxReReminds. At the limit the
  // deadline is dropped, and later passes leave at the check above.
  const bool allowed = reminders.remind_count.with([](std::uint32_t& count) {
    if (count >= kMaxReReminds) return false;
    ++count;
    return true;
  });
  if (!allowed) {
    reminders.remind_deadline.set(std::nullopt);
    return;
  }
  shell.show(kReminderLabel);
  shell.focus(kReminderLabel);
  send_event(shell, event::kReRemind, nullptr);
  // Counted from now, not from the old deadline, so a late pass does not cause a burst. With an
  // interval of 60,000, a deadline of 100,000 met at 103,000 moves to 163,000.
  reminders.remind_deadline.set(saturating_add_unsigned_ms(reminder_now_ms(), interval));
}

// Gives up a popup whose page has not both loaded and subscribed in time, so that a dead page does
// not block the reminders behind it. The hold on `showing` lasts from the check to the reset, so
// other users of that lock do not see a half-finished give-up.
void popup_watchdog_step(Shell& shell) {
  AppState& state = app_state(shell);
  ReminderState& reminders = state.reminders;
  std::optional<PlanCopy> given_up;
  {
    MutexLock showing_lock(reminders.showing.mutex);
    if (!reminders.showing.locked_value()) return;
    const bool ready = reminders.page_loaded.get() && reminders.page_subscribed.load();
    if (ready) return;
    const std::optional<std::int64_t> shown_at = reminders.shown_at.get();
    if (!shown_at) return;
    // Exactly five seconds, or a shown_at ahead of a clock that was set back, still waits.
    if (saturating_sub_ms(reminder_now_ms(), *shown_at) <= kPopupWatchdogMs) return;
    // Checked and taken in one hold of `current`, so a delivery racing with this step either
    // wins (nothing to give up) or finds nothing to deliver.
    given_up = reminders.current.with([](std::optional<PlanCopy>& current) {
      return std::exchange(current, std::nullopt);
    });
    if (!given_up) return;
    reminders.showing.locked_value() = false;
    reminders.shown_at.set(std::nullopt);
    // The plan fires again from the next pass while it is due. A given-up early hint keeps
    // its key and is not raised again.
    if (const std::optional<std::string_view> id = text_member(*given_up, "id")) {
      // The generation moves in the same hold as the erase, so whoever reads both under this lock
      // sees them agree.
      reminders.fired.with([&](auto& fired) {
      fired.erase(std::string(*id));
      reminders.fired_generation.fetch_add(1);
    });
    }
  }
  // Reached only after a give-up, with the hold on `showing` released.
  shell.request_close(kReminderLabel);
}

// ---- The pass --------------------------------------------------------------------------------

void run_scheduler_pass(Shell& shell) {
  AppState& state = app_state(shell);
  // fetch_add returns the count before the increment, so a count of 0 makes this pass number 1.
  const std::uint64_t pass_number = state.reminders.pass_count.fetch_add(1) + 1;
  run_scheduler_pass(shell, pass_number, std::cerr);
}

// The order is fixed, and an exception from one step skips the rest of that pass; reminder_loop
// catches it and goes on after the pause.
void run_scheduler_pass(Shell& shell, std::uint64_t pass_number, std::ostream& diagnostics) {
  AppState& state = app_state(shell);
  reschedule_reminders(shell);
  raise_early_hints(shell);
  announce_save_error(shell);
  if (is_multiple(pass_number, kHeldBackReleaseEveryPasses)) release_held_back_reminder(shell);
  if (is_multiple(pass_number, kBarRefreshEveryPasses)) refresh_mini_bar(shell);
  if (is_multiple(pass_number, kDailyBackupEveryPasses)) (void)run_daily_backup(*state.store, diagnostics);
  re_remind_step(shell);
  popup_watchdog_step(shell);
}

// ---- The thread ------------------------------------------------------------------------------

namespace {

// A pause that can be cut short for good: the flag is never reset, so after one interrupt every
// later wait returns at once.
class RealSchedulerPause final : public SchedulerPause {
 public:
  void wait(std::int64_t milliseconds) override {
    MutexLock lock(mutex_);
    // The predicate covers an interrupt that came before the wait, and ignores spurious wake-ups.
    lock.wait_for(wake_, std::chrono::milliseconds(milliseconds), [this]() VASKEL_REQUIRES(mutex_) { return interrupted_; });
  }
  void interrupt() override {
    {
      MutexLock lock(mutex_);
      interrupted_ = true;
    }
    wake_.notify_all();
  }

 private:
  Mutex mutex_;
  std::condition_variable wake_;
  bool interrupted_ VASKEL_GUARDED_BY(mutex_) = false;
};

}  // namespace

std::shared_ptr<SchedulerPause> real_scheduler_pause() { return std::make_shared<RealSchedulerPause>(); }

void reminder_loop(std::weak_ptr<Shell> shell, SchedulerPause& pause, const std::atomic<bool>& stopping) {
  while (!stopping.load()) {
    {
      // The strong handle lives for one pass only, so the pause does not keep the shell alive.
      // Once the shell is gone, the loop ends by itself.
      const ShellPtr alive = shell.lock();
      if (!alive) return;
      // One failed pass must not end the process's reminders; the next pass tries again.
      try {
        run_scheduler_pass(*alive);
      } catch (const std::exception& error) {
        std::fprintf(stderr, "[scheduler] 本轮检查失败：%s\n", error.what());
      }
    }
    // A stop that arrived during the pass ends the loop without another pause.
    if (stopping.load()) return;
    pause.wait(kSchedulerPauseMs);
  }
}

Result<std::unique_ptr<SchedulerThread>> SchedulerThread::start(Shell& shell,
                                                                std::shared_ptr<SchedulerPause> pause) {
  std::unique_ptr<SchedulerThread> scheduler(new SchedulerThread(std::move(pause)));
  std::weak_ptr<Shell> weak = shell.handle();
  // The thread owns what it touches: the weak handle and shared owners of the pause and flag.
  std::shared_ptr<SchedulerPause> thread_pause = scheduler->pause_;
  std::shared_ptr<std::atomic<bool>> stopping = scheduler->stopping_;
  try {
    scheduler->thread_ = std::thread([weak, thread_pause, stopping] { reminder_loop(weak, *thread_pause, *stopping); });
  } catch (const std::system_error& error) {
    // The scheduler is destroyed on this return; its thread never started, so stop finds nothing
    // to join.
    return make_error(error.what());
  }
  // Named from here, so that `ps -L` shows it by the time start returns.
  pthread_setname_np(scheduler->thread_.native_handle(), "scheduler");
  return scheduler;
}

SchedulerThread::~SchedulerThread() { stop(); }

// The flag is set before the interrupt, so the woken loop sees it and starts no further pass. The
// join waits for a pass in progress, so this must not be called from the scheduler thread itself.
// A second call finds no thread to join.
void SchedulerThread::stop() {
  stopping_->store(true);
  pause_->interrupt();
  if (thread_.joinable()) thread_.join();
}

namespace {

Mutex process_scheduler_mutex;
std::unique_ptr<SchedulerThread> process_scheduler VASKEL_GUARDED_BY(process_scheduler_mutex);

}  // namespace

void start_scheduler(Shell& shell) {
  MutexLock lock(process_scheduler_mutex);
  // A repeated start changes nothing. After a failed start the pointer is still empty, so a later
  // call may try again.
  if (process_scheduler) return;
  Result<std::unique_ptr<SchedulerThread>> started = SchedulerThread::start(shell, real_scheduler_pause());
  if (!started) {
    std::fprintf(stderr, "[scheduler] 无法启动提醒线程：%s\n", started.error().c_str());
    return;
  }
  process_scheduler = std::move(*started);
}

void stop_scheduler() {
  std::unique_ptr<SchedulerThread> scheduler;
  {
    MutexLock lock(process_scheduler_mutex);
    // Moved out under the lock and joined outside it, so a long last pass does not block other
    // users of the mutex. The move leaves null behind, which makes a second stop do nothing.
    scheduler = std::move(process_scheduler);
  }
  if (scheduler) scheduler->stop();
}

}  // namespace vaskel
