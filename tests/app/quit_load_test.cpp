// A quit under load: 10,000 plans and a backlog of commands from several pages still coming
// in while the quit runs. Whatever the interleaving, every change that a command confirmed is
// in plans.json when the program has ended, and the ending is the program's own (code 0). Its
// own executable, so that this fixture is the first of the process and runs its saver thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/program_fixture.h"

namespace vaskel {
namespace {

using testing::ProgramFixture;
using testing::ProgramFixtureOptions;

// ThreadSanitizer runs the whole back end some twenty times slower: a fifth of the plans there.
#if defined(__SANITIZE_THREAD__)
constexpr int kPlans = 2000;
#else
constexpr int kPlans = 10000;
#endif
constexpr int kSenders = 6;

std::string many_plans() {
  Json plans = Json::array();
  for (int i = 0; i < kPlans; ++i) {
    plans.push_back({{"id", "plan-" + std::to_string(i)},
                     {"title", "计划 " + std::to_string(i)},
                     {"content", "一段说明文字，让每个计划都有平常的长度。"},
                     {"status", "pending"},
                     {"importance", 3},
                     {"remindAt", "2025-07-01T09:00:00.000Z"},
                     {"updatedAt", "2025-06-01T09:00:00.000Z"}});
  }
  return dump_compact(Json{{"plans", plans}, {"version", 1}});
}

TEST(QuitLoadTest, EveryConfirmedChangeOfABacklogIsOnDiskAfterTheQuit) {
  ProgramFixtureOptions options;
  options.data_files = {{"plans.json", many_plans()}};
  ProgramFixture fixture(options);

  // Each sender changes plans of its own, one command after the other, until the shell ends;
  // the last confirmed title of each plan is what the disk must hold.
  std::mutex confirmed_mutex;
  std::map<std::string, std::string> confirmed;  // guarded by confirmed_mutex
  std::atomic<int> answered{0};
  std::vector<std::thread> senders;
  for (int sender = 0; sender < kSenders; ++sender) {
    senders.emplace_back([&, sender] {
      for (int round = 0;; ++round) {
        const std::string id = "plan-" + std::to_string((round * kSenders + sender) % kPlans);
        const std::string title = "改过 " + std::to_string(sender) + "/" + std::to_string(round);
        Result<Json> answer =
            fixture.shell->invoke("main", "update_plan", {{"id", id}, {"patch", {{"title", title}}}});
        if (!answer || !answer->is_object()) return;  // the shell has stopped taking commands
        std::lock_guard lock(confirmed_mutex);
        confirmed[id] = title;
        ++answered;
      }
    });
  }
  // The quit comes while the commands queue up behind the saver's writes.
  while (answered.load() < 300) std::this_thread::yield();
  const auto quit_began = std::chrono::steady_clock::now();
  fixture.shell->inject_tray_menu("tray", "quit");
  for (std::thread& sender : senders) sender.join();
  fixture.settle();
  const auto quit_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - quit_began).count();
  ASSERT_EQ(fixture.shell->exit_code(), std::optional<int>(0));

  const Json document = parse_json(testing::read_file(fixture.data_home / "plans.json").value()).value();
  std::map<std::string, std::string> stored;
  for (const Json& plan : document.at("plans")) stored[plan.at("id")] = plan.at("title");
  ASSERT_EQ(stored.size(), static_cast<std::size_t>(kPlans));
  int missing = 0;
  for (const auto& [id, title] : confirmed) {
    if (stored[id] != title) ++missing;
  }
  EXPECT_EQ(missing, 0) << "of " << confirmed.size() << " confirmed changes";
  // For the record, not a bound: how long the quit took with this backlog.
  std::cerr << "[quit-load] " << answered.load() << " confirmed, quit " << quit_ms << " ms\n";
}

}  // namespace
}  // namespace vaskel
