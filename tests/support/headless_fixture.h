// Test fixture for the back end: a headless shell running on its own loop thread, an AppState
// on a fresh store loaded from a temporary XDG_DATA_HOME, a FakeClock installed as the
// process clock, and fake timers (shell.run_after) that fire only when the test advances them.
// Header only. Typical use:
//   HeadlessFixture fixture({.registry = registry});
//   fixture.shell->invoke("main", "add_plan", {{"data", ...}});
//   fixture.advance_ms(300);  // fires the due timers, then waits for the loop to settle
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>

#include "base/clock.h"
#include "core/app_state.h"
#include "core/dispatcher.h"
#include "shell/headless/headless_shell.h"
#include "shell/timers.h"
#include "store/load.h"
#include "store/store.h"
#include "support/temp_dir.h"

namespace vaskel::testing {

struct HeadlessFixtureOptions {
  HeadlessOptions shell{};
  // The commands the pages can reach; none: every command is unhandled.
  std::shared_ptr<const CommandRegistry> registry{};
  WindowEventCallback on_window_event{};
  PageListenCallback on_page_listen{};
  RunEventCallback on_run_event{};
  // Runs inside the shell's setup, after the AppState was registered.
  SetupCallback setup{};
  // Register the AppState with the shell (as the setup step does).
  bool register_app_state = true;
  // Wall time of the fake clock at the start (Unix ms); 2025-06-15T12:00:00Z.
  std::int64_t wall_ms = 1749988800000;
  // Write these files into the data folder before the store is loaded.
  std::vector<std::pair<std::string, std::string>> data_files{};
};

class HeadlessFixture {
 public:
  explicit HeadlessFixture(HeadlessFixtureOptions options = {})
      : clock(options.wall_ms),
        scoped_clock(clock),
        timers(std::make_shared<FakeTimers>(&clock)) {
    for (const auto& [name, bytes] : options.data_files) write_file(data_home / name, bytes);
    std::ostringstream diagnostics;
    store = std::make_shared<GuardedStore>();
    store->store = load_store(diagnostics);
    load_diagnostics = diagnostics.str();
    app = make_app_state(store);

    ShellConfig config;
    config.timers = timers;
    if (options.registry) config.command_handler = make_command_handler(options.registry);
    config.on_window_event = std::move(options.on_window_event);
    config.on_page_listen = std::move(options.on_page_listen);
    bool register_state = options.register_app_state;
    std::shared_ptr<AppState> state = app;
    SetupCallback user_setup = std::move(options.setup);
    config.setup = [register_state, state, user_setup](Shell& shell) -> Status {
      if (register_state) shell.manage(state);
      if (user_setup) return user_setup(shell);
      return {};
    };
    auto built = HeadlessShell::build(std::move(config), options.shell);
    if (!built) throw std::runtime_error("headless shell: " + built.error());
    shell = *built;
    shell->start(std::move(options.on_run_event));
    shell->wait_idle();
  }

  ~HeadlessFixture() {
    shell->stop();
    timers->drop_pending();
  }
  HeadlessFixture(const HeadlessFixture&) = delete;
  HeadlessFixture& operator=(const HeadlessFixture&) = delete;

  // Fires the timers due within `ms` of fake time (the clock moves with them), then waits
  // until the loop has run everything that was posted.
  void advance_ms(std::int64_t ms) {
    shell->wait_idle();
    timers->advance_ms(ms);
    shell->wait_idle();
  }
  void settle() { shell->wait_idle(); }

  // A window as the program would have made it, its page loaded.
  Status open_window(std::string label, WindowOptions options = {}) {
    options.label = label;
    Status created = shell->create_window(std::move(options));
    if (created) shell->finish_page_load(std::move(label));
    shell->wait_idle();
    return created;
  }

  TempDataHome data_home;
  FakeClock clock;
  ScopedClock scoped_clock;
  std::shared_ptr<FakeTimers> timers;
  StorePtr store;
  std::string load_diagnostics;
  std::shared_ptr<AppState> app;
  std::shared_ptr<HeadlessShell> shell;
};

}  // namespace vaskel::testing
