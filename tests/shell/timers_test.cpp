// The delay seam: fake timers fire in due order only when advanced, moving the fake clock to
// each due time; the real timers run a task on their own thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "base/clock.h"
#include "shell/timers.h"

namespace vaskel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(FakeTimers, FireInDueOrderOnlyWhenTheirTimeHasCome) {
  FakeClock clock(1000);
  FakeTimers timers(&clock);
  std::vector<std::string> fired;
  timers.run_after(300, [&] { fired.push_back("300@" + std::to_string(clock.monotonic_ms())); });
  timers.run_after(190, [&] { fired.push_back("190@" + std::to_string(clock.monotonic_ms())); });
  timers.run_after(300, [&] { fired.push_back("300b"); });  // same time: scheduling order
  timers.run_after(-5, [&] { fired.push_back("now"); });

  timers.advance_ms(189);
  EXPECT_THAT(fired, ElementsAre("now"));
  timers.advance_ms(1);
  EXPECT_THAT(fired, ElementsAre("now", "190@190"));
  timers.advance_ms(500);
  EXPECT_THAT(fired, ElementsAre("now", "190@190", "300@300", "300b"));
  EXPECT_EQ(clock.monotonic_ms(), 690);
  EXPECT_EQ(clock.wall().milliseconds(), 1690);
  EXPECT_EQ(timers.pending(), 0u);
}

TEST(FakeTimers, TasksScheduledByTasksFireWithinTheSameStep) {
  FakeTimers timers;
  std::vector<std::int64_t> fired;
  // A 140 ms guard that reschedules itself twice, like a size correction loop.
  std::function<void()> step = [&] {
    fired.push_back(timers.now_ms());
    if (fired.size() < 3) timers.run_after(140, step);
  };
  timers.run_after(140, step);
  timers.advance_ms(1000);
  EXPECT_THAT(fired, ElementsAre(140, 280, 420));
  EXPECT_EQ(timers.next_delay_ms(), -1);
}

TEST(FakeTimers, DropPendingForgetsTasksUnrun) {
  FakeTimers timers;
  bool ran = false;
  timers.run_after(10, [&] { ran = true; });
  EXPECT_EQ(timers.next_delay_ms(), 10);
  timers.drop_pending();
  timers.advance_ms(100);
  EXPECT_FALSE(ran);
}

TEST(ThreadTimers, RunsTheTaskOnItsOwnThread) {
  ThreadTimers timers;
  std::promise<std::thread::id> ran;
  timers.run_after(1, [&] { ran.set_value(std::this_thread::get_id()); });
  auto future = ran.get_future();
  // A guard against a lost task, not a wait for time to pass.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(future.get(), std::this_thread::get_id());
}

TEST(ThreadTimers, DestructionDropsTasksNotYetDue) {
  bool ran = false;
  {
    ThreadTimers timers;
    timers.run_after(3600000, [&] { ran = true; });
  }
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace vaskel
