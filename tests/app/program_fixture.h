// Test fixture for the program's own wiring: a headless shell built with the program's
// callbacks (setup_app, on_window_event, on_run_event, the command table), a fresh data
// folder (XDG_DATA_HOME) and ring folder (XDG_RUNTIME_DIR), a FakeClock, fake timers and a
// fake ring player. Header only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/process_start.h"
#include "app/setup.h"
#include "app/window_events.h"
#include "base/clock.h"
#include "core/app_state.h"
#include "core/standing_events.h"
#include "reminders/ring_commands.h"
#include "shell/headless/headless_shell.h"
#include "shell/timers.h"
#include "sound/fake_ring_player.h"
#include "store/data_folder.h"
#include "store/saver.h"
#include "support/temp_dir.h"

namespace vaskel::testing {

struct ProgramFixtureOptions {
  HeadlessOptions shell{};
  // Files written into the data folder before the setup loads it (name, bytes).
  std::vector<std::pair<std::string, std::string>> data_files{};
  // Makes set_launch_at_login fail with this text from the start.
  std::optional<std::string> launch_at_login_error{};
  // 2025-06-15T12:00:00Z.
  std::int64_t wall_ms = 1749988800000;
  // Runs on the built shell before its loop (and so the setup) starts.
  std::function<void(HeadlessShell&)> before_start{};
};

class ProgramFixture {
 public:
  explicit ProgramFixture(ProgramFixtureOptions options = {})
      : runtime_dir("vaskel-runtime"),
        runtime_env("XDG_RUNTIME_DIR", runtime_dir.path().string()),
        clock(options.wall_ms),
        scoped_clock(clock),
        timers(std::make_shared<FakeTimers>(&clock)),
        ring_player_scope(ring_player),
        registry(std::make_shared<CommandRegistry>()) {
    application_handle_slot().clear_for_testing();
    clear_write_paused_for_testing();
    for (const auto& [name, bytes] : options.data_files) write_file(data_home / name, bytes);
    register_program_commands(*registry);

    ShellConfig config;
    config.timers = timers;
    config.command_handler = make_command_handler(registry);
    config.on_window_event = on_window_event;
    config.on_page_listen = send_standing_state;
    SetupOptions setup;
    setup.diagnostics = &diagnostics;
    setup.start_scheduler = [this](Shell&) { ++scheduler_starts; };
    config.setup = make_setup_callback(setup);
    std::optional<std::string> launch_error = options.launch_at_login_error;
    auto built = HeadlessShell::build(std::move(config), options.shell);
    if (!built) throw std::runtime_error("headless shell: " + built.error());
    shell = *built;
    if (launch_error) shell->set_launch_at_login_error(launch_error);
    if (options.before_start) options.before_start(*shell);
    shell->start(on_run_event);
    shell->wait_idle();
    app = find_app_state(*shell);
  }

  ~ProgramFixture() {
    shell->stop();
    timers->drop_pending();
    // The process's saver is started once; later fixtures write on the calling thread.
    stop_plan_flush();
    application_handle_slot().clear_for_testing();
  }
  ProgramFixture(const ProgramFixture&) = delete;
  ProgramFixture& operator=(const ProgramFixture&) = delete;

  void advance_ms(std::int64_t ms) {
    shell->wait_idle();
    timers->advance_ms(ms);
    shell->wait_idle();
  }
  void settle() { shell->wait_idle(); }

  // The settings as they stand in memory.
  Json settings() const {
    std::lock_guard lock(app->store->mutex);
    return settings_snapshot(app->store->store);
  }
  // Changes the in-memory settings directly, as a settings command would have.
  void set_setting(const std::string& key, Json value) {
    std::lock_guard lock(app->store->mutex);
    app->store->store.settings[key] = std::move(value);
  }

  // The backup set folders whose names start with `prefix`.
  std::vector<std::filesystem::path> backup_sets(std::string_view prefix) const {
    std::vector<std::filesystem::path> sets;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(data_home / "backups", error)) {
      std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0) sets.push_back(entry.path());
    }
    return sets;
  }

  TempDataHome data_home;
  TempDir runtime_dir;
  ScopedEnv runtime_env;
  FakeClock clock;
  ScopedClock scoped_clock;
  std::shared_ptr<FakeTimers> timers;
  FakeRingPlayer ring_player;
  ScopedRingPlayer ring_player_scope;
  std::shared_ptr<CommandRegistry> registry;
  std::ostringstream diagnostics;
  int scheduler_starts = 0;
  std::shared_ptr<HeadlessShell> shell;
  std::shared_ptr<AppState> app;
};

}  // namespace vaskel::testing
