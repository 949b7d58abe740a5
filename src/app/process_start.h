// The process entry: single instance first (a second start hands over to the running one and
// ends with 0; a start that can neither hand over nor take the data folder's lock says so on
// standard error and in kesto-startup-error.log and ends with 1 before it reads any data),
// then the window shell is built with the program's callbacks and run until a
// quit path ends it. When the shell cannot be built, the failure line goes to standard error
// and into kesto-startup-error.log, and the exit code is 1.
// Thread: the main thread; the single-instance listener and the signal watcher get threads
// of their own that live as long as the process.
#pragma once

#include <iosfwd>
#include <string>

#include "app/setup.h"
#include "base/result.h"
#include "core/dispatcher.h"
#include "shell/shell.h"

namespace vaskel {

// Starts the process's scheduler thread (once per process).
SchedulerStarter program_scheduler();

struct ProgramStart {
  ShellBuilder build_shell;
  // The shell's own name inside the failure message ("WebKitGTK").
  std::string shell_name;
  PageSet pages;
  std::string icon_png;
  // The scheduler of the reminders: the process's scheduler thread unless replaced (a test's
  // empty starter runs none).
  SchedulerStarter start_scheduler = program_scheduler();
  // Where the failure line and the setup's failures are printed; null: standard error.
  std::ostream* diagnostics = nullptr;
  // SIGTERM, SIGINT and SIGHUP take the tray's quit (the desktop program; tests leave it off).
  bool quit_on_signals = true;
};

// Registers every command of the program with `registry`; a name registered already is
// passed over, so a second call changes nothing.
void register_program_commands(CommandRegistry& registry);

// The program's shell configuration around `pages`: dispatch over the process's registry (its
// commands registered once per process), the setup step, the window-event callback, and the
// announced states told to a page when it subscribes (core/standing_events.h).
ShellConfig program_shell_config(PageSet pages, SetupOptions setup);

// Everything up to the end of the shell's loop; returns the exit code the process must end
// with: 0 when a running instance answered or after a quit, 1 when the data folder is locked
// by another process or the shell was not built.
int run_program(ProgramStart start);

// run_program, then the process ends with its code (standard output and error flushed first,
// no static destructor run).
[[noreturn]] void run_main(ProgramStart start);

}  // namespace vaskel
