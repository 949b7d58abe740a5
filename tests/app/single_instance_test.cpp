#include "app/single_instance.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "shell/headless/headless_shell.h"

namespace vaskel {
namespace {

TEST(SingleInstancePortTest, ParsesTheVariable) {
  struct Case {
    std::optional<std::string> value;
    std::uint16_t port;
  };
  const Case cases[] = {
      {std::nullopt, 14537},
      {"15000", 15000},
      {"  15000\t", 15000},
      {"+15000", 15000},
      {"\u300015000\u3000", 15000},  // ideographic spaces
      {"65535", 65535},
      {"1", 1},
      {"0", 14537},
      {"-1", 14537},
      {"65536", 14537},
      {"70000", 14537},
      {"99999999999999999999", 14537},
      {"word", 14537},
      {"15000x", 14537},
      {"15 000", 14537},
      {"++15000", 14537},
      {"+", 14537},
      {"", 14537},
      {"   ", 14537},
      {"\xff\xfe", 14537},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("<unset>"));
    std::optional<std::string_view> value;
    if (c.value) value = *c.value;
    EXPECT_EQ(parse_single_instance_port(value), c.port);
  }
}

// A loopback peer for the client side: accepts one connection and runs `behave` on it.
class FakePeer {
 public:
  explicit FakePeer(std::function<void(int connection)> behave) {
    Result<Socket> bound = bind_single_instance_listener(0);
    if (!bound) throw std::runtime_error(bound.error());
    listener_ = std::move(*bound);
    port_ = local_port(listener_);
    thread_ = std::thread([this, behave = std::move(behave)] {
      int connection = ::accept(listener_.get(), nullptr, nullptr);
      if (connection < 0) return;
      behave(connection);
      ::close(connection);
    });
  }
  ~FakePeer() {
    ::shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
  }
  std::uint16_t port() const { return port_; }

