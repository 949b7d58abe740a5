/*
 * Runs scheduler passes by hand against a test shell and a clock the tests move, and checks what
 * each pass shows, queues, sends or saves. Most tests give the pass its number, because that
 * number decides which periodic work is due, and then settle the loop so that posted work has
 * finished before they look. State such as the current pop-up, the fired plans and the re-remind
 * deadline lives in the fixture's reminders and carries over from pass to pass. The last tests
 * start the real thread, one with a pause it cannot leave until the test says so.
 */
#include "reminders/scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "backup/backup_sets.h"
#include "core/events.h"
#include "reminders/early_hints.h"
#include "reminders/reminder_fixture.h"
#include "reminders/reremind.h"
#include "store/data_folder.h"
#include "store/settings.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::ReminderFixture;
using testing::ScopedEnv;

constexpr std::int64_t kMinute = 60000;
constexpr std::int64_t kDay = 86400000;
// Guards against a hang turning into a stuck test; never a wait for time to pass.
constexpr auto kDeadlockGuard = std::chrono::seconds(20);

class SchedulerFixture : public ReminderFixture {
 public:
  // Keeps a re-remind override in the caller's environment from changing the intervals these tests
  // count on. A test that wants an override installs its own ScopedEnv on top.
  SchedulerFixture() : no_override_(std::string(kReRemindEnvironmentVariable), std::nullopt) {}

  // The pass numbered `n`, then everything it posted to the loop.
  void pass(std::uint64_t n) {
    run_scheduler_pass(*shell, n, diagnostics);
    settle();
  }
  // Moves the wall clock (not the timers) and makes a pass.
  void pass_after(std::int64_t ms, std::uint64_t n = 1) {
    clock.advance_ms(ms);
    pass(n);
  }

  // The lock ends with the call, so the next pass finds the store free.
  void set_setting(const char* key, Json value) {
    std::lock_guard lock(store->mutex);
    store->store.settings[key] = std::move(value);
  }
  // Returns a copy made under the lock, or a null Json when the key is missing.
  Json setting(const char* key) {
    std::lock_guard lock(store->mutex);
    const Json* value = find_key(store->store.settings, key);
    return value == nullptr ? Json() : *value;
  }

  std::vector<Json> payloads(std::string_view name) const {
    std::vector<Json> result;
    for (const auto& event : sent(name)) result.push_back(event.payload);
    return result;
  }
  // Counts what reached the reminder page, whereas payloads looks at the events as they were sent.
  // Each comparison adds 0 or 1.
  std::size_t reminder_page_count(std::string_view name) const {
    std::size_t count = 0;
    for (const auto& [event, payload] : shell->page_events(kReminderLabel)) count += event == name;
    return count;
  }

