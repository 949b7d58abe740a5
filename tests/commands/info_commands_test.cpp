// The information commands through the dispatcher on the headless shell: the about box's
// description and the names of the quarantined copies in the data folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/info_commands.h"
#include "support/headless_fixture.h"

namespace vaskel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;
using testing::HeadlessFixture;
using testing::HeadlessFixtureOptions;

HeadlessFixtureOptions info_options(std::vector<std::pair<std::string, std::string>> data_files = {}) {
  auto registry = std::make_shared<CommandRegistry>();
  const Status registered = register_info_commands(*registry);
  if (!registered) throw std::runtime_error(registered.error());
  HeadlessFixtureOptions options;
  options.registry = registry;
  options.data_files = std::move(data_files);
  return options;
}

std::vector<std::string> names_of(const Json& answer) {
  std::vector<std::string> names;
  for (const Json& name : answer) names.push_back(name.get<std::string>());
  return names;
}

TEST(AppInfo, DescribesTheProgramItsShellAndPlatform) {
  HeadlessFixture fixture(info_options());
  fixture.shell->clear_log();
  const Result<Json> answer = fixture.shell->invoke("main", "app_info");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, (Json{{"name", "Vaskel"},
                           {"version", "2.1.1"},
                           {"author", "Orlume"},
                           {"framework", fixture.shell->framework()},
                           {"node", "C++20"},
                           {"platform", "linux"}}));
  // Also from something that is no window; it reads nothing and changes nothing.
  EXPECT_EQ(fixture.shell->invoke(std::nullopt, "app_info").value(), *answer);
  EXPECT_THAT(fixture.shell->log(), IsEmpty());
}

// A damaged plans.json is set aside at load under a name holding ".json.corrupt" and the
// quarantine time; the answer names it and no other file of the folder.
TEST(DataCorruptedInfo, ListsTheQuarantinedCopyOnly) {
  HeadlessFixture fixture(info_options({{"plans.json", "{\"plans\": [oops"}}));
  testing::write_file(fixture.data_home / "notes.json", "{}");
  testing::write_file(fixture.data_home / "old.corrupt", "x");
  const Result<Json> answer = fixture.shell->invoke("main", "data_corrupted_info");
  ASSERT_TRUE(answer.ok()) << answer.error();
  ASSERT_TRUE(answer->is_array());
  EXPECT_THAT(names_of(*answer), ElementsAre(StartsWith("plans.json.corrupt")));
  EXPECT_TRUE(std::filesystem::exists(fixture.data_home / names_of(*answer).at(0)));
}

TEST(DataCorruptedInfo, KeepsEveryQuarantinedNameAndSkipsNamesThatAreNotUtf8) {
  HeadlessFixture fixture(info_options());
  for (const char* name : {"settings.json.corrupt-1", "plans-archive.json.corrupt-2", "x.json.corrupted"}) {
    testing::write_file(fixture.data_home / name, "x");
  }
  testing::write_file(fixture.data_home / "bad\xff.json.corrupt-3", "x");
  std::filesystem::create_directory(fixture.data_home / "folder.json.corrupt-4");
  EXPECT_THAT(names_of(fixture.shell->invoke("main", "data_corrupted_info").value()),
              UnorderedElementsAre("settings.json.corrupt-1", "plans-archive.json.corrupt-2",
                                   "x.json.corrupted", "folder.json.corrupt-4"));
}

TEST(DataCorruptedInfo, EmptyWhenNothingIsQuarantinedOrTheFolderIsGone) {
  HeadlessFixture fixture(info_options());
  EXPECT_EQ(fixture.shell->invoke("main", "data_corrupted_info").value(), Json::array());
  std::filesystem::remove_all(fixture.data_home.data());
  EXPECT_EQ(fixture.shell->invoke("main", "data_corrupted_info").value(), Json::array());
}

}  // namespace
}  // namespace vaskel
