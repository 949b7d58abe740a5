// The scheduler: the clock of the reminder subsystem. The thread "scheduler" makes one pass
// and then pauses one second, for the life of the process. A pass fires due reminders, raises
// early hints, announces changes of the save error (event::kSaveFailed), releases one
// held-back reminder every 15th pass, refreshes the reminder bar every 5th, checks the daily
// backup every 1,800th, repeats an unanswered reminder (event::kReRemind) and gives up a
// pop-up whose page never became ready.
//
// Every deadline is a comparison of absolute wall-clock milliseconds (vaskel::clock()) made on
// a pass, so nothing depends on a timer that stops while the machine sleeps. Tests drive
// passes directly with run_scheduler_pass and an installed FakeClock.
// Locks: the store, then early_hints (the early-hint steps); showing, then page_loaded,
// shown_at, current and fired one at a time (the watchdog); every other lock alone. No lock is
// held while a reminder is enqueued, an event is sent or a window is asked anything; the store
// lock is held while the daily backup's settings merge writes settings.json.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "base/json.h"
#include "base/result.h"
#include "shell/shell.h"
#include "store/store.h"

namespace vaskel {

inline constexpr std::int64_t kSchedulerPauseMs = 1000;
inline constexpr std::uint64_t kBarRefreshEveryPasses = 5;
inline constexpr std::uint64_t kHeldBackReleaseEveryPasses = 15;
inline constexpr std::uint64_t kDailyBackupEveryPasses = 1800;
// A delivered reminder is repeated at most this many times.
inline constexpr std::uint32_t kMaxReReminds = 2;
// A pop-up showing longer than this without a ready page is given up.
inline constexpr std::int64_t kPopupWatchdogMs = 5000;

// One whole pass: advances pass_count atomically and runs the pass with the new value.
// AppState must be registered. Diagnostics (the daily backup's lines) go to standard error.
void run_scheduler_pass(Shell& shell);
// The pass numbered `pass_number` (counted from 1) without touching pass_count; the cadences
// follow the number given. `diagnostics` receives the daily backup's "[backup]" lines.
void run_scheduler_pass(Shell& shell, std::uint64_t pass_number, std::ostream& diagnostics);

// The steps of a pass, each usable alone; none holds a lock when called.
// Early hints at the clock's now: purges old keys, raises the due hints (at most five).
void raise_early_hints(Shell& shell);
// Sends event::kSaveFailed when the store's last save error differs from the one last announced
// (a page that subscribes later is told an error still announced, core/standing_events.h).
void announce_save_error(Shell& shell);
// Releases one held-back reminder when nothing shows or waits, then announces the count.
void release_held_back_reminder(Shell& shell);
// Repeats the delivered reminder once its deadline has passed, at most twice.
void re_remind_step(Shell& shell);
// Gives up a pop-up that has been opening for more than five seconds without a ready page.
void popup_watchdog_step(Shell& shell);

// ---- The thread ----------------------------------------------------------------------------
// The pause after each pass. The real one sleeps on a steady clock; a test's releases passes
// when it says. wait returns early once interrupt was called (and every later wait at once).
class SchedulerPause {
 public:
  virtual ~SchedulerPause() = default;
  virtual void wait(std::int64_t milliseconds) = 0;
  virtual void interrupt() = 0;
};
std::shared_ptr<SchedulerPause> real_scheduler_pause();

// A running scheduler thread, named "scheduler". It keeps only a weak handle of the shell and
// ends by itself once the shell is gone. Destroying it stops the thread after its current pass
// and joins it, so the thread handle is never dropped while joinable.
class SchedulerThread {
 public:
  // Starts the thread; its first pass runs at once. Error: the system's text when no thread
  // can be made.
  static Result<std::unique_ptr<SchedulerThread>> start(Shell& shell, std::shared_ptr<SchedulerPause> pause);
  ~SchedulerThread();
  SchedulerThread(const SchedulerThread&) = delete;
  SchedulerThread& operator=(const SchedulerThread&) = delete;

  // Ends the thread after its current pass and joins it. Not from the thread itself.
  void stop();

 private:
  explicit SchedulerThread(std::shared_ptr<SchedulerPause> pause) : pause_(std::move(pause)) {}
  // Shared with the thread, which may outlive neither.
  std::shared_ptr<SchedulerPause> pause_;
  std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;  // started by start, joined by stop
};

// Body of the scheduler thread: a pass, then the pause, until `stopping` is set or the shell
// is gone. The shell is held only for the length of a pass.
void reminder_loop(std::weak_ptr<Shell> shell, SchedulerPause& pause, const std::atomic<bool>& stopping);

// The process's scheduler, started by the setup step; a call while it runs does nothing. A
// start that fails prints "[scheduler] …" on standard error; reminders then come only from the
// after-change step. stop_scheduler ends and joins it; the program calls it once run() has
// returned, before it drops the shell, so that no pass outlives the shell or the statics.
void start_scheduler(Shell& shell);
void stop_scheduler();

}  // namespace vaskel
