// The browser shell's loopback server: serves the page set over HTTP on 127.0.0.1 at a
// random port and carries the command channel over one WebSocket path. Requests whose Host
// is not this server, and WebSocket handshakes whose Origin is not this server's own origin,
// are refused with 403, so that no other site or name can reach the channel.
// Each connection has a thread of its own; handlers run on those threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "base/result.h"

namespace vaskel::browser {

struct HttpRequest {
  std::string method;
  std::string target;
  std::map<std::string, std::string> headers;  // names in lower case

  std::string header(std::string_view name) const;
};

// The request line and headers, up to the blank line; an error for anything malformed.
Result<HttpRequest> parse_request_head(std::string_view head);

// The page-set key of a request target ("/js/app.js?x=1" -> "/js/app.js"; "/" ->
// "/index.html"); none for an escape that does not decode, a NUL byte, a backslash, or a "."
// or ".." segment.
std::optional<std::string> page_path_for_target(std::string_view target);


inline constexpr std::string_view kChannelPath = "/__vaskel__/ipc";
inline constexpr std::size_t kMaxMessageBytes = 64u << 20;

class PageServer {
 public:
  // One WebSocket client. Sending is safe from any thread; after close nothing is sent.
  class Connection {
   public:
    explicit Connection(int fd) : fd_(fd) {}
    bool send_text(std::string_view text);
    void close(std::uint16_t code = 1000);
    // The query of the handshake's target ("label=main"), as the client sent it.
    const std::string& query() const { return query_; }

   private:
    friend class PageServer;
    bool send_raw(std::string_view bytes);
    Mutex mutex_;
    const int fd_;
    bool closed_ VASKEL_GUARDED_BY(mutex_) = false;
    std::string query_;
  };
  using ConnectionPtr = std::shared_ptr<Connection>;

  struct Handlers {
    // The bytes of a page-set file; none: 404.
    std::function<std::optional<std::string>(const std::string& page_path)> page_bytes;
    std::function<void(const ConnectionPtr&)> on_open;
    std::function<void(const ConnectionPtr&, std::string text)> on_text;
    std::function<void(const ConnectionPtr&)> on_close;
  };

  // Listens on 127.0.0.1 at a port the system picks (or `port` when not 0).
  static Result<std::unique_ptr<PageServer>> start(Handlers handlers, std::uint16_t port = 0);
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT"
  std::string origin() const;
  // Closes the listener and every connection and joins their threads. Idempotent.
  void stop();

 private:
  PageServer(Handlers handlers, int listen_fd, std::uint16_t port);
  void accept_loop();
  void serve(int fd);
  void serve_websocket(int fd, const HttpRequest& request, std::string early_bytes);

  Handlers handlers_;
  const int listen_fd_;
  const std::uint16_t port_;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  Mutex mutex_;
  std::vector<std::thread> threads_ VASKEL_GUARDED_BY(mutex_);
  std::vector<int> open_fds_ VASKEL_GUARDED_BY(mutex_);
};

}  // namespace vaskel::browser
