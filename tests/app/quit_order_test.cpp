// Each case runs in a fresh child process (a death test in the "threadsafe" style re-runs the
// executable), so that the process's saver thread, which starts once per process, really runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "app/program_fixture.h"
#include "base/file_system.h"
#include "store/saver.h"

namespace vaskel {
namespace {

using testing::ProgramFixture;

// Records the target of every rename, in order.
class RecordingFileSystem : public PosixFileSystem {
 public:
  int rename(const char* from, const char* to) override {
    int result = PosixFileSystem::rename(from, to);
    if (result == 0) {
      std::lock_guard lock(mutex_);
      targets_.emplace_back(to);
    }
    return result;
  }
  std::vector<std::string> targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;  // guarded by mutex_
};

enum class QuitPath { kTray, kCloseMain };

// The scenario; an empty text when the order held, else what went wrong.
std::string quit_during_a_burst(QuitPath path) {
  RecordingFileSystem files;
  ScopedFileSystem scoped(files);
  ProgramFixture fixture;
  if (path == QuitPath::kCloseMain) fixture.set_setting("closeAction", "quit");
  {
    // A burst of three requests under the lock: whichever of them the saver takes first, it
    // then gathers and waits 200 ms before its last write, so that write is still pending
    // when the quit comes right after.
    std::lock_guard lock(fixture.app->store->mutex);
    Store& store = fixture.app->store->store;
    store.plans.push_back({{"id", "burst"}, {"title", "临走前的改动"}, {"status", "pending"}});
    reindex_plans(store);
    store.plans_dirty = true;
    request_save(store);
    request_save(store);
    request_save(store);
  }
  if (path == QuitPath::kTray) fixture.shell->inject_tray_menu("tray", "quit");
  else fixture.shell->inject_close_request("main");
  fixture.settle();
  if (fixture.shell->exit_code() != std::optional<int>(0)) return "no exit with code 0";

  const std::string plans = (fixture.data_home / "plans.json").string();
  std::vector<std::string> targets = files.targets();
  std::ptrdiff_t last_plans_write = -1;
  std::ptrdiff_t first_exit_write = -1;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (targets[i] == plans) last_plans_write = static_cast<std::ptrdiff_t>(i);
    if (first_exit_write < 0 && targets[i].find("/backups/exit-") != std::string::npos) {
      first_exit_write = static_cast<std::ptrdiff_t>(i);
    }
  }
  if (last_plans_write < 0) return "plans.json never written";
  if (first_exit_write < 0) return "no exit set written";
  if (last_plans_write > first_exit_write) return "the exit set was taken before the saver's last write";
  auto sets = fixture.backup_sets("exit-");
  std::optional<std::string> saved = testing::read_file(fixture.data_home / "plans.json");
  if (!saved || saved->find("临走前的改动") == std::string::npos) return "the change is not in plans.json";
  if (sets.size() != 1 || testing::read_file(sets[0] / "plans.json") != saved) {
    return "the exit set differs from plans.json";
  }
  return "";
}

class QuitOrderTest : public ::testing::TestWithParam<QuitPath> {};

TEST_P(QuitOrderTest, TheSaverWritesThePendingBurstBeforeTheExitSetIsTaken) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QuitPath path = GetParam();
  EXPECT_EXIT(
      {
        std::string problem = quit_during_a_burst(path);
        std::fprintf(stderr, "%s\n", problem.empty() ? "ordered" : problem.c_str());
        std::fflush(stderr);
        std::_Exit(problem.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "ordered");
}

INSTANTIATE_TEST_SUITE_P(BothPaths, QuitOrderTest,
                         ::testing::Values(QuitPath::kTray, QuitPath::kCloseMain),
                         [](const auto& info) {
                           return info.param == QuitPath::kTray ? "Tray" : "CloseMain";
                         });

}  // namespace
}  // namespace vaskel
