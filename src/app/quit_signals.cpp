/*
 * Turns quit signals into an ordinary function call by way of a pipe. The handler writes the
 * signal's number as one byte, and a detached thread blocked on the read end passes it to the
 * callback, which may therefore lock and allocate as a handler may not. SIGTERM, 15 on Linux,
 * arrives as on_signal(15).
 */
#include "app/quit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

namespace vaskel {
namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end, for the handler; -1 until installed.
std::atomic<int> g_signal_pipe{-1};
std::atomic<bool> g_installed{false};

// Can interrupt a thread anywhere, so it makes only async-signal-safe calls and restores errno for
// the interrupted code.
extern "C" void on_quit_signal(int signal_number) {
  int saved = errno;
  int descriptor = g_signal_pipe.load();
  if (descriptor >= 0) {
    unsigned char byte = static_cast<unsigned char>(signal_number);
    // Non-blocking: when the pipe is full a quit is under way already.
    (void)::write(descriptor, &byte, 1);
  }
  errno = saved;
}

void watch(int read_end, std::function<void(int)> on_signal) {
  for (;;) {
    unsigned char byte = 0;
    ssize_t got = ::read(read_end, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    on_signal(byte);
  }
}

}  // namespace

Status install_quit_signals(std::function<void(int signal_number)> on_signal) {
  if (g_installed.exchange(true)) return make_error("quit signals installed already");
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return make_error(std::string("pipe: ") + std::strerror(errno));
  // Only the write end becomes non-blocking; the read end must block, or the watcher would get
  // EAGAIN and return.
  int flags = fcntl(ends[1], F_GETFL);
  (void)fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
  try {
    std::thread(watch, ends[0], std::move(on_signal)).detach();
  } catch (const std::system_error& error) {
    ::close(ends[0]);
    ::close(ends[1]);
    return make_error(std::string("signal watcher: ") + error.what());
  }
  // Stored before the handlers are installed, so the first signal already finds the pipe.
  g_signal_pipe.store(ends[1]);
  struct sigaction action {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : kQuitSignals) {
    if (::sigaction(signal_number, &action, nullptr) != 0) {
      return make_error(std::string("sigaction: ") + std::strerror(errno));
    }
  }
  return {};
}

}  // namespace vaskel
