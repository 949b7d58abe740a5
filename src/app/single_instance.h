// The single-instance handshake over a loopback TCP port: the first start listens on
// 127.0.0.1 at the port and answers later starts, which ask it to bring its main window
// forward and then exit. Both texts are fixed, 11 bytes each, the same in every copy.
//
// Sockets are close-on-exec (no child process inherits the port), the listener sets
// SO_REUSEADDR (a restart finds the port in TIME_WAIT otherwise and would run unprotected),
// and every send uses MSG_NOSIGNAL (a peer that hung up must not kill us with SIGPIPE).
// Thread: the listener loop runs on its own thread for the life of the process; everything
// else is called from the main thread at start.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "shell/shell.h"

namespace vaskel {

inline constexpr std::uint16_t kDefaultSingleInstancePort = 14537;
inline constexpr std::string_view kSingleInstancePortVariable = "TARN_PORT";
inline constexpr std::string_view kInstanceRequestText = "vaskel/show";
inline constexpr std::string_view kInstanceAnswerText = "vaskel/okay";
inline constexpr std::size_t kHandshakeBufferBytes = 32;
inline constexpr int kListenBacklog = 128;
inline constexpr std::int64_t kConnectTimeoutMs = 800;
inline constexpr std::int64_t kHandshakeReadTimeoutMs = 500;
// A second start waits this many times this long for the first one's setup to store its
// application handle, then drops the request.
inline constexpr int kActivationTries = 20;
inline constexpr std::int64_t kActivationStepMs = 100;
// Connections waiting for their one read at once; beyond, the oldest is closed.
inline constexpr std::size_t kMaxWaitingConnections = 64;

// The port from the variable's value (none: unset): trimmed, one leading "+" allowed,
// decimal, 1..65535; everything else (not UTF-8, empty, "-1", 0, 70000, words) the default.
std::uint16_t parse_single_instance_port(std::optional<std::string_view> value);
// The same, read from TARN_PORT.
std::uint16_t single_instance_port();

// An owned socket descriptor, closed with the object.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int descriptor) : descriptor_(descriptor) {}
  Socket(Socket&& other) noexcept : descriptor_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  int get() const { return descriptor_; }
  bool valid() const { return descriptor_ >= 0; }
  int release();

 private:
  int descriptor_ = -1;
};

// Binds and listens on 127.0.0.1 at `port` (0: any free port, for tests). Error: the system's
// text of the step that failed.
Result<Socket> bind_single_instance_listener(std::uint16_t port);
// The port a bound socket listens on; 0 when it cannot be read.
std::uint16_t local_port(const Socket& socket);

struct HandshakeTimeouts {
  std::int64_t connect_ms = kConnectTimeoutMs;
  std::int64_t read_ms = kHandshakeReadTimeoutMs;
};

// The second start's side: connects, sends the request text, reads once. True only when that
// one read returned exactly the answer text; every failure or time-out gives false.
bool ask_running_instance(std::uint16_t port, HandshakeTimeouts timeouts = {});

// What the listener needs besides its socket; the defaults are the program's.
struct ListenerHooks {
  // The application handle once setup has stored it; null before.
  std::function<ShellPtr()> application_handle;
  std::function<void(Shell&)> activate;             // activate_main_window
  std::function<void(std::int64_t ms)> sleep_ms;     // the waits for the handle
  std::int64_t read_timeout_ms = kHandshakeReadTimeoutMs;
};
ListenerHooks default_listener_hooks();

// One accepted connection: reads once; on exactly the request text writes the answer, then
// waits for the application handle and brings the main window forward. Closes it.
void serve_single_instance_connection(Socket connection, const ListenerHooks& hooks);

// Body of the listener thread. Connections are served side by side: each waits for its one
// read until its own deadline (hooks.read_timeout_ms after its accept) without holding up the
// others, and each answered request waits for the handle on a thread of its own, so idle
// connections never make a second start run as a second instance. A failed accept is passed
// over after a short pause (so a shortage of descriptors cannot spin the thread); returns
// only when the listening socket itself is unusable (closed or shut down), after the
// activations under way have ended.
void single_instance_listener(Socket listener, ListenerHooks hooks);

}  // namespace vaskel
