// SIGTERM, SIGINT and SIGHUP (logout, shutdown, kill, Ctrl+C) end the program through the
// tray's quit, so nothing pending is lost. The handler only writes one byte to a self-pipe;
// a watcher thread reads it and runs the given action, which hands the quit to the main
// thread. Installed once per process.
#pragma once

#include <functional>

#include "base/result.h"

namespace vaskel {

// Installs the handlers and starts the watcher; `on_signal` runs on the watcher thread, once
// per signal received. Error when a handler, the pipe or the thread cannot be set up (the
// default actions then stay). A second call is refused.
Status install_quit_signals(std::function<void(int signal_number)> on_signal);

}  // namespace vaskel
