// The program's two ways to end: the tray's "退出" (also reached by SIGTERM, SIGINT and SIGHUP)
// and closing the main window while closeAction is "quit". Both set AppState's quitting flag,
// have the saver write what is pending and stop (bounded by 3 s), make the exit backup and end
// with exit code 0; the tray's way also stops the ring and deletes this process's temporary
// ring files. Main thread; no lock is held by the caller.
#pragma once

#include "shell/shell.h"

namespace vaskel {

inline constexpr int kQuitExitCode = 0;

// The "exit-" backup set, under the store lock; nothing is written while backups are off.
// Its result is dropped.
void backup_on_exit(Shell& shell);

// The tray's quit: quitting, save and stop the saver, exit backup, stop the ring, delete this
// process's ring files, end with 0. A second call while already quitting only asks to end.
void quit_from_tray(Shell& shell);

// Closing main with closeAction "quit": as the tray's quit without the ring steps.
void quit_from_main_close(Shell& shell);

// Asks the shell's loop to end with `exit_code`; when that cannot be delivered (the loop has
// ended) the process ends at once, after flushing standard output and error.
void end_program(Shell& shell, int exit_code);

// Ends the process now: flushes stdout and stderr, then _exit, so that no static destructor
// runs while a detached thread still uses the store.
[[noreturn]] void end_process(int exit_code);

}  // namespace vaskel