 private:
  Socket listener_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

std::string read_some(int connection) {
  char buffer[64];
  ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

constexpr HandshakeTimeouts kShortTimeouts{200, 100};

TEST(AskRunningInstanceTest, StartsNormallyUnlessTheReplyIsExactlyTheAnswer) {
  struct Case {
    const char* name;
    std::string reply;
    bool answered;
  };
  const Case cases[] = {
      {"the answer", std::string(kInstanceAnswerText), true},
      {"shorter", std::string(kInstanceAnswerText.substr(0, 10)), false},
      {"longer", std::string(kInstanceAnswerText) + "!", false},
      {"different", "HTTP/1.1 40", false},
      {"the request echoed", std::string(kInstanceRequestText), false},
      {"hang up", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::promise<std::string> request;
    FakePeer peer([&](int connection) {
      request.set_value(read_some(connection));
      if (!c.reply.empty()) ::send(connection, c.reply.data(), c.reply.size(), MSG_NOSIGNAL);
    });
    EXPECT_EQ(ask_running_instance(peer.port(), kShortTimeouts), c.answered);
    EXPECT_EQ(request.get_future().get(), kInstanceRequestText);
  }
}

TEST(AskRunningInstanceTest, ASilentPeerOrNoPeerMeansStartNormally) {
  std::promise<void> done;
  auto finished = done.get_future();
  {
    FakePeer silent([&](int) { finished.wait(); });
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(ask_running_instance(silent.port(), kShortTimeouts));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    done.set_value();
  }
  // A port nobody listens on: the listener above is gone.
  Result<Socket> probe = bind_single_instance_listener(0);
  ASSERT_TRUE(probe);
  std::uint16_t free_port = local_port(*probe);
  *probe = Socket();
  EXPECT_FALSE(ask_running_instance(free_port, kShortTimeouts));
}

TEST(SingleInstanceListenerTest, ASecondListenerOnThePortIsRefusedAndSocketsCloseOnExec) {
  Result<Socket> first = bind_single_instance_listener(0);
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(fcntl(first->get(), F_GETFD) & FD_CLOEXEC);
  Result<Socket> second = bind_single_instance_listener(local_port(*first));
  EXPECT_FALSE(second) << "SO_REUSEADDR must not let two instances listen";
}

// A listener thread with counting hooks, on a free port.
class ListenerUnderTest {
 public:
  explicit ListenerUnderTest(std::function<ShellPtr()> handle, std::int64_t read_timeout_ms = 100) {
    Result<Socket> bound = bind_single_instance_listener(0);
    if (!bound) throw std::runtime_error(bound.error());
    descriptor_ = bound->get();
    port_ = local_port(*bound);
    ListenerHooks hooks;
    hooks.application_handle = std::move(handle);
    hooks.activate = [this](Shell&) { ++activations; };
    hooks.sleep_ms = [this](std::int64_t ms) { slept_ms += ms; };
    hooks.read_timeout_ms = read_timeout_ms;
    thread_ = std::thread(single_instance_listener, std::move(*bound), std::move(hooks));
  }
  ~ListenerUnderTest() { stop(); }
  // Ends the loop once the connection being served is done (accept then fails with EINVAL).
  void stop() {
    if (!thread_.joinable()) return;
    ::shutdown(descriptor_, SHUT_RDWR);
    thread_.join();
  }
  std::uint16_t port() const { return port_; }

  std::atomic<int> activations{0};
  std::atomic<std::int64_t> slept_ms{0};

 private:
  int descriptor_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

Socket connect_to(std::uint16_t port) {
  Socket connection(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("connect failed");
  }
  return connection;
}

std::shared_ptr<HeadlessShell> a_shell() {
  auto built = HeadlessShell::build(ShellConfig{});
  if (!built) throw std::runtime_error(built.error());
  return *built;
}

TEST(SingleInstanceListenerTest, AnswersAndBringsTheMainWindowForward) {
  std::shared_ptr<HeadlessShell> shell = a_shell();
  ListenerUnderTest listener([shell] { return shell; });
  EXPECT_TRUE(ask_running_instance(listener.port(), kShortTimeouts));
  // The activation follows the answer, on a thread of its own; the listener joins it at its end.
  EXPECT_TRUE(ask_running_instance(listener.port(), kShortTimeouts));
  listener.stop();
  EXPECT_EQ(listener.activations.load(), 2);
  EXPECT_EQ(listener.slept_ms.load(), 0);
}

TEST(SingleInstanceListenerTest, WaitsForTheHandleAtMostTwentyStepsOfOneTenthSecond) {
  std::shared_ptr<HeadlessShell> shell = a_shell();
  std::atomic<int> asked{0};
  {
    // The handle is stored while the request waits: found at the fourth look.
    ListenerUnderTest listener([&]() -> ShellPtr { return ++asked >= 4 ? shell : nullptr; });
    EXPECT_TRUE(ask_running_instance(listener.port(), kShortTimeouts));
    EXPECT_TRUE(ask_running_instance(listener.port(), kShortTimeouts));  // not held up by the first
    listener.stop();
    EXPECT_EQ(listener.activations.load(), 2);
    EXPECT_EQ(listener.slept_ms.load(), 300);
  }
  ListenerUnderTest never([]() -> ShellPtr { return nullptr; });
  EXPECT_TRUE(ask_running_instance(never.port(), kShortTimeouts)) << "the answer never waits";
  EXPECT_TRUE(ask_running_instance(never.port(), kShortTimeouts));
  never.stop();
  EXPECT_EQ(never.activations.load(), 0);
  EXPECT_EQ(never.slept_ms.load(), 2 * 20 * 100) << "twenty looks per request, then dropped";
}

TEST(SingleInstanceListenerTest, IgnoresAnythingButTheWholeRequestInOneRead) {
  std::shared_ptr<HeadlessShell> shell = a_shell();
  ListenerUnderTest listener([shell] { return shell; });
  struct Case {
    const char* name;
    std::string first_write;
  };
  const Case cases[] = {
      {"first half of a split request", std::string(kInstanceRequestText.substr(0, 5))},
      {"a different text", "GET / HTTP/"},
      {"the request and more", std::string(kInstanceRequestText) + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Socket connection = connect_to(listener.port());
    ASSERT_EQ(::send(connection.get(), c.first_write.data(), c.first_write.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(c.first_write.size()));
    // The listener answers nothing and closes: the read ends with end of stream.
    EXPECT_EQ(read_some(connection.get()), "");
  }
  // A client that sends nothing is closed after the read time-out; the next is served.
  Socket silent = connect_to(listener.port());
  EXPECT_TRUE(ask_running_instance(listener.port(), {200, 1000}));
  EXPECT_EQ(read_some(silent.get()), "");
  listener.stop();
  EXPECT_EQ(listener.activations.load(), 1);
}

// Idle local connections, more of them than the listener keeps waiting, never hold up a real
// second start: each waits for its read on its own deadline (a minute here), and the oldest
// gives way when too many wait. Served one at a time, the second start's read would time out
// and it would run as a second instance.
TEST(SingleInstanceListenerTest, IdleConnectionsDoNotHoldUpASecondStart) {
  std::shared_ptr<HeadlessShell> shell = a_shell();
  ListenerUnderTest listener([shell] { return shell; }, 60000);
  std::vector<Socket> idle;
  for (std::size_t i = 0; i < kMaxWaitingConnections + 6; ++i) idle.push_back(connect_to(listener.port()));
  EXPECT_TRUE(ask_running_instance(listener.port(), kShortTimeouts));
  EXPECT_TRUE(ask_running_instance(listener.port(), kShortTimeouts));
  // The oldest idle ones were closed to make room; the newest still wait for their request.
  const timeval bound{10, 0};  // a bound on a hang only
  ASSERT_EQ(::setsockopt(idle.front().get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound), 0);
  char byte = 0;
  EXPECT_EQ(::recv(idle.front().get(), &byte, 1, 0), 0) << "the oldest idle connection is closed";
  Socket& newest = idle.back();
  ASSERT_EQ(::send(newest.get(), kInstanceRequestText.data(), kInstanceRequestText.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(kInstanceRequestText.size()));
  EXPECT_EQ(read_some(newest.get()), kInstanceAnswerText);
  listener.stop();
  EXPECT_EQ(listener.activations.load(), 3);
}

}  // namespace
}  // namespace vaskel
