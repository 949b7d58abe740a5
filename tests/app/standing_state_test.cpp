// The program as it starts: its first scheduler pass holds back plans that are long overdue
// and announces a save that failed while loading, before any page listens. A page that
// subscribes afterwards is told both at once; later changes reach it as before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/program_fixture.h"
#include "reminders/scheduler.h"
#include "store/saver.h"
#include "store/time_text.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ProgramFixture;
using testing::ProgramFixtureOptions;
using Received = std::vector<std::pair<std::string, Json>>;

constexpr std::int64_t kStart = 1749988800000;  // the fixture's clock
constexpr std::int64_t kHour = 3600000;

// Three plans more than two hours overdue at start (held back, not popped up), one of them
// without an importance, so that the load repairs it and saves at once.
std::string overdue_plans() {
  Json plans = Json::array();
  for (const char* id : {"a", "b", "c"}) {
    plans.push_back({{"id", id}, {"title", std::string("计划 ") + id}, {"status", "pending"}, {"importance", 3},
                     {"remindAt", format_ms_iso(kStart - 3 * kHour)}});
  }
  plans[2].erase("importance");
  return dump_compact(Json{{"plans", plans}, {"version", 1}});
}

Received named(const Received& events, std::string_view name) {
  Received kept;
  for (const auto& event : events) {
    if (event.first == name) kept.push_back(event);
  }
  return kept;
}

TEST(StandingState, APageThatSubscribesAfterTheFirstPassIsToldTheHeldBackCountAndTheSaveError) {
  ProgramFixtureOptions options;
  options.data_files = {{"plans.json", overdue_plans()}};
  // A folder where the saver's temporary file goes: the load's save of the repair fails.
  options.before_start = [](HeadlessShell&) { fs::create_directories(plans_path().string() + ".tmp"); };
  ProgramFixture program(options);
  const std::string error = "创建临时文件失败: Is a directory";

  // The first pass, before the main page has loaded: its announcements reach nobody.
  run_scheduler_pass(*program.shell);
  program.settle();
  program.shell->finish_page_load("main");
  program.settle();
  EXPECT_THAT(program.shell->page_events("main"), IsEmpty());

  for (const char* event : {"reminder-suppressed", "save-failed"}) {
    ASSERT_TRUE(program.shell->invoke("main", "plugin:event|listen", {{"event", event}}).ok());
  }
  program.settle();
  EXPECT_THAT(program.shell->page_events("main"),
              ElementsAre(Received::value_type{"reminder-suppressed", Json{{"count", 3}}},
                          Received::value_type{"save-failed", Json{{"error", error}}}));

  // Then on change, to every page: the held-back reminders released, the save working again.
  fs::remove(plans_path().string() + ".tmp");
  {
    std::lock_guard lock(program.app->store->mutex);
    flush_store(program.app->store->store);  // the next save, as the saver makes it
  }
  ASSERT_EQ(program.shell->invoke("main", "flush_suppressed").value(), (Json{{"ok", true}, {"shown", 3}}));
  run_scheduler_pass(*program.shell);
  program.settle();
  const Received received = program.shell->page_events("main");
  EXPECT_THAT(named(received, "reminder-suppressed"),
              ElementsAre(Received::value_type{"reminder-suppressed", Json{{"count", 3}}},
                          Received::value_type{"reminder-suppressed", Json{{"count", 0}}}));
  EXPECT_THAT(named(received, "save-failed"),
              ElementsAre(Received::value_type{"save-failed", Json{{"error", error}}},
                          Received::value_type{"save-failed", Json{{"error", nullptr}}}));
}

}  // namespace
}  // namespace vaskel
