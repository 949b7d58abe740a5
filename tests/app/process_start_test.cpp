#include "app/process_start.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "app/single_instance.h"
#include "app/startup_log.h"
#include "base/json.h"
#include "core/app_state.h"
#include "core/command_table.h"
#include "reminders/ring_commands.h"
#include "shell/headless/headless_shell.h"
#include "sound/fake_ring_player.h"
#include "store/saver.h"
#include "support/temp_dir.h"

namespace vaskel {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempDataHome;
using testing::TempDir;
using testing::write_file;

std::uint16_t free_port() {
  Result<Socket> probe = bind_single_instance_listener(0);
  if (!probe) throw std::runtime_error(probe.error());
  return local_port(*probe);
}

TEST(StartupLogTest, TheMessageIsOneLine) {
  EXPECT_EQ(startup_failure_message("WebKitGTK", "cannot open display"),
            "[Vaskel] 启动失败：无法构建WebKitGTK 应用：cannot open display\n");
}

TEST(StartupLogTest, ReplacesTheLogInTheDataFolderCreatingIt) {
  TempDataHome home(TempDataHome::Create::kNothing);
  ASSERT_FALSE(fs::exists(home.data()));
  std::optional<fs::path> first = write_startup_error_log("older and longer line\n");
  std::optional<fs::path> written = write_startup_error_log("新的一行\n");
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, home / "kesto-startup-error.log");
  EXPECT_EQ(read_file(*written), "新的一行\n");
}

TEST(StartupLogTest, FallsBackToThePrivateTemporaryFolder) {
  TempDir root;
  write_file(root / "not-a-folder", "x");  // XDG_DATA_HOME is a file: no data folder
  ScopedEnv data_home("XDG_DATA_HOME", (root / "not-a-folder").string());
  TempDir runtime;
  ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path().string());
  std::optional<fs::path> written = write_startup_error_log("line\n");
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, runtime / "kesto-startup-error.log");
  EXPECT_EQ(read_file(*written), "line\n");
}

TEST(StartupLogTest, DoesNotWriteThroughALinkAtTheLogsName) {
  TempDataHome home;
  TempDir elsewhere;
  write_file(elsewhere / "victim", "keep me");
  fs::create_symlink(elsewhere / "victim", home / "kesto-startup-error.log");
  EXPECT_EQ(write_startup_error_log("line\n"), std::nullopt);
  EXPECT_EQ(read_file(elsewhere / "victim"), "keep me");
}

ProgramStart headless_start(HeadlessOptions options, std::shared_ptr<HeadlessShell>* built,
                            std::ostream* diagnostics, SchedulerStarter on_scheduler = {}) {
  ProgramStart start;
  start.build_shell = HeadlessShell::builder(std::move(options), built);
  start.shell_name = "Headless";
  start.diagnostics = diagnostics;
  start.quit_on_signals = false;
  start.start_scheduler = std::move(on_scheduler);
  return start;
}

TEST(RunProgramTest, RegistersTheCommandsOfEveryModuleOnce) {
  CommandRegistry registry;
  register_program_commands(registry);
  std::vector<std::string> names = registry.names();
  for (const char* name : {"list_plans", "add_plan", "list_tags", "update_settings", "backup_now", "app_info",
                           "win_close", "win_restore_main", "reminder_ready", "play_sound"}) {
    EXPECT_TRUE(registry.contains(name)) << name;
  }
  register_program_commands(registry);
  EXPECT_EQ(registry.names(), names);
}

// The program registers every command of the table but those that tests/support's one list
// names as not written yet: losing a command fails here, and so does registering one of the
// list without taking it off the list (the page suites read it too).
TEST(RunProgramTest, RegistersEveryTableCommandButTheListedOnes) {
  const std::optional<std::string> text =
      testing::read_file(std::string(VASKEL_SOURCE_DIR) + "/tests/support/unregistered_commands.json");
  ASSERT_TRUE(text.has_value());
  const Json listed = parse_json(*text).value().at("commands");
  std::set<std::string> expected_missing;
  for (const Json& name : listed) {
    EXPECT_TRUE(is_table_command(name.get<std::string>())) << name << " is listed but not in the table";
    EXPECT_TRUE(expected_missing.insert(name.get<std::string>()).second) << name << " is listed twice";
  }
  CommandRegistry registry;
  register_program_commands(registry);
  std::set<std::string> missing;
  for (const CommandInfo& command : command_table()) {
    if (!registry.contains(command.name)) missing.insert(std::string(command.name));
  }
  EXPECT_EQ(missing, expected_missing);
  EXPECT_EQ(registry.names().size() + missing.size(), kCommandCount);
}

