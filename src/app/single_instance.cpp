/*
 * Lets a second start hand over to the copy already running through one short exchange of fixed
 * texts. The asking side connects, sends and reads once, each wait bounded by a time-out. The
 * listening side runs one poll loop over the listening socket and the accepted connections; a
 * connection is read once, answered if its text matches, and then closed. Activation of the main
 * window is moved to separate threads, since the application handle may not be stored yet. Owned
 * sockets close on every return path, and the loop leaves only after its activations have
 * finished.
 */
#include "app/single_instance.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/decimal.h"
#include "base/mutex.h"
#include "base/socket_send.h"
#include "base/utf8.h"
#include "core/app_state.h"
#include "windows/main_window.h"

namespace vaskel {
namespace {

// A failed accept waits this long before the next one.
constexpr std::int64_t kAcceptRetryMs = 100;

// Reads errno, so call it straight after the failing call. A failed bind gives "bind: " followed
// by the system's text.
std::string system_error_text(const char* step) {
  return std::string(step) + ": " + std::strerror(errno);
}

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Splits the milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. Zero
// would mean waiting without limit, not returning at once.
void set_receive_timeout(int descriptor, std::int64_t ms) {
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(ms / 1000);
  timeout.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  (void)setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

// One read of at most the handshake buffer; none on an error or a time-out.
std::optional<std::string> read_once(int descriptor) {
  // The buffer is larger than the 11-byte texts on purpose: a longer message arrives with its
  // extra bytes and fails the exact comparison instead of being cut to a match.
  char buffer[kHandshakeBufferBytes];
  for (;;) {
    ssize_t got = ::recv(descriptor, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    // A peer that closed without sending gives an empty string here, which the callers' comparison
    // rejects.
    return std::string(buffer, static_cast<std::size_t>(got));
  }
}

// Connects in non-blocking mode so that the wait can be bounded, then puts the old flags back,
// because the send and the timed read that follow expect a blocking socket. After a failure the
// flags may stay changed; the caller drops the socket.
bool connect_with_timeout(int descriptor, std::uint16_t port, std::int64_t timeout_ms) {
  sockaddr_in address = loopback_address(port);
  int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0) return false;
  int result = ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (result < 0 && errno != EINPROGRESS) return false;
  if (result < 0) {
    pollfd watched{descriptor, POLLOUT, 0};
    // The deadline is fixed before the loop so that signals cannot stretch the wait: interrupted
    // after 300 of 800 ms, the next poll gets about 500.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left < 0) left = 0;
      int ready = ::poll(&watched, 1, static_cast<int>(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      break;
    }
    // A refused connection also makes the socket ready, so readiness alone proves nothing;
    // SO_ERROR holds the real outcome.
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) < 0 || error != 0) {
      return false;
    }
  }
  return fcntl(descriptor, F_SETFL, flags) == 0;
}

}  // namespace

std::uint16_t parse_single_instance_port(std::optional<std::string_view> value) {
  if (!value || !is_valid_utf8(*value)) return kDefaultSingleInstancePort;
  const std::optional<std::uint16_t> port = parse_decimal<std::uint16_t>(trim(*value), DecimalSign::kPlus);
  if (!port || *port == 0) return kDefaultSingleInstancePort;
  return *port;
}

std::uint16_t single_instance_port() {
  // The name is copied into a string because getenv needs a terminating zero, which a string_view
  // does not promise.
  const char* value = std::getenv(std::string(kSingleInstancePortVariable).c_str());
  if (value == nullptr) return parse_single_instance_port(std::nullopt);
  return parse_single_instance_port(std::string_view(value));
}

Socket& Socket::operator=(Socket&& other) noexcept {
  // Without this check a self-move would close the descriptor and then keep its dead number.
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = other.release();
  }
  return *this;
}

Socket::~Socket() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

// Hands ownership to the caller, who must close the descriptor; the -1 left behind keeps the
// destructor from closing it too.
int Socket::release() {
  int descriptor = descriptor_;
  descriptor_ = -1;
  return descriptor;
}

Result<Socket> bind_single_instance_listener(std::uint16_t port) {
  Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.valid()) return make_error(system_error_text("socket"));
  int on = 1;
  // Has to be set before bind, which is where the address is checked for being in use.
  if (setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0) {
    return make_error(system_error_text("setsockopt"));
  }
  sockaddr_in address = loopback_address(port);
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
    return make_error(system_error_text("bind"));
  }
  if (::listen(listener.get(), kListenBacklog) < 0) return make_error(system_error_text("listen"));
  return listener;
}

std::uint16_t local_port(const Socket& socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) < 0) return 0;
  return ntohs(address.sin_port);
}

// With the default time-outs the connect and the read wait at most about 1.3 s together. An answer
// that arrives in pieces counts as a failure, as there is no second read.
bool ask_running_instance(std::uint16_t port, HandshakeTimeouts timeouts) {
  Socket connection(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!connection.valid()) return false;
  if (!connect_with_timeout(connection.get(), port, timeouts.connect_ms)) return false;
  if (!send_all(connection.get(), kInstanceRequestText)) return false;
  set_receive_timeout(connection.get(), timeouts.read_ms);
  std::optional<std::string> reply = read_once(connection.get());
  return reply && *reply == kInstanceAnswerText;
}

