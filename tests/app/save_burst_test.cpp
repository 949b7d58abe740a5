// The saver in the whole program, on a real disk: changes that a page sends at once are
// gathered into a few writes of plans.json, although each command waits for the store lock
// while the saver holds it for a write. Its own executable, so that this fixture is the first
// of the process and runs the process's saver thread.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "app/program_fixture.h"
#include "base/file_system.h"

namespace vaskel {
namespace {

using namespace std::chrono_literals;
using testing::ProgramFixture;
using testing::ProgramFixtureOptions;
using testing::read_file;

std::string hundred_plans() {
  Json plans = Json::array();
  for (int i = 0; i < 100; ++i) {
    plans.push_back({{"id", "plan-" + std::to_string(i)},
                     {"title", "计划 " + std::to_string(i)},
                     {"status", "pending"},
                     {"importance", 3},
                     {"remindAt", "2025-07-01T09:00:00.000Z"},
                     {"updatedAt", "2025-06-01T09:00:00.000Z"}});
  }
  return dump_compact(Json{{"plans", plans}, {"version", 1}});
}

TEST(SaveBurstTest, ThirtyUpdatesSentAtOnceMakeOneToThreeWrites) {
  FaultInjectingFileSystem files;  // the POSIX calls, counted
  ScopedFileSystem installed(files);
  ProgramFixtureOptions options;
  options.data_files = {{"plans.json", hundred_plans()}};
  ProgramFixture fixture(options);
  const auto plans_json = fixture.data_home / "plans.json";
  const int before = files.renames_onto(plans_json);

  std::vector<std::future<Result<Json>>> answers;
  for (int i = 0; i < 30; ++i) {
    answers.push_back(std::async(std::launch::async, [&fixture, i] {
      return fixture.shell->invoke("main", "update_plan",
                                   {{"id", "plan-" + std::to_string(i)}, {"patch", {{"title", "改过 " + std::to_string(i)}}}});
    }));
  }
  for (auto& answer : answers) ASSERT_TRUE(answer.get().ok());

  // Every change reaches the disk, the last write within a second or so of the last answer.
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  auto all_written = [&] {
    const Json document = Json::parse(read_file(plans_json).value_or("{}"), nullptr, false);
    if (!document.contains("plans")) return false;
    for (int i = 0; i < 30; ++i) {
      if (document["plans"][i].value("title", "") != "改过 " + std::to_string(i)) return false;
    }
    return true;
  };
  int writes = files.renames_onto(plans_json) - before;
  while (!all_written() && std::chrono::steady_clock::now() < give_up) {
    files.wait_for_renames(plans_json, before + writes + 1, 2s);
    writes = files.renames_onto(plans_json) - before;
  }
  ASSERT_TRUE(all_written());
  EXPECT_GE(writes, 1);
  EXPECT_LE(writes, 3) << "each request written on its own";
}

}  // namespace
}  // namespace vaskel
