// "list_plans" of 10,000 plans through the browser shell, against the floor of its transport:
// a command answering a constant text of the same size. Both go the whole way a page's call
// goes: a WebSocket frame to the shell, the dispatcher on the shell's main loop, the answer
// frame back, read whole by the client.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "commands/plan_commands.h"
#include "core/app_state.h"
#include "core/dispatcher.h"
#include "shell/browser/browser_shell.h"
#include "shell/browser/page_server.h"
#include "store/time_text.h"

namespace vaskel {
namespace {

constexpr std::int64_t kNow = 1749988800000;  // 2025-06-15T12:00:00Z

// Plans are an hour apart: plan i was created i hours before kNow and is due i - 5000 hours from
// it, so plan 0 lies 5,000 hours back, plan 5000 falls exactly on kNow and plan 9999 is 4,999
// hours ahead. Every tenth one is pending, 1,000 in all.
std::shared_ptr<GuardedStore> ten_thousand_plans() {
  auto store = std::make_shared<GuardedStore>();
  for (int i = 0; i < 10000; ++i) {
    store->store.plans.push_back(Json{{"id", "plan-" + std::to_string(i)},
                                      {"title", "季度汇报材料整理 " + std::to_string(i)},
                                      {"content", "与\"财务\"核对数字，准备会议纪要\n第二行"},
                                      {"status", i % 10 == 0 ? "pending" : "done"},
                                      {"ackAt", nullptr},
                                      {"importance", 3},
                                      {"repeat", "none"},
                                      {"tags", Json::array({"工作", "汇报"})},
                                      {"remindOffsets", Json::array({600000})},
                                      {"createdAt", format_ms_iso(kNow - i * 3600000LL)},
                                      {"updatedAt", format_ms_iso(kNow - i * 3600000LL)},
                                      {"remindAt", format_ms_iso(kNow + (i - 5000) * 3600000LL)}});
  }
  // The loop pushes straight into the vector, so the index is rebuilt once, after the last plan is
  // in place.
  reindex_plans(store->store);
  return store;
}

// A page's end of the channel: just enough RFC 6455 for one client.
class ChannelClient {
 public:
  // Blocks until the upgrade is answered, and only then sends the hello, as frames may follow only
  // a completed handshake. Throws if the connection or the upgrade fails.
  ChannelClient(std::uint16_t port, const std::string& key, const std::string& label) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("connect");
    const std::string host = "127.0.0.1:" + std::to_string(port);
    send_all("GET " + std::string(browser::kChannelPath) + " HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
             "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    while (buffer_.find("\r\n\r\n") == std::string::npos) receive();
    if (buffer_.rfind("HTTP/1.1 101", 0) != 0) throw std::runtime_error("no upgrade: " + buffer_);
    // Cuts just past the blank line: bytes received behind the headers already belong to the first
    // frame and must stay for next_text.
    buffer_.erase(0, buffer_.find("\r\n\r\n") + 4);
    send_text(dump_compact(Json{{"type", "hello"}, {"key", key}, {"label", label}}));
  }
  ~ChannelClient() { ::close(fd_); }

  // Sends one final text frame (0x81), masked as RFC 6455 demands of a client. The text may have
  // at most 65,535 bytes, since the 64-bit length form is not written. A text of 300 bytes gets
  // the length bytes 0xFE, 0x01, 0x2C.
  void send_text(const std::string& text) {
    std::string frame(1, '\x81');
    const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
    if (text.size() < 126) {
      frame += static_cast<char>(0x80 | text.size());
    } else {
      frame += static_cast<char>(0x80 | 126);
      frame += static_cast<char>(text.size() >> 8);
      frame += static_cast<char>(text.size() & 0xff);
    }
    frame.append(reinterpret_cast<const char*>(mask), 4);
    // The mask repeats every four bytes; the receiver undoes it with the same XOR.
    for (std::size_t i = 0; i < text.size(); ++i) frame += static_cast<char>(text[i] ^ mask[i % 4]);
    send_all(frame);
  }

  // The payload of the next server frame (the server sends whole, unmasked frames).
  std::string next_text() {
    for (;;) {
      if (buffer_.size() >= 2) {
        // Values up to 125 are the length itself; 126 and 127 announce a 2-byte or 8-byte
        // big-endian length. With 126, 0x01, 0x2C the payload has 300 bytes and starts at offset
        // 4, so 304 bytes must be buffered.
        std::size_t length = static_cast<unsigned char>(buffer_[1]) & 0x7f;
        std::size_t head = 2;
        if (length == 126) {
          head = 4;
          if (buffer_.size() >= head) length = (byte(2) << 8) | byte(3);
        } else if (length == 127) {
          head = 10;
          if (buffer_.size() >= head) {
            length = 0;
            for (int i = 2; i < 10; ++i) length = (length << 8) | byte(i);
          }
        }
        // While the extended length is incomplete, `length` still holds the marker 126 or 127;
        // testing `head` first keeps that from being used as a size.
        if (buffer_.size() >= head && buffer_.size() >= head + length) {
          std::string payload = buffer_.substr(head, length);
          // One receive may bring several frames, so the bytes after this one are kept for the
          // next call.
          buffer_.erase(0, head + length);
          return payload;
        }
      }
      receive();
    }
  }