ListenerHooks default_listener_hooks() {
  ListenerHooks hooks;
  // The slot is looked up on each call, so a handle stored after the hooks were made is still
  // found.
  hooks.application_handle = [] { return application_handle_slot().get(); };
  hooks.activate = [](Shell& shell) { activate_main_window(shell); };
  hooks.sleep_ms = [](std::int64_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  return hooks;
}

namespace {

// True means the request was right, not that the answer arrived: the window is activated even when
// the asker has already hung up.
bool answer_request(int descriptor) {
  std::optional<std::string> request = read_once(descriptor);
  if (!request || *request != kInstanceRequestText) return false;
  // The answer goes first, so the second start exits at once whatever happens next.
  (void)send_all(descriptor, kInstanceAnswerText);
  return true;
}

// Tries first and sleeps after, so a stored handle is used without delay; otherwise 20 tries of
// 100 ms give up after about 2 s. The activation runs on the calling thread.
void activate_when_ready(const ListenerHooks& hooks) {
  for (int attempt = 0; attempt < kActivationTries; ++attempt) {
    if (ShellPtr shell = hooks.application_handle ? hooks.application_handle() : nullptr) {
      if (hooks.activate) hooks.activate(*shell);
      return;
    }
    if (hooks.sleep_ms) hooks.sleep_ms(kActivationStepMs);
  }
}

}  // namespace

// Serves a connection entirely on the calling thread, so it can block for the read time-out plus
// the wait for the handle.
void serve_single_instance_connection(Socket connection, const ListenerHooks& hooks) {
  set_receive_timeout(connection.get(), hooks.read_timeout_ms);
  if (answer_request(connection.get())) activate_when_ready(hooks);
}

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// Entries are appended with the same time-out added to a steady clock, so the front one is the
// oldest.
struct Waiting {
  Socket connection;
  SteadyTime deadline;
};

// The activations under way, each on a detached thread of its own (it may wait 2 s for the
// handle) with its own copy of the hooks; the listener waits for them before it returns.
class Activations {
 public:
  ~Activations() {
    MutexLock lock(state_->mutex);
    lock.wait(state_->idle, [&]() VASKEL_REQUIRES(state_->mutex) { return state_->running == 0; });
  }
  void start(const ListenerHooks& hooks) {
    // The thread shares ownership of the state because it still uses the mutex and the condition
    // after the count reaches zero, when the Activations object may be going away.
    std::shared_ptr<State> state = state_;
    auto own_hooks = std::make_shared<const ListenerHooks>(hooks);
    {
      MutexLock lock(state->mutex);
      // Counted before the thread exists; otherwise the destructor could see zero while an
      // activation is about to begin.
      ++state->running;
    }
    try {
      std::thread([state, own_hooks] {
        activate_when_ready(*own_hooks);
        MutexLock lock(state->mutex);
        --state->running;
        state->idle.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      {
        MutexLock lock(state->mutex);
        --state->running;
      }
      activate_when_ready(hooks);  // no thread to spare: on the listener's own
    }
  }

 private:
  struct State {
    Mutex mutex;
    std::condition_variable idle;
    int running VASKEL_GUARDED_BY(mutex) = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

int milliseconds_until(SteadyTime deadline, SteadyTime now) {
  if (deadline <= now) return 0;
  // The cast rounds down, so one is added: with 0.4 ms left, poll gets 1 rather than 0 and does
  // not spin until the deadline. The cap keeps the value within an int, and a capped wait simply
  // goes round the loop again.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
  return static_cast<int>(std::min<std::int64_t>(left, 60000));
}

}  // namespace

void single_instance_listener(Socket listener, ListenerHooks hooks) {
  // Declared first and so destroyed last: the waiting connections are closed before the wait for
  // running activations begins.
  Activations activations;  // waited for on the way out
  std::vector<Waiting> waiting;
  std::vector<pollfd> watched;
  for (;;) {
    SteadyTime now = std::chrono::steady_clock::now();
    // A connection that sent nothing within its deadline is closed; the others are not held up.
    std::erase_if(waiting, [now](const Waiting& w) { return w.deadline <= now; });
    // Rebuilt each round with the listener at index 0, so waiting[i] is always watched[i + 1]. The
    // time-out is the nearest deadline, or -1, which blocks until a connection comes, when none is
    // waiting.
    watched.assign(1, pollfd{listener.get(), POLLIN, 0});
    int timeout = -1;
    for (const Waiting& w : waiting) {
      watched.push_back(pollfd{w.connection.get(), POLLIN, 0});
      const int left = milliseconds_until(w.deadline, now);
      timeout = timeout < 0 ? left : std::min(timeout, left);
    }
    const int ready = ::poll(watched.data(), watched.size(), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      if (hooks.sleep_ms) hooks.sleep_ms(kAcceptRetryMs);
      continue;
    }
    // Each connection gets its one read once it has something (or has hung up).
    for (std::size_t i = waiting.size(); i-- > 0;) {
      if (watched[i + 1].revents == 0) continue;
      Socket connection = std::move(waiting[i].connection);
      waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
      if (answer_request(connection.get())) activations.start(hooks);
    }
    const short listening = watched[0].revents;
    if (listening & POLLNVAL) return;
    if (listening == 0) continue;
    // Accepted sockets are non-blocking, so a read after a false wake-up fails at once instead of
    // stalling the loop.
    const int accepted = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (accepted >= 0) {
      // A flood of idle connections cannot lock later starts out: the oldest gives way.
      if (waiting.size() >= kMaxWaitingConnections) waiting.erase(waiting.begin());
      // The clock is read again because poll may have slept for long; after 10 s asleep, the old
      // time plus 500 ms would already be past.
      now = std::chrono::steady_clock::now();
      waiting.push_back({Socket(accepted), now + std::chrono::milliseconds(hooks.read_timeout_ms)});
      continue;
    }
    if (errno == EBADF || errno == EINVAL || errno == ENOTSOCK) return;
    // These errors concern one connection or one moment, so the loop polls again without a pause.
    if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    if (hooks.sleep_ms) hooks.sleep_ms(kAcceptRetryMs);
  }
}

}  // namespace vaskel