TEST(RunProgramTest, AShellThatCannotBeBuiltGivesExitCodeOneAndTheLog) {
  TempDataHome home;
  ScopedEnv port("TARN_PORT", std::to_string(free_port()));
  std::ostringstream diagnostics;
  std::shared_ptr<HeadlessShell> built;
  int code = run_program(headless_start({.build_error = "no display"}, &built, &diagnostics));
  EXPECT_EQ(code, 1);
  EXPECT_EQ(built, nullptr);
  EXPECT_EQ(diagnostics.str(), "[Vaskel] 启动失败：无法构建Headless 应用：no display\n");
  EXPECT_EQ(read_file(home / "kesto-startup-error.log"), diagnostics.str());
}

TEST(RunProgramTest, ASecondStartHandsOverAndEndsWithZeroWithoutAShell) {
  TempDataHome home;
  TempDir runtime;
  ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path().string());
  ScopedEnv port("TARN_PORT", " +" + std::to_string(free_port()) + " ");
  application_handle_slot().clear_for_testing();
  FakeRingPlayer ring_player;
  ScopedRingPlayer ring_player_scope(ring_player);

  // The first instance runs its loop on a thread of its own; it is ready once setup ends.
  std::shared_ptr<HeadlessShell> first;
  std::promise<void> ready;
  std::ostringstream first_diagnostics;
  std::future<int> first_code = std::async(std::launch::async, [&] {
    return run_program(headless_start({}, &first, &first_diagnostics,
                                      [&](Shell&) { ready.set_value(); }));
  });
  ready.get_future().wait();
  first->wait_idle();
  ASSERT_EQ(first->is_visible("main"), std::optional<bool>(false)) << "its page has not loaded";
  first->clear_log();

  std::shared_ptr<HeadlessShell> second;
  std::ostringstream second_diagnostics;
  EXPECT_EQ(run_program(headless_start({}, &second, &second_diagnostics)), 0);
  EXPECT_EQ(second, nullptr) << "a second start builds no shell and no backup";

  // The first one's listener brings its main window forward; wait for that show.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (first->log_lines("show main").empty() && std::chrono::steady_clock::now() < deadline) {
    first->wait_idle();
    std::this_thread::yield();
  }
  EXPECT_FALSE(first->log_lines("show main").empty());

  first->inject_tray_menu("tray", "quit");
  EXPECT_EQ(first_code.get(), 0);
  std::error_code error;
  int sets = 0;
  for (const auto& entry : fs::directory_iterator(home / "backups", error)) {
    (void)entry;
    ++sets;
  }
  EXPECT_EQ(sets, 2) << "the first instance's start-up and exit sets only";
  stop_plan_flush();
  application_handle_slot().clear_for_testing();
}

// A start that can neither hand over nor take the data folder's lock says so and ends before
// it reads or writes any data: once with the port free (the other instance listens on another
// port), once with the port held by a first instance too busy to answer.
TEST(RunProgramTest, AStartThatCannotTakeTheDataLockEndsWithoutTouchingTheData) {
  for (const bool port_taken : {false, true}) {
    SCOPED_TRACE(port_taken ? "port held by a silent owner" : "port free");
    TempDataHome home;
    const std::string plans = R"({"plans":[{"id":"a","title":"留着"}],"version":1})";
    write_file(home / "plans.json", plans);
    // The other process: a descriptor of its own, since flock locks belong to the open file.
    const int other = ::open((home / "vaskel.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    Result<Socket> silent_owner = bind_single_instance_listener(0);  // listens, never answers
    ASSERT_TRUE(silent_owner);
    ScopedEnv port("TARN_PORT", std::to_string(port_taken ? local_port(*silent_owner) : free_port()));

    std::ostringstream diagnostics;
    std::shared_ptr<HeadlessShell> built;
    EXPECT_EQ(run_program(headless_start({.build_error = "must not be built"}, &built, &diagnostics)), 1);
    EXPECT_EQ(built, nullptr);
    EXPECT_EQ(diagnostics.str(), "[Vaskel] 启动失败：另一个 Vaskel 正在使用数据目录 " + home.data().string() + "\n");
    EXPECT_EQ(read_file(home / "kesto-startup-error.log"), diagnostics.str());
    EXPECT_EQ(read_file(home / "plans.json"), plans);
    EXPECT_FALSE(fs::exists(home / "backups")) << "no start-up backup, no load";

    // Once the other process has ended, the lock is ours and the start goes on.
    ::close(other);
    diagnostics.str("");
    EXPECT_EQ(run_program(headless_start({.build_error = "no display"}, &built, &diagnostics)), 1);
    EXPECT_EQ(diagnostics.str(), "[Vaskel] 启动失败：无法构建Headless 应用：no display\n");
  }
}

}  // namespace
}  // namespace vaskel
