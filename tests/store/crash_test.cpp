// Kills a process that keeps saving, at random moments, and checks that plans.json is always
// one whole document that was written: the last one finished, or the one under way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include "store/data_folder.h"
#include "store/saver.h"
#include "store/store.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

using testing::read_file;
using testing::TempDataHome;

constexpr int kRounds = 60;

// Plans whose every byte depends on `generation`, so that a mix of two documents shows.
std::vector<Json> plans_of(std::int64_t generation) {
  std::vector<Json> plans;
  const char fill = static_cast<char>('a' + generation % 26);
  for (int i = 0; i < 200; ++i) {
    plans.push_back(Json{{"id", "plan-" + std::to_string(i)},
                         {"generation", generation},
                         {"title", std::string(300, fill)}});
  }
  return plans;
}

// Counters the child shares with the parent.
struct Progress {
  std::atomic<std::int64_t> started{0};   // generation whose write has begun
  std::atomic<std::int64_t> finished{0};  // generation whose write has returned
};

[[noreturn]] void save_forever(Progress& progress, std::int64_t first) {
  Store store;
  for (std::int64_t generation = first;; ++generation) {
    store.plans = plans_of(generation);
    store.plans_dirty = true;
    progress.started.store(generation);
    flush_store(store);
    if (store.last_save_error) _exit(3);
    progress.finished.store(generation);
  }
}

TEST(CrashTest, KilledSaverLeavesAWholeDocument) {
  clear_write_paused_for_testing();
  TempDataHome home;
  auto* progress = static_cast<Progress*>(mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE,
                                               MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(progress, MAP_FAILED);
  new (progress) Progress();
  std::mt19937 random(20241221);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  std::int64_t next_generation = 1;

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::int64_t first = next_generation;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) save_forever(*progress, first);

    // Kill at a random moment after at least one write of this child has finished.
    while (progress->finished.load() < first) {
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(delay_us(random));
    while (std::chrono::steady_clock::now() < until) {
    }
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own: " << status;

    const std::int64_t finished = progress->finished.load();
    const std::int64_t started = progress->started.load();
    const std::optional<std::string> bytes = read_file(home / "plans.json");
    ASSERT_TRUE(bytes.has_value());
    const Result<Json> document = parse_json(*bytes);
    ASSERT_TRUE(document.ok()) << document.error() << " in " << bytes->size() << " bytes";
    const std::int64_t generation = document->at("plans").at(0).at("generation").get<std::int64_t>();
    EXPECT_TRUE(generation == finished || generation == started)
        << generation << " is neither the last finished " << finished << " nor " << started;
    EXPECT_EQ(*bytes, plans_document_json(plans_of(generation), PlanFile::kPending));
    next_generation = started + 1;
  }
  munmap(progress, sizeof(Progress));
}

}  // namespace
}  // namespace vaskel
