// The setup step: run once by the shell on the main thread before its loop serves events.
// It stores the application handle, loads the store, starts the saver "plan-flush", registers
// AppState, makes the start-up backup, creates the main window and the tray icon, restores
// the reminder bar, applies launch at login and starts the scheduler, in that order. A step
// that fails is reported (main window, tray) or recorded (launch at login) and the rest run;
// the step always reports success to the shell.
// The store lock is held only for the reads and the backup, never across a window call.
#pragma once

#include <functional>
#include <iosfwd>

#include "base/result.h"
#include "shell/shell.h"

namespace vaskel {

// Starts the scheduler thread with a copy of the application handle; AppState is registered.
using SchedulerStarter = std::function<void(Shell& shell)>;

struct SetupOptions {
  SchedulerStarter start_scheduler;
  // Where the main-window and tray failures are printed; null: standard error.
  std::ostream* diagnostics = nullptr;
};

Status setup_app(Shell& shell, const SetupOptions& options);

// The shell's setup callback over setup_app.
SetupCallback make_setup_callback(SetupOptions options);

}  // namespace vaskel
