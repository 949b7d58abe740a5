/*
 * Drives a headless program to its end through the tray's quit entry or a close request for the
 * main window, then checks the disk, the exit code and the ring player's calls. The quit helper
 * settles the shell before it returns, so the checks see the finished result. Cases that expect
 * the same from both paths are parameterized; the ring test loops over the paths because their
 * outcomes differ.
 */
#include "app/quit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/program_fixture.h"
#include "reminders/ring_files.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::ProgramFixture;
using testing::read_file;
using testing::write_file;

enum class QuitPath { kTray, kCloseMain };

void quit(ProgramFixture& fixture, QuitPath path) {
  if (path == QuitPath::kTray) {
    fixture.shell->inject_tray_menu("tray", "quit");
  } else {
    // Has to be set before the request, since the close request reads as a quit only under this
    // setting.
    fixture.set_setting("closeAction", "quit");
    fixture.shell->inject_close_request("main");
  }
  fixture.settle();
}

Json add_plan(ProgramFixture& fixture, const std::string& title) {
  Result<Json> added = fixture.shell->invoke(
      "main", "add_plan",
      {{"data", {{"title", title}, {"remindAt", "2025-06-20T09:00:00.000Z"}}}});
  // Throws because gtest's ASSERT macros need a function that returns void.
  if (!added) throw std::runtime_error(added.error());
  return *added;
}

// The titles in a plan document.
std::vector<std::string> titles(const std::optional<std::string>& document) {
  std::vector<std::string> found;
  // A missing or unparsable document gives an empty list, so the comparison with the expected
  // titles fails instead of the test crashing.
  if (!document) return found;
  Result<Json> parsed = parse_json(*document);
  if (!parsed) return found;
  for (const Json& plan : parsed->at("plans")) found.push_back(plan.value("title", ""));
  return found;
}

class QuitPathTest : public ::testing::TestWithParam<QuitPath> {};

TEST_P(QuitPathTest, APlanAddedJustBeforeTheQuitIsSavedAndInTheExitSet) {
  ProgramFixture fixture;
  add_plan(fixture, "周报");
  add_plan(fixture, "临走前加的计划");
  quit(fixture, GetParam());

  EXPECT_EQ(fixture.shell->exit_code(), std::optional<int>(0));
  EXPECT_TRUE(fixture.app->quitting.load());
  std::optional<std::string> saved = read_file(fixture.data_home / "plans.json");
  EXPECT_EQ(titles(saved), (std::vector<std::string>{"周报", "临走前加的计划"}));
  auto sets = fixture.backup_sets("exit-");
  ASSERT_EQ(sets.size(), 1u);
  // The saver wrote before the exit set was taken: the set holds the same document.
  EXPECT_EQ(read_file(sets[0] / "plans.json"), saved);
  EXPECT_TRUE(fs::exists(sets[0] / "manifest.json"));
  EXPECT_EQ(fixture.backup_sets("startup-").size(), 1u);
}

TEST_P(QuitPathTest, NoExitSetWhileBackupsAreOff) {
  ProgramFixture fixture;
  fixture.set_setting("backupEnabled", false);
  quit(fixture, GetParam());
  EXPECT_EQ(fixture.shell->exit_code(), std::optional<int>(0));
  EXPECT_TRUE(fixture.backup_sets("exit-").empty());
}

INSTANTIATE_TEST_SUITE_P(BothPaths, QuitPathTest,
                         ::testing::Values(QuitPath::kTray, QuitPath::kCloseMain),
                         [](const auto& info) {
                           return info.param == QuitPath::kTray ? "Tray" : "CloseMain";
                         });

TEST(QuitTest, OnlyTheTraysQuitStopsTheRingAndDeletesThisProcesssRingFiles) {
  for (QuitPath path : {QuitPath::kTray, QuitPath::kCloseMain}) {
    SCOPED_TRACE(path == QuitPath::kTray ? "tray" : "close main");
    ProgramFixture fixture;
    // Comes after the fixture, which points XDG_RUNTIME_DIR at a fresh folder.
    Result<fs::path> folder = prepare_ring_temp_folder();
    ASSERT_TRUE(folder) << folder.error();
    const long own = static_cast<long>(::getpid());
    const fs::path own_ring01 = *folder / ring_temp_file_name("Ring01", own);
    const fs::path own_custom = *folder / ring_temp_file_name("custom", own);
    // Stands for another process's file, which must survive: with a pid of 500 this one is named
    // for 501.
    const fs::path other_process = *folder / ring_temp_file_name("Ring01", own + 1);
    // Carries this process's pid but ends in .wave, so a deletion that matched on the pid alone
    // would fail the test.
    const fs::path other_name = *folder / ("tarn-Ring01-" + std::to_string(own) + ".wave");
    for (const fs::path& file : {own_ring01, own_custom, other_process, other_name}) {
      write_file(file, "RIFF");
    }
    (void)fixture.shell->invoke("main", "play_sound", {{"file", "Ring01"}, {"volume", 1}});
    quit(fixture, path);

    const bool tray = path == QuitPath::kTray;
    EXPECT_EQ(fs::exists(own_ring01), !tray);
    EXPECT_EQ(fs::exists(own_custom), !tray);
    EXPECT_TRUE(fs::exists(other_process));
    EXPECT_TRUE(fs::exists(other_name));
    auto calls = fixture.ring_player.calls();
    ASSERT_FALSE(calls.empty());
    // Checks both directions: the tray's quit must leave "stop" as the last call, and closing the
    // main window must leave some other call last.
    EXPECT_EQ(calls.back() == "stop", tray);
  }
}

TEST(QuitTest, AQuitWhileOneIsUnderWayOnlyAsksToEnd) {
  ProgramFixture fixture;
  fixture.app->quitting = true;  // a signal's quit got there first
  fixture.shell->inject_tray_menu("tray", "quit");
  fixture.settle();
  // The flag alone makes the second quit skip the exit set, yet the program still ends with code
  // 0.
  EXPECT_TRUE(fixture.backup_sets("exit-").empty());
  EXPECT_EQ(fixture.shell->exit_code(), std::optional<int>(0));
}

}  // namespace
}  // namespace vaskel
