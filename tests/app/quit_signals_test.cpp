/*
 * Raises real signals in the test process and waits for the installed callback to report each one.
 */
#include "app/quit_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace vaskel {
namespace {

TEST(QuitSignalsTest, EachQuitSignalReachesTheWatcherInsteadOfEndingTheProcess) {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<int> received;
  ASSERT_TRUE(install_quit_signals([&](int signal_number) {
    std::lock_guard lock(mutex);
    received.push_back(signal_number);
    arrived.notify_all();
  }));
  // Waiting for each signal before raising the next fixes the order that the final comparison
  // expects. The mutex is taken after the raise, so the callback can record the signal meanwhile.
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    ASSERT_EQ(::raise(signal_number), 0);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5), [&] {
      return !received.empty() && received.back() == signal_number;
    })) << "signal " << signal_number;
  }
  EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));
  EXPECT_FALSE(install_quit_signals([](int) {})) << "installed once per process";
}

}  // namespace
}  // namespace vaskel