 private:
  // Through unsigned char, because a plain char may be signed and a byte from 0x80 up would then
  // widen to a huge size_t.
  std::size_t byte(int i) const { return static_cast<unsigned char>(buffer_[i]); }
  void send_all(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
      // into an error return instead of a SIGPIPE that would end the process.
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send");
      sent += static_cast<std::size_t>(n);
    }
  }
  void receive() {
    char chunk[1 << 16];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    // Zero means the peer closed the connection; throwing here ends the loops that wait for more
    // bytes.
    if (n <= 0) throw std::runtime_error("recv");
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }

  int fd_ = -1;
  // Received but not yet consumed: possibly part of a frame, or more than one.
  std::string buffer_;
};

// The shell with the program's plan commands and "constant_text", its loop on its own thread.
class ShellUnderTest {
 public:
  ShellUnderTest() {
    (void)register_plan_commands(command_registry());
    store_ = ten_thousand_plans();
    {
      MutexLock lock(store_->mutex);
      // Letters only, so that a string answer needs no escaping: the floor of the transport.
      constant_ = std::string(plans_list_text(store_->store).size(), 'a');
    }
    ShellConfig config;
    // Runs on the loop thread. It reads constant_ without a lock, which holds because the text is
    // set before that thread starts and never changes afterwards.
    config.command_handler = [this](Shell& shell, const CommandCall& call, const CommandResponder& reply) {
      if (call.name == "constant_text") {
        reply.resolve(Json(constant_));
        return true;
      }
      return dispatch_command(shell, call, reply);
    };
    auto built = browser::BrowserShell::build(std::move(config), [](Shell&) {}, [](const Json&) {});
    if (!built) throw std::runtime_error(built.error());
    shell_ = *built;
    shell_->manage(make_app_state(store_));
    // The thread holds its own reference to the shell. With the loop running there, this thread is
    // free to block on the socket like a separate client.
    loop_ = std::thread([shell = shell_] { shell->run({}); });
    WindowOptions window;
    window.label = "main";
    window.page = "index.html";
    if (Status made = shell_->create_window(window); !made) throw std::runtime_error(made.error());
    const std::string origin = shell_->origin();
    client_ = std::make_unique<ChannelClient>(static_cast<std::uint16_t>(std::stoi(origin.substr(origin.rfind(':') + 1))),
                                              shell_->invoke_key(), "main");
  }
  // The client disconnects first, then the loop is asked to end and joined before the server
  // stops. The join must precede the members' destruction: the command handler uses `this`, and
  // destroying a joinable std::thread terminates the process.
  ~ShellUnderTest() {
    client_.reset();
    shell_->request_exit(0);
    loop_.join();
    shell_->stop_server();
  }

  // Sends one command without arguments and waits for its answer, returning the size of the whole
  // frame payload, envelope included. The name is pasted into the JSON as is, so it must need no
  // escaping. The id can stay 1 because no second call starts before the answer is read.
  std::size_t call(const char* command) {
    client_->send_text(R"({"type":"invoke","id":1,"command":")" + std::string(command) + R"(","args":{},"key":")" +
                       shell_->invoke_key() + "\"}");
    for (;;) {
      std::string frame = client_->next_text();
      // Frames without an "answer" member, such as events, are read and skipped.
      if (frame.find("\"answer\"") != std::string::npos) return frame.size();
    }
  }

 private:
  std::shared_ptr<GuardedStore> store_;
  std::string constant_;
  std::shared_ptr<browser::BrowserShell> shell_;
  std::thread loop_;
  std::unique_ptr<ChannelClient> client_;
};

// Building the plans, the shell and the connection happens before the loop and is not timed. The
// size of the last answer is reported as frame_bytes, so the two benchmarks can be checked for
// comparable payloads.
void run_command(benchmark::State& state, const char* command) {
  ShellUnderTest shell;
  std::size_t bytes = 0;
  for (auto _ : state) bytes = shell.call(command);
  state.counters["frame_bytes"] = static_cast<double>(bytes);
}

void BM_ListPlansThroughBrowserShell(benchmark::State& state) { run_command(state, "list_plans"); }
void BM_ConstantTextThroughBrowserShell(benchmark::State& state) { run_command(state, "constant_text"); }

BENCHMARK(BM_ListPlansThroughBrowserShell)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstantTextThroughBrowserShell)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vaskel