  std::vector<std::string> backup_sets() const {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a backup folder that does not exist yet gives an empty list instead of
    // an exception, which is what tests see before the first backup.
    for (const fs::directory_entry& entry : fs::directory_iterator(backups_dir(), error)) {
      if (entry.is_directory()) names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::ostringstream diagnostics;

 private:
  ScopedEnv no_override_;
};

// ---- Early hints -----------------------------------------------------------------------------

TEST(SchedulerEarlyHints, PopUpOnceAtTheFireTimeAndAgainForANewRemindAt) {
  SchedulerFixture fixture;
  // The reminder is 10 minutes and 1 ms away and the hint comes 10 minutes before it, so the hint
  // is due 1 ms from now and the first pass must stay quiet.
  fixture.add_plans({fixture.plan("a", 10 * kMinute + 1)});
  fixture.change_plan("a", [](Json& plan) { plan["remindOffsets"] = Json::array({10 * kMinute}); });

  fixture.pass(1);
  EXPECT_FALSE(fixture.shell->has_window("reminder"));
  EXPECT_TRUE(fixture.reminders().early_hints.get().empty());

  fixture.pass_after(1);  // exactly ten minutes before remindAt
  fixture.make_popup_ready();
  ASSERT_EQ(fixture.shown_ids(), std::vector<std::string>{"a"});
  const Json shown = fixture.shell->page_events(kReminderLabel).back().second;
  EXPECT_EQ(shown.at("_earlyHint"), true);
  EXPECT_EQ(shown.at("_earlyOffsetMs"), 10 * kMinute);
  EXPECT_EQ(shown.at("title"), "计划 a");
  // Early hints are never repeated.
  EXPECT_EQ(fixture.reminders().remind_deadline.get(), std::nullopt);

  fixture.close_popup();
  fixture.advance_ms(300);
  // 150 passes cover two and a half minutes. remindAt is still more than seven minutes off, so the
  // plan's own reminder cannot be mistaken for a repeated hint.
  for (int second = 0; second < 150; ++second) fixture.pass_after(1000);
  EXPECT_EQ(fixture.shown_ids(), std::vector<std::string>{"a"});

  // Snoozed: a new remindAt is a new key, and its hint comes at its own fire time.
  const std::string later = format_ms_iso(fixture.now() + 10 * kMinute);
  // The new remindAt lies exactly one offset ahead, so its hint is due now and the next pass needs
  // no clock change.
  fixture.change_plan("a", [&](Json& plan) { plan["remindAt"] = later; });
  fixture.pass(1);
  EXPECT_EQ(fixture.shown_ids(), (std::vector<std::string>{"a", "a"}));
  // The key joins plan id, remindAt and offset in milliseconds: 10 * 60000 = 600000. A changed
  // remindAt therefore never matches the old key.
  EXPECT_TRUE(fixture.reminders().early_hints.get().contains("a@" + later + "@600000"));
}

TEST(SchedulerEarlyHints, SevenDueTogetherFivePopNowAndTwoOnTheNextPass) {
  SchedulerFixture fixture;
  std::vector<Json> plans;
  for (int index = 0; index < 7; ++index) {
    Json plan = fixture.plan("p" + std::to_string(index), kMinute);
    plan["remindOffsets"] = Json::array({kMinute});
    plans.push_back(plan);
  }
  fixture.add_plans(plans);

  fixture.pass(1);
  // A pass raises at most five hints: p0 takes the pop-up and p1 to p4 queue behind it. The two
  // left over get no key yet, which is what lets the next pass pick them up.
  EXPECT_EQ(fixture.reminders().early_hints.get().size(), 5u);
  EXPECT_EQ(fixture.current_id(), "p0");
  EXPECT_EQ(fixture.queued_ids(), (std::vector<std::string>{"p1", "p2", "p3", "p4"}));

  fixture.pass_after(1000, 2);
  EXPECT_EQ(fixture.reminders().early_hints.get().size(), 7u);
  EXPECT_EQ(fixture.queued_ids(), (std::vector<std::string>{"p1", "p2", "p3", "p4", "p5", "p6"}));
}

// ---- Save-error notice -----------------------------------------------------------------------

TEST(SchedulerSaveError, AnnouncedToAllWindowsOnlyWhenItChanges) {
  SchedulerFixture fixture;
  // Seven passes give four events. The first pass has nothing to report, the third repeats the
  // second's error, and the fifth finds the error already cleared; the fourth announces the
  // clearing with a null error.
  const std::vector<std::optional<std::string>> errors = {
      std::nullopt, "plans.json 保存失败: 磁盘已满", "plans.json 保存失败: 磁盘已满", std::nullopt, std::nullopt,
      "b", "c"};
  for (const std::optional<std::string>& error : errors) {
    {
      std::lock_guard lock(fixture.store->mutex);
      fixture.store->store.last_save_error = error;
    }
    fixture.pass(1);
  }
  const std::vector<Json> expected = {Json{{"error", "plans.json 保存失败: 磁盘已满"}}, Json{{"error", nullptr}},
                                      Json{{"error", "b"}}, Json{{"error", "c"}}};
  EXPECT_EQ(fixture.payloads("save-failed"), expected);
  // An event without a target goes to all windows.
  for (const auto& event : fixture.sent("save-failed")) EXPECT_EQ(event.target, std::nullopt);
}

// ---- Cadences --------------------------------------------------------------------------------

TEST(SchedulerCadence, FirstPassIsOneAndTheBarRefreshesEveryFifthPass) {
  SchedulerFixture fixture;
  ASSERT_TRUE(fixture.open_window("minibar").ok());
  fixture.add_plans({fixture.plan("a", 30 * kMinute)});
  std::vector<std::uint64_t> refreshed_on;
  // Starts at zero, so data sent while the bar was opening would show up as a refresh on pass 1
  // and fail the test.
  std::size_t seen = 0;
  for (std::uint64_t expected_pass = 1; expected_pass <= 30; ++expected_pass) {
    // Called without a number, the pass takes the next one from pass_count, which starts at 1
    // here.
    run_scheduler_pass(*fixture.shell);
    fixture.settle();
    ASSERT_EQ(fixture.reminders().pass_count.load(), expected_pass);
    const std::size_t now_seen = fixture.sent("minibar-data").size();
    // A total that has grown since the last look marks this pass as one that refreshed the bar.
    if (now_seen != seen) refreshed_on.push_back(expected_pass);
    seen = now_seen;
  }
  EXPECT_EQ(refreshed_on, (std::vector<std::uint64_t>{5, 10, 15, 20, 25, 30}));
  EXPECT_EQ(fixture.sent("minibar-data").back().payload.at("id"), "a");
}

TEST(SchedulerCadence, OneHeldBackReminderEveryFifteenthPassWhileNothingShows) {
  SchedulerFixture fixture;
  // Three hours overdue is too late for an ordinary pop-up, so both plans are held back. The one
  // millisecond between them fixes their order.
  fixture.add_plans({fixture.plan("a", -3 * 60 * kMinute), fixture.plan("b", -3 * 60 * kMinute + 1)});
  fixture.pass(1);
  ASSERT_EQ(fixture.held_back_ids(), (std::vector<std::string>{"a", "b"}));
  for (std::uint64_t n = 2; n <= 14; ++n) fixture.pass(n);
  EXPECT_EQ(fixture.held_back_ids().size(), 2u);
  EXPECT_EQ(fixture.current_id(), "<none>");

  // The first multiple of 15 releases one plan, the older, and leaves the other for a later turn.
  fixture.pass(15);
  EXPECT_EQ(fixture.current_id(), "a");
  EXPECT_EQ(fixture.held_back_ids(), std::vector<std::string>{"b"});

  // A pop-up is opening: the next release waits, and the count, unchanged, is not sent again.
  for (std::uint64_t n = 16; n <= 30; ++n) fixture.pass(n);
  EXPECT_EQ(fixture.held_back_ids(), std::vector<std::string>{"b"});

  fixture.make_popup_ready();
  fixture.close_popup();
  fixture.advance_ms(300);
  // With the pop-up closed, passes 31 to 44 release nothing and pass 45 brings up b.
  for (std::uint64_t n = 31; n <= 45; ++n) fixture.pass(n);
  EXPECT_EQ(fixture.shown_ids(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(fixture.held_back_ids().empty());
  EXPECT_EQ(fixture.payloads("reminder-suppressed"),
            (std::vector<Json>{Json{{"count", 2}}, Json{{"count", 1}}, Json{{"count", 0}}}));
}

TEST(SchedulerCadence, TheFirstDailyBackupCheckIsPass1800) {
  SchedulerFixture fixture;
  fixture.add_plans({fixture.plan("a", 30 * kMinute)});
  // Stops one short of the check: 1799 passes must leave no backup behind.
  for (int n = 1; n < 1800; ++n) run_scheduler_pass(*fixture.shell);
  fixture.settle();
  EXPECT_TRUE(fixture.backup_sets().empty());
  run_scheduler_pass(*fixture.shell);
  EXPECT_EQ(fixture.backup_sets().size(), 1u);
  EXPECT_EQ(fixture.setting("lastBackupAt"), format_ms_iso(fixture.now()));

  // Pass 3600 finds the last backup too recent.
  fixture.pass_after(30 * kMinute, 3600);
  EXPECT_EQ(fixture.backup_sets().size(), 1u);
}

// ---- Re-remind -------------------------------------------------------------------------------

TEST(SchedulerReRemind, AtMostTwiceOneIntervalApartWhileThePopUpStays) {
  struct Row {
    const char* name;
    int minutes;
    std::optional<std::string> override_text;
    std::int64_t interval;
  };
  // The second row sets 30 minutes as well, so hitting its 5000 ms shows that the variable wins
  // over the setting, and that spaces and a plus sign around the number are accepted.
  const std::vector<Row> rows = {{"one minute", 1, std::nullopt, kMinute},
                                 {"TARN_REREMIND_MS", 30, " +5000 ", 5000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SchedulerFixture fixture;
    // Declared after the fixture and so destroyed before it, which undoes the two settings of the
    // variable in reverse order.
    ScopedEnv override_ms(std::string(kReRemindEnvironmentVariable), row.override_text);
    fixture.set_setting("reRemindMinutes", row.minutes);
    fixture.add_plans({fixture.plan("a", -kMinute)});
    fixture.pass(1);
    fixture.make_popup_ready();
    ASSERT_EQ(fixture.shown_ids(), std::vector<std::string>{"a"});
    // Delivering the reminder already shows and focuses the window, so later counts are measured
    // from this one.
    const std::size_t shows = fixture.shell->log_lines("show reminder").size();

    // With a one-minute interval the steps fall at 59999, 60000, 119999 and 120000 ms after
    // delivery. The pairs around each deadline prove it is neither early nor late, and that the
    // second interval runs from the first repeat.
    fixture.pass_after(row.interval - 1);
    EXPECT_EQ(fixture.reminder_page_count("re-remind"), 0u);
    fixture.pass_after(1);
    EXPECT_EQ(fixture.reminder_page_count("re-remind"), 1u);
    EXPECT_EQ(fixture.shell->log_lines("show reminder").size(), shows + 1);
    EXPECT_EQ(fixture.shell->log_lines("focus reminder").size(), shows + 1);
    fixture.pass_after(row.interval - 1);
    EXPECT_EQ(fixture.reminder_page_count("re-remind"), 1u);
    fixture.pass_after(1);
    EXPECT_EQ(fixture.reminder_page_count("re-remind"), 2u);
    // The third deadline brings no repeat but clears itself, so the long wait below stays quiet.
    fixture.pass_after(row.interval);
    EXPECT_EQ(fixture.reminders().remind_deadline.get(), std::nullopt);
    fixture.pass_after(10 * row.interval);
    EXPECT_EQ(fixture.reminder_page_count("re-remind"), 2u);
    for (const auto& event : fixture.sent("re-remind")) {
      EXPECT_EQ(event.target, std::optional<std::string>("reminder"));
      EXPECT_EQ(event.payload, nullptr);
    }
  }
}

TEST(SchedulerReRemind, NoneWhenSwitchedOffOrThePopUpClosed) {
  {
    SCOPED_TRACE("reRemindMinutes set to 0 after delivery");
    SchedulerFixture fixture;
    fixture.set_setting("reRemindMinutes", 1);
    fixture.add_plans({fixture.plan("a", -kMinute)});
    fixture.pass(1);
    fixture.make_popup_ready();
    // The reminder was delivered with a deadline under the old setting. The pass must look at the
    // setting again when that deadline comes, and drop it.
    fixture.set_setting("reRemindMinutes", 0);
    fixture.pass_after(kMinute);
    EXPECT_EQ(fixture.reminder_page_count("re-remind"), 0u);
    EXPECT_EQ(fixture.reminders().remind_deadline.get(), std::nullopt);
  }
  {
    SCOPED_TRACE("nothing showing");
    SchedulerFixture fixture;
    fixture.set_setting("reRemindMinutes", 1);
    // Sets an expired deadline by hand, with no pop-up on screen to remind anyone of.
    fixture.reminders().remind_deadline.set(fixture.now() - 1);
    fixture.pass(1);
    EXPECT_TRUE(fixture.sent("re-remind").empty());
  }
}

// ---- Watchdog --------------------------------------------------------------------------------

TEST(SchedulerWatchdog, GivesUpAPopUpWhosePageIsNotReadyAfterFiveSeconds) {
  struct Row {
    const char* name;
    bool loaded;
    bool subscribed;
  };
  // A page is ready only after it has both loaded and subscribed. Each row leaves out at least one
  // signal, and the watchdog must treat them alike.
  const std::vector<Row> rows = {{"neither signal", false, false},
                                 {"loaded only", true, false},
                                 {"subscribed only", false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SchedulerFixture fixture;
    fixture.add_plans({fixture.plan("a", -kMinute)});
    fixture.pass(1);
    ASSERT_TRUE(fixture.shell->has_window("reminder"));
    if (row.loaded) fixture.shell->finish_page_load("reminder");
    if (row.subscribed) fixture.reminders().page_subscribed.store(true);
    fixture.settle();
    ASSERT_EQ(fixture.current_id(), "a");

    fixture.pass_after(5000);  // exactly five seconds still waits
    EXPECT_EQ(fixture.current_id(), "a");
    EXPECT_TRUE(fixture.reminders().showing.get());

    fixture.pass_after(1);
    EXPECT_EQ(fixture.current_id(), "<none>");
    EXPECT_FALSE(fixture.reminders().showing.get());
    EXPECT_EQ(fixture.reminders().shown_at.get(), std::nullopt);
    // Giving up takes the plan out of the fired set; otherwise the reminder would be lost, as the
    // next pass would consider it delivered.
    EXPECT_FALSE(fixture.reminders().fired.get().contains("a"));
    // The close request went through the window-event handler: hidden and reset.
    EXPECT_EQ(fixture.shell->log_lines("hide reminder").size(), 1u);
    EXPECT_EQ(fixture.sent("reminder-reset").size(), 1u);
    // The window is hidden, not destroyed, so it is there for the next attempt.
    EXPECT_TRUE(fixture.shell->has_window("reminder"));

    // The next pass fires the plan again.
    fixture.advance_ms(300);
    fixture.pass_after(1000);
    EXPECT_EQ(fixture.current_id(), "a");
    EXPECT_TRUE(fixture.reminders().fired.get().contains("a"));
  }
}

TEST(SchedulerWatchdog, LeavesReadyPagesAndClocksSetBackAlone) {
  {
    SCOPED_TRACE("ready page");
    SchedulerFixture fixture;
    fixture.add_plans({fixture.plan("a", -kMinute)});
    fixture.pass(1);
    fixture.make_popup_ready();
    fixture.pass_after(60000);
    EXPECT_TRUE(fixture.reminders().showing.get());
    EXPECT_TRUE(fixture.shell->log_lines("hide reminder").empty());
  }
  {
    SCOPED_TRACE("shown_at ahead of the clock");
    SchedulerFixture fixture;
    fixture.add_plans({fixture.plan("a", -kMinute)});
    fixture.pass(1);
    // After the 10000 ms below, shown_at is still 50000 ms ahead. The pop-up's age is then
    // negative and must not count as more than five seconds.
    fixture.reminders().shown_at.set(fixture.now() + 60000);
    fixture.pass_after(10000);
    EXPECT_EQ(fixture.current_id(), "a");
    EXPECT_TRUE(fixture.reminders().showing.get());
  }
}

TEST(SchedulerWatchdog, AGivenUpEarlyHintIsNotRaisedAgain) {
  SchedulerFixture fixture;
  Json plan = fixture.plan("a", 10 * kMinute);
  plan["remindOffsets"] = Json::array({10 * kMinute});
  fixture.add_plans({plan});
  fixture.pass(1);
  ASSERT_EQ(fixture.current_id(), "a");
  fixture.pass_after(5001);
  ASSERT_EQ(fixture.current_id(), "<none>");
  fixture.advance_ms(300);
  // Unlike a fired plan, a given-up hint keeps its key. The two minutes of passes stay well short
  // of remindAt, so the plan's own reminder cannot appear either.
  for (int second = 0; second < 120; ++second) fixture.pass_after(1000);
  EXPECT_EQ(fixture.current_id(), "<none>");
  EXPECT_TRUE(fixture.queued_ids().empty());
}

// ---- Locks around the scheduler's own events --------------------------------------------------

TEST(SchedulerLocks, NoStoreOrReminderLockIsHeldWhileItsEventsAreSent) {
  SchedulerFixture fixture;
  // Prepares one pass that sends both events: the re-remind falls due after a minute and the save
  // error is set just before.
  fixture.set_setting("reRemindMinutes", 1);
  fixture.add_plans({fixture.plan("a", -kMinute)});
  fixture.pass(1);
  fixture.make_popup_ready();

  std::vector<std::string> probed;
  std::vector<std::string> held;
  AppState& state = *fixture.app;
  // Installed after the first delivery, so only the events of the last pass are recorded. It is
  // declared after the vectors it writes to and so goes away before them.
  ScopedEventProbe probe([&](const EventInfo& event) {
    probed.emplace_back(event.name);
    // Another thread tries each lock: a lock the sending thread holds cannot be taken.
    const auto free = [](Mutex& mutex) {
      // A thread must not try a plain mutex it already holds, so the attempt needs a thread of its
      // own. get waits for the answer, and a lock that was taken is released again before the next
      // is tried.
      return std::async(std::launch::async, [&mutex] {
               if (!mutex.try_lock()) return false;
               mutex.unlock();
               return true;
             }).get();
    };
    if (!free(state.store->mutex)) held.push_back("store");
    if (!free(state.reminders.save_error_sent.mutex)) held.push_back("save_error_sent");
    if (!free(state.reminders.showing.mutex)) held.push_back("showing");
    if (!free(state.reminders.remind_deadline.mutex)) held.push_back("remind_deadline");
    if (!free(state.reminders.remind_count.mutex)) held.push_back("remind_count");
  });
  {
    std::lock_guard lock(fixture.store->mutex);
    fixture.store->store.last_save_error = "x";
  }
  fixture.pass_after(kMinute);
  EXPECT_EQ(probed, (std::vector<std::string>{"save-failed", "re-remind"}));
  // The message is evaluated only when the check fails, so front is not called on an empty vector.
  EXPECT_TRUE(held.empty()) << held.front();
}

// ---- The thread ------------------------------------------------------------------------------

// A pause that lets the thread go on only when the test releases it.
class SteppedPause final : public SchedulerPause {
 public:
  void wait(std::int64_t milliseconds) override {
    std::unique_lock lock(mutex_);
    requested_.push_back(milliseconds);
    const std::size_t mine = requested_.size();
    changed_.notify_all();
    // After one release the first pause returns, but the second waits for another. A release made
    // early is counted, not lost, and an interrupt stays in force for later pauses too.
    changed_.wait(lock, [&] { return interrupted_ || released_ >= mine; });
  }
  void interrupt() override {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    changed_.notify_all();
  }
  void release() {
    std::lock_guard lock(mutex_);
    // notify_all is needed because the test in entered and the thread in wait may sleep on the
    // same condition variable.
    ++released_;
    changed_.notify_all();
  }
  // Until the thread has entered its nth pause; false when the guard ran out.
  bool entered(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kDeadlockGuard, [&] { return requested_.size() >= count; });
  }
  std::vector<std::int64_t> requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::int64_t> requested_;  // guarded by mutex_
  std::size_t released_ = 0;             // guarded by mutex_
  bool interrupted_ = false;             // guarded by mutex_
};

// The ids of this process's threads that `ps -L` lists under the name. (The kernel may list
// a joined thread a moment longer, so tests look only for threads that appeared.)
std::set<std::string> threads_named(std::string_view name) {
  std::set<std::string> ids;
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task")) {
    std::optional<std::string> comm = testing::read_file(task.path() / "comm");
    // The kernel ends comm with a newline. A thread that exits between the listing and the read
    // has no file any more and is passed over.
    if (comm && *comm == std::string(name) + "\n") ids.insert(task.path().filename().string());
  }
  return ids;
}

std::size_t new_threads_named(std::string_view name, const std::set<std::string>& before) {
  std::size_t count = 0;
  for (const std::string& id : threads_named(name)) count += !before.contains(id);
  return count;
}

TEST(SchedulerThread, PassesRunOnTheNamedThreadAndStopJoinsIt) {
  SchedulerFixture fixture;
  fixture.add_plans({fixture.plan("a", -kMinute)});
  auto pause = std::make_shared<SteppedPause>();
  const std::set<std::string> before = threads_named("scheduler");
  Result<std::unique_ptr<SchedulerThread>> started = SchedulerThread::start(*fixture.shell, pause);
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(new_threads_named("scheduler", before), 1u);

  // The first pass runs at once; the pause follows it.
  ASSERT_TRUE(pause->entered(1));
  fixture.settle();
  EXPECT_EQ(fixture.reminders().pass_count.load(), 1u);
  EXPECT_EQ(fixture.current_id(), "a");
  EXPECT_EQ(pause->requested(), std::vector<std::int64_t>{1000});

  pause->release();
  ASSERT_TRUE(pause->entered(2));
  EXPECT_EQ(fixture.reminders().pass_count.load(), 2u);

  (*started)->stop();
  EXPECT_EQ(fixture.reminders().pass_count.load(), 2u);
  started->reset();  // a second stop, from the destructor, is harmless
}

TEST(SchedulerThread, TheProcessSchedulerStartsOnce) {
  SchedulerFixture fixture;
  const std::set<std::string> before = threads_named("scheduler");
  start_scheduler(*fixture.shell);
  start_scheduler(*fixture.shell);
  // A check that does not end the test, so stop_scheduler still runs after a failure and the
  // thread cannot outlive the fixture.
  EXPECT_EQ(new_threads_named("scheduler", before), 1u);
  stop_scheduler();
  // Stopped and joined at once, without sitting out its one-second pause: at most the first
  // pass ran.
  EXPECT_LE(fixture.reminders().pass_count.load(), 1u);
}

}  // namespace
}  // namespace vaskel
