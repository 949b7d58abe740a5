/*
 * Turns a ProgramStart into a running shell and its exit code. The port is tried first, then the
 * data folder's lock, and only the holder of the lock starts the listener, builds the shell and
 * enters its loop. The shell calls back into the program through its configuration: commands go to
 * the dispatcher, whose registry is filled before a configuration is returned. Quit signals are
 * passed on to the shell's main thread.
 */
#include "app/process_start.h"

#include <iostream>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/instance_lock.h"
#include "app/quit.h"
#include "app/quit_signals.h"
#include "app/settings_effects.h"
#include "app/single_instance.h"
#include "app/startup_log.h"
#include "app/window_events.h"
#include "commands/backup_commands.h"
#include "commands/drawer_commands.h"
#include "commands/excel_commands.h"
#include "commands/info_commands.h"
#include "commands/json_commands.h"
#include "commands/plan_commands.h"
#include "commands/report_commands.h"
#include "commands/settings_commands.h"
#include "commands/tag_commands.h"
#include "commands/window_commands.h"
#include "core/standing_events.h"
#include "reminders/reminder_commands.h"
#include "reminders/ring_registration.h"
#include "reminders/scheduler.h"
#include "store/data_folder.h"

namespace vaskel {
namespace {

void start_listener(Socket listener) {
  try {
    std::thread(single_instance_listener, std::move(listener), default_listener_hooks()).detach();
  } catch (const std::system_error&) {
    // No thread: this process answers no later start, as when the port was taken.
  }
}

void quit_on_signals(const ShellPtr& shell) {
  // The callback outlives this function in the signal watcher, so it holds only a weak pointer; a
  // shared one would keep the shell from being destroyed.
  std::weak_ptr<Shell> weak = shell;
  (void)install_quit_signals([weak](int) {
    if (ShellPtr shell = weak.lock()) {
      // The callback runs on the watcher's thread, while quitting belongs to the main thread. The
      // weak pointer is locked again there because the shell may be gone by the time the task
      // runs.
      shell->run_on_main_thread([weak] {
        if (ShellPtr shell = weak.lock()) quit_from_tray(*shell);
      });
    }
  });
}

}  // namespace

SchedulerStarter program_scheduler() {
  return [](Shell& shell) { start_scheduler(shell); };
}

void register_program_commands(CommandRegistry& registry) {
  // Each module refuses names it registered before; a repeated call is harmless.
  (void)register_plan_commands(registry);
  (void)register_tag_commands(registry);
  (void)register_settings_commands(registry, apply_settings_change);
  (void)register_info_commands(registry);
  (void)register_window_commands(registry);
  (void)register_reminder_commands(registry);
  (void)register_ring_commands(registry);
  (void)register_report_commands(registry);
  (void)register_json_commands(registry);
  (void)register_backup_commands(registry, apply_settings_change);
  (void)register_drawer_commands(registry);
  (void)register_editor_commands(registry);
  (void)register_excel_commands(registry);
}

ShellConfig program_shell_config(PageSet pages, SetupOptions setup) {
  static std::once_flag registered;
  // The registry is shared by the process, so a second configuration finds it filled; concurrent
  // callers wait until the first has finished registering.
  std::call_once(registered, [] { register_program_commands(command_registry()); });
  ShellConfig config;
  config.pages = std::move(pages);
  config.command_handler = dispatch_command;
  config.setup = make_setup_callback(std::move(setup));
  config.on_window_event = on_window_event;
  config.on_page_listen = send_standing_state;
  return config;
}

int run_program(ProgramStart start) {
  std::ostream& diagnostics = start.diagnostics ? *start.diagnostics : std::cerr;

  const std::uint16_t port = single_instance_port();
  Result<Socket> listener = bind_single_instance_listener(port);
  // A failed bind does not end the start by itself; an answer from the running instance does.
  // Without that answer the start goes on with no listener, and the lock decides.
  if (!listener && ask_running_instance(port)) return 0;
  // Neither the port nor the handshake proves that no other process works on the data folder
  // (another port, or a first instance too busy to answer): the lock does, before any read.
  if (Status locked = take_instance_lock(data_dir()); !locked) {
    std::string message = instance_lock_failure_message(locked.error());
    diagnostics << message << std::flush;
    (void)write_startup_error_log(message);
    return 1;
  }
  // Started only once the lock is held, so a process about to end with 1 never answers a later
  // start as the running instance.
  if (listener) start_listener(std::move(*listener));

  ShellConfig config =
      program_shell_config(std::move(start.pages), {start.start_scheduler, start.diagnostics});
  config.identity.icon_png = std::move(start.icon_png);

  Result<ShellPtr> shell = start.build_shell(std::move(config));
  if (!shell) {
    std::string message = startup_failure_message(start.shell_name, shell.error());
    diagnostics << message << std::flush;
    (void)write_startup_error_log(message);
    return 1;
  }
  if (start.quit_on_signals) quit_on_signals(*shell);
  return (*shell)->run(on_run_event);
}

void run_main(ProgramStart start) { end_process(run_program(std::move(start))); }

}  // namespace vaskel
