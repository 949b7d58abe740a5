/*
 * Answers HTTP on a loopback socket and upgrades one path to a WebSocket, using blocking sockets
 * throughout. accept_loop hands accepted descriptors to threads running serve, which reads one
 * request head, checks it and either sends a page or moves on to serve_websocket; in both cases
 * the thread then closes the descriptor. The mutex of PageServer guards the lists of threads and
 * open descriptors, while each Connection has its own for sends and its closed flag. stop ends
 * blocking calls by shutting sockets down, then joins the accept thread before the connection
 * threads.
 */
#include "shell/browser/page_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/mutex.h"
#include "base/socket_send.h"
#include "base/utf8.h"
#include "shell/browser/websocket.h"
#include "shell/page_set.h"

namespace vaskel::browser {
namespace {

constexpr std::size_t kMaxRequestHead = 16 * 1024;

std::string lower(std::string_view text) { return ascii_lower(text); }

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Whether a comma-separated header value holds `token` (case-insensitive).
bool has_token(std::string_view value, std::string_view token) {
  std::string wanted = lower(token);
  while (!value.empty()) {
    // For "keep-alive, Upgrade" the first pass compares "keep-alive" and the second "upgrade",
    // with the space trimmed. A value without a comma is taken whole as one part.
    std::size_t comma = value.find(',');
    std::string_view part = trim_spaces(value.substr(0, comma));
    if (lower(part) == wanted) return true;
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return false;
}

// The body is the status plus a newline, so "404 Not Found" goes out with Content-Length 14. A
// failed send is ignored, because callers return right after and the connection is closed anyway.
void send_status(int fd, std::string_view status) {
  std::string body(status);
  body += "\n";
  std::string response = "HTTP/1.1 " + std::string(status) +
                         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  send_all(fd, response);
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
  auto found = headers.find(lower(name));
  return found == headers.end() ? std::string() : found->second;
}

Result<HttpRequest> parse_request_head(std::string_view head) {
  HttpRequest request;
  std::size_t line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);
  std::size_t first = line.find(' ');
  std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  // Exactly two spaces are accepted. In "GET /a HTTP/1.1" they are at 3 and 6, which gives the
  // target substr(4, 2), "/a".
  if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
    return make_error("malformed request line");
  }
  request.method = std::string(line.substr(0, first));
  request.target = std::string(line.substr(first + 1, second - first - 1));
  if (line.substr(second + 1).rfind("HTTP/1.", 0) != 0) return make_error("not HTTP/1.x");
  if (request.target.empty() || request.target[0] != '/') return make_error("bad target");
  // `line_end` is the CRLF that ends the line before the next header. When no further CRLF is
  // found, the remaining text is taken as the last header and the loop ends.
  while (line_end != std::string_view::npos) {
    head.remove_prefix(line_end + 2);
    line_end = head.find("\r\n");
    std::string_view header = head.substr(0, line_end);
    if (header.empty()) break;
    std::size_t colon = header.find(':');
    if (colon == std::string_view::npos || colon == 0) return make_error("malformed header");
    std::string name = lower(header.substr(0, colon));
    std::string value(trim_spaces(header.substr(colon + 1)));
    // A repeated Host or Origin could smuggle a second value past the checks.
    if (request.headers.count(name) != 0 && (name == "host" || name == "origin")) {
      return make_error("repeated " + name + " header");
    }
    // For other names a repeated header replaces the earlier value.
    request.headers[name] = value;
  }
  return request;
}

std::optional<std::string> page_path_for_target(std::string_view target) {
  return page_path_from_url_path(target.substr(0, target.find_first_of("?#")));
}

// ---- Connection ----------------------------------------------------------------------------

bool PageServer::Connection::send_raw(std::string_view bytes) {
  // The lock spans the whole send, so frames from different threads do not interleave and none
  // follows the close frame.
  MutexLock lock(mutex_);
  if (closed_) return false;
  return send_all(fd_, bytes);
}

bool PageServer::Connection::send_text(std::string_view text) {
  return send_raw(encode_frame(Opcode::kText, text));
}

void PageServer::Connection::close(std::uint16_t code) {
  MutexLock lock(mutex_);
  if (closed_) return;
  send_all(fd_, encode_close(code));
  closed_ = true;
  // Only our side: the reader drains what the client still sends, so that the close frame
  // is not lost to a reset.
  ::shutdown(fd_, SHUT_WR);
}

// ---- Server --------------------------------------------------------------------------------

Result<std::unique_ptr<PageServer>> PageServer::start(Handlers handlers, std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return make_error(std::string("socket: ") + std::strerror(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 64) != 0) {
    // The text is built before ::close, which may overwrite errno.
    std::string text = std::string("listen on 127.0.0.1: ") + std::strerror(errno);
    ::close(fd);
    return make_error(text);
  }
  // With port 0 the system chose the port at bind time; read it back, since origin() and the Host
  // check depend on it.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  std::unique_ptr<PageServer> server(new PageServer(std::move(handlers), fd, ntohs(address.sin_port)));
  // Started only once the object is complete. The raw pointer stays valid because the destructor's
  // stop() joins this thread.
  server->accept_thread_ = std::thread([raw = server.get()] { raw->accept_loop(); });
  return server;
}

PageServer::PageServer(Handlers handlers, int listen_fd, std::uint16_t port)
    : handlers_(std::move(handlers)), listen_fd_(listen_fd), port_(port) {}

PageServer::~PageServer() { stop(); }

std::string PageServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

void PageServer::stop() {
  // A second caller returns at once, even while the first is still joining. Must not be called
  // from a handler, as it joins the threads that handlers run on.
  if (stopping_.exchange(true)) return;
  ::shutdown(listen_fd_, SHUT_RDWR);
  // The shutdown above makes a blocked accept4 return. With the accept thread joined, neither list
  // can gain entries below.
  if (accept_thread_.joinable()) accept_thread_.join();
  ::close(listen_fd_);
  std::vector<std::thread> threads;
  {
    MutexLock lock(mutex_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
    // Joined outside the lock, because each connection thread takes `mutex_` on its way out and
    // would otherwise wait forever.
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) thread.join();
}

void PageServer::accept_loop() {
  for (;;) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // An interrupted call or a client that left before being accepted is no reason to stop; the
      // error that follows the listener's shutdown is.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    MutexLock lock(mutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    open_fds_.push_back(fd);
    threads_.emplace_back([this, fd] {
      serve(fd);
      // Erasing and closing under one lock keeps stop() from shutting down a descriptor number
      // that the system has already given to something else.
      MutexLock inner(mutex_);
      open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
      ::close(fd);
    });
  }
}

void PageServer::serve(int fd) {
  std::string head;
  char chunk[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    // Checked before each read, so the head may pass the limit by up to one chunk: at 16384 bytes
    // another 4096 can still be added.
    if (head.size() > kMaxRequestHead) return send_status(fd, "431 Request Header Fields Too Large");
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    head.append(chunk, static_cast<std::size_t>(got));
  }
  std::size_t head_end = head.find("\r\n\r\n");
  // Bytes after the head belong to the channel when the client did not wait for our 101.
  std::string rest = head.substr(head_end + 4);
  Result<HttpRequest> parsed = parse_request_head(head.substr(0, head_end + 2));
  if (!parsed) return send_status(fd, "400 Bad Request");
  const HttpRequest& request = *parsed;
  // Only this server's own name: a rebound DNS name reaching 127.0.0.1 is refused.
  if (request.header("host") != "127.0.0.1:" + std::to_string(port_)) {
    return send_status(fd, "403 Forbidden");
  }
  if (request.method != "GET") return send_status(fd, "405 Method Not Allowed");
  std::string_view target = request.target;
  if (target.substr(0, target.find('?')) == kChannelPath) {
    return serve_websocket(fd, request, std::move(rest));
  }
  std::optional<std::string> path = page_path_for_target(target);
  if (!path) return send_status(fd, "400 Bad Request");
  std::optional<std::string> body = handlers_.page_bytes ? handlers_.page_bytes(*path) : std::nullopt;
  if (!body) return send_status(fd, "404 Not Found");
  std::string response = "HTTP/1.1 200 OK\r\nContent-Type: " + page_mime_type(*path) +
                         "\r\nContent-Length: " + std::to_string(body->size()) +
                         "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff"
                         "\r\nConnection: close\r\n\r\n";
  if (send_all(fd, response)) send_all(fd, *body);
}

void PageServer::serve_websocket(int fd, const HttpRequest& request, std::string early_bytes) {
  // A missing Origin reads as an empty string and is refused too.
  if (request.header("origin") != origin()) return send_status(fd, "403 Forbidden");
  std::string key = request.header("sec-websocket-key");
  if (!has_token(request.header("upgrade"), "websocket") ||
      !has_token(request.header("connection"), "upgrade") ||
      request.header("sec-websocket-version") != "13" || key.empty()) {
    return send_status(fd, "400 Bad Request");
  }
  std::string response =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: " + websocket_accept_key(key) + "\r\n\r\n";
  if (!send_all(fd, response)) return;

  auto connection = std::make_shared<Connection>(fd);
  std::size_t question = request.target.find('?');
  // Set without the lock: until on_open no other thread knows this connection.
  if (question != std::string::npos) connection->query_ = request.target.substr(question + 1);
  if (handlers_.on_open) handlers_.on_open(connection);

  MessageReader reader(kMaxMessageBytes);
  reader.append(early_bytes);
  char chunk[16384];
  bool open = true;
  bool first = true;
  while (open) {
    // The first pass skips recv, since bytes that arrived with the handshake may already hold a
    // whole message and the client may be waiting for the answer.
    if (!first) {
      ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      reader.append(std::string_view(chunk, static_cast<std::size_t>(got)));
    }
    first = false;
    // One read can bring several messages; take them all before blocking again. A pong matches no
    // branch and is dropped.
    for (;;) {
      Result<std::optional<Message>> next = reader.next();
      if (!next) {
        connection->close(reader.close_code());
        open = false;
        break;
      }
      if (!*next) break;
      Message& message = **next;
      if (message.opcode == Opcode::kText) {
        if (!is_valid_utf8(message.payload)) {
          connection->close(1007);
          open = false;
          break;
        }
        if (handlers_.on_text) handlers_.on_text(connection, std::move(message.payload));
      } else if (message.opcode == Opcode::kPing) {
        connection->send_raw(encode_frame(Opcode::kPong, message.payload));
      } else if (message.opcode == Opcode::kClose) {
        connection->close(1000);
        open = false;
        break;
      } else if (message.opcode == Opcode::kBinary) {
        connection->close(1003);
        open = false;
        break;
      }
    }
  }
  {
    // Also reached when recv ended the loop, without a close frame sent. Setting `closed_` before
    // the descriptor is closed makes later sends through a kept pointer fail instead of using a
    // number that may have been reused.
    MutexLock lock(connection->mutex_);
    if (!connection->closed_) ::shutdown(fd, SHUT_WR);
    connection->closed_ = true;
  }
  if (handlers_.on_close) handlers_.on_close(connection);
  // Each read waits at most two seconds, so a client that falls silent without closing its side
  // cannot hold this thread.
  timeval timeout{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  while (!stopping_) {
    ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
  }
}

}  // namespace vaskel::browser
