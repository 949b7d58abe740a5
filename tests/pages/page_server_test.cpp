// The browser shell's loopback server: WebSocket framing, request parsing, and the guards of
// the real server on a loopback socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/browser/page_server.h"
#include "shell/browser/websocket.h"
#include "shell/page_set.h"

namespace vaskel::browser {
namespace {

// A client frame with the given mask, as a browser sends it.
std::string client_frame(std::uint8_t first_byte, std::string_view payload,
                         std::string mask = "\x37\xfa\x21\x3d") {
  std::string frame;
  frame.push_back(static_cast<char>(first_byte));
  if (payload.size() < 126) {
    // The high bit marks the frame as masked; a length below 126 fits in the other seven bits, so
    // a one-byte payload gives 0x81.
    frame.push_back(static_cast<char>(0x80 | payload.size()));
  } else if (payload.size() <= 0xFFFF) {
    // 126 announces a 16-bit length, high byte first: 300 bytes become 0x01 0x2C.
    frame.push_back(static_cast<char>(0x80 | 126));
    frame.push_back(static_cast<char>(payload.size() >> 8));
    frame.push_back(static_cast<char>(payload.size() & 0xFF));
  } else {
    frame.push_back(static_cast<char>(0x80 | 127));
    // The cast to 64 bits keeps a shift by 56 defined even where size_t is narrower.
    for (int shift = 56; shift >= 0; shift -= 8) {
      frame.push_back(static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> shift) & 0xFF));
    }
  }
  frame += mask;
  // The mask index restarts at 0 in every frame, so each fragment is masked on its own. 'H' (0x48)
  // ^ 0x37 gives 0x7f, the first payload byte of the literal "Hello" frame below.
  for (std::size_t i = 0; i < payload.size(); ++i) frame.push_back(payload[i] ^ mask[i % 4]);
  return frame;
}

// upgrade() sends this same key, so the 101 reply in the channel test must carry this same accept
// value.
TEST(WebSocketTest, AcceptKeyOfTheHandshakeExample) {
  EXPECT_EQ(websocket_accept_key("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketTest, ServerFramesUseTheShortestLength) {
  EXPECT_EQ(encode_frame(Opcode::kText, "Hello"), std::string("\x81\x05Hello", 7));
  // 300 no longer fits in seven bits: the marker 126 (0x7e) comes first, then 0x012c. The mask bit
  // stays clear in server frames.
  std::string medium = encode_frame(Opcode::kText, std::string(300, 'a'));
  EXPECT_EQ(medium.substr(0, 4), std::string("\x81\x7e\x01\x2c", 4));
  // 70000 is 0x11170, too large for 16 bits, so marker 127 (0x7f) and eight length bytes follow.
  // The expected string needs its explicit size, as it would otherwise end at the first zero byte.
  std::string large = encode_frame(Opcode::kBinary, std::string(70000, 'a'));
  EXPECT_EQ(large.substr(0, 10), std::string("\x82\x7f\x00\x00\x00\x00\x00\x01\x11\x70", 10));
  // The close code is a two-byte payload, high byte first: 1008 is 0x03f0.
  EXPECT_EQ(encode_close(1008), std::string("\x88\x02\x03\xf0", 4));
}

TEST(WebSocketTest, ReadsMaskedMessagesByteByByteAndReassemblesFragments) {
  MessageReader reader(1 << 20);
  // The masked "Hello" of the protocol's examples, fed one byte at a time.
  std::string hello("\x81\x85\x37\xfa\x21\x3d\x7f\x9f\x4d\x51\x58", 11);
  // Stops one byte short of the frame. After each of these ten bytes next() must succeed without a
  // message: incomplete input is not an error.
  for (std::size_t i = 0; i + 1 < hello.size(); ++i) {
    reader.append(hello.substr(i, 1));
    auto next = reader.next();
    ASSERT_TRUE(next.ok());
    EXPECT_FALSE(next->has_value());
  }
  reader.append(hello.substr(hello.size() - 1));
  auto message = reader.next();
  ASSERT_TRUE(message.ok() && message->has_value());
  EXPECT_EQ((*message)->payload, "Hello");

  // "中文" in two fragments with a ping between them, and a 300-byte message after.
  std::string text = "中文";
  // "中" takes three bytes in UTF-8, so the cut after two falls inside a character and only the
  // joined text is valid. 0x01 starts a text message without the final bit, and 0x80 is the
  // continuation that ends it.
  reader.append(client_frame(0x01, text.substr(0, 2)));
  reader.append(client_frame(0x89, "p"));
  reader.append(client_frame(0x80, text.substr(2)));
  reader.append(client_frame(0x81, std::string(300, 'x')));
  // All four frames are already buffered, and each next() hands out one message. The ping comes
  // first because the text around it is complete only with the later continuation.
  auto ping = reader.next();
  ASSERT_TRUE(ping.ok() && ping->has_value());
  EXPECT_EQ((*ping)->opcode, Opcode::kPing);
  auto joined = reader.next();
  ASSERT_TRUE(joined.ok() && joined->has_value());
  // The joined message keeps the opcode of its first fragment, not that of the continuation.
  EXPECT_EQ((*joined)->opcode, Opcode::kText);
  EXPECT_EQ((*joined)->payload, text);
  auto medium = reader.next();
  ASSERT_TRUE(medium.ok() && medium->has_value());
  EXPECT_EQ((*medium)->payload, std::string(300, 'x'));
}

TEST(WebSocketTest, RefusesProtocolViolationsWithTheirCloseCodes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::uint16_t code;
  };
  std::string unmasked("\x81\x02hi", 4);
  // One byte more than a control frame may carry. It also exceeds the reader's limit of 64, yet
  // 1002 is expected, so the control-frame rule takes precedence over the size limit.
  std::string long_ping = client_frame(0x89, std::string(126, 'p'));
  // 0xC1 sets a reserved bit, 0x83 uses an unassigned opcode and 0x09 is a ping without the final
  // bit. In the last case each fragment of 40 bytes is within the limit of 64, but their sum of 80
  // is not.
  const std::vector<Case> cases = {
      {"unmasked client frame", unmasked, 1002},
      {"reserved bit", client_frame(0xC1, "x"), 1002},
      {"unknown opcode", client_frame(0x83, "x"), 1002},
      {"continuation first", client_frame(0x80, "x"), 1002},
      {"control frame too long", long_ping, 1002},
      {"fragmented control frame", client_frame(0x09, "x"), 1002},
      {"new message inside a fragmented one", client_frame(0x01, "a") + client_frame(0x81, "b"), 1002},
      {"above the limit", client_frame(0x81, std::string(65, 'x')), 1009},
      {"fragments above the limit", client_frame(0x01, std::string(40, 'x')) +
                                        client_frame(0x80, std::string(40, 'x')), 1009},
  };
  for (const Case& c : cases) {
    // A failed reader stays failed, so each case needs a new one.
    MessageReader reader(64);
    reader.append(c.bytes);
    // Messages ahead of the violation are drained first. A case that never fails ends the loop
    // with an empty result and is caught by the assertion.
    Result<std::optional<Message>> next = reader.next();
    while (next.ok() && next->has_value()) next = reader.next();
    ASSERT_FALSE(next.ok()) << c.name;
    EXPECT_EQ(reader.close_code(), c.code) << c.name;
    // Even a well-formed frame must not revive the stream, since frame boundaries can't be relied
    // on after a violation.
    reader.append(client_frame(0x81, "ok"));
    EXPECT_FALSE(reader.next().ok()) << c.name << ": the stream stays failed";
  }
}

TEST(HttpRequestTest, MapsTargetsToPagePaths) {
  // Query and fragment are dropped, and dot segments are judged after percent-decoding: "%2e%2e"
  // is refused just like "..", while "%2F" simply becomes a slash. A zero byte, a backslash and a
  // broken or cut-off escape give no path at all.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"/", "/index.html"},
      {"/?x=1", "/index.html"},
      {"/js/app.js?v=2#top", "/js/app.js"},
      {"/css/theme.css", "/css/theme.css"},
      {"/%E4%B8%AD.html", "/中.html"},
      {"/a%2Fb", "/a/b"},
      {"/../etc/passwd", std::nullopt},
      {"/js/%2e%2e/x", std::nullopt},
      {"/js/./x", std::nullopt},
      {"/a%00b", std::nullopt},
      {"/a%zz", std::nullopt},
      {"/a%4", std::nullopt},
      {"/a\\b", std::nullopt},
  };
  for (const auto& [target, expected] : cases) {
    EXPECT_EQ(page_path_for_target(target), expected) << target;
  }
  EXPECT_EQ(page_mime_type("/js/app.js"), "text/javascript; charset=utf-8");
  // The extension is matched without regard to case.
  EXPECT_EQ(page_mime_type("/x.MJS"), "text/javascript; charset=utf-8");
  EXPECT_EQ(page_mime_type("/sounds/Ring01.wav"), "audio/wav");
  EXPECT_EQ(page_mime_type("/noextension"), "application/octet-stream");
}

TEST(HttpRequestTest, ParsesHeadsAndRefusesRepeatedHostOrOrigin) {
  // Header names are looked up in any case, and the blanks around a value are trimmed.
  auto request = parse_request_head("GET /x HTTP/1.1\r\nHost: 127.0.0.1:5\r\nX-A:  b \r\n\r\n");
  ASSERT_TRUE(request.ok());
  EXPECT_EQ(request->method, "GET");
  EXPECT_EQ(request->target, "/x");
  EXPECT_EQ(request->header("HOST"), "127.0.0.1:5");
  EXPECT_EQ(request->header("x-a"), "b");
  // The last entry repeats the header in different case, so duplicates must be found by
  // case-insensitive name.
  for (const char* bad : {"GET /x\r\n\r\n", "GET x HTTP/1.1\r\n\r\n", "GET /x SPDY/3\r\n\r\n",
                          "GET /x HTTP/1.1\r\nnocolon\r\n\r\n",
                          "GET /x HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n",
                          "GET /x HTTP/1.1\r\nOrigin: a\r\norigin: b\r\n\r\n"}) {
    EXPECT_FALSE(parse_request_head(bad).ok()) << bad;
  }
}

// ---- The server on a real loopback socket ---------------------------------------------------

class PageServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PageServer::Handlers handlers;
    // Receives the mapped path, so a request for "/" asks for "/index.html". No value leads to the
    // 404 checked below.
    handlers.page_bytes = [](const std::string& path) -> std::optional<std::string> {
      if (path == "/index.html") return std::string("<p>页面</p>");
      return std::nullopt;
    };
    // Runs on a connection's thread. The echo goes out before the text is recorded, so a client
    // that has seen the echo can't assume received_ is filled; it has to wait on wake_.
    handlers.on_text = [this](const PageServer::ConnectionPtr& connection, std::string text) {
      connection->send_text("echo:" + text);
      std::lock_guard lock(mutex_);
      received_.push_back(text);
      wake_.notify_all();
    };
    auto started = PageServer::start(std::move(handlers));
    ASSERT_TRUE(started.ok()) << started.error();
    server_ = std::move(started).value();
  }

  // The handlers touch the members below: no connection thread may outlive them.
  void TearDown() override {
    // server_ is null if the start failed, because the assertion leaves SetUp early. After
    // StopEndsOpenConnections this is a second stop() on the same server.
    if (server_) server_->stop();
  }

  // Sends `request` on a fresh connection and returns what arrives until the server closes
  // or `until` shows up.
  std::string exchange(const std::string& request, const std::string& until = "") {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server_->port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Limits each recv to five seconds, so a server that neither answers nor closes fails the
    // caller's checks instead of hanging the test.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    char chunk[4096];
    // An empty `until` reads to the close. A channel that stays open needs a marker, or the call
    // would return only after the timeout.
    while (until.empty() || reply.find(until) == std::string::npos) {
      ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      reply.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return reply;
  }

  std::string host() const { return "127.0.0.1:" + std::to_string(server_->port()); }

  // An empty origin leaves the header out altogether instead of sending it blank. Connection holds
  // a list, so the server has to find "Upgrade" among its entries.
  std::string upgrade(const std::string& origin, const std::string& host_header) const {
    return "GET /__vaskel__/ipc?label=main HTTP/1.1\r\nHost: " + host_header +
           "\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
           "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
           (origin.empty() ? std::string() : "Origin: " + origin + "\r\n") + "\r\n";
  }

  // Declared first and so destroyed last, after the mutex and the list its handlers use; that is
  // why TearDown stops it explicitly.
  std::unique_ptr<PageServer> server_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::string> received_;  // guarded by mutex_
};

TEST_F(PageServerTest, ServesPagesOnlyUnderItsOwnHostName) {
  std::string page = exchange("GET / HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
  // rfind with position 0 tests for a prefix.
  EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page;
  EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
  EXPECT_NE(page.find("\r\n\r\n<p>页面</p>"), std::string::npos);

  // "localhost" reaches the same socket but is refused: Host must be the numeric address with the
  // port, and a missing Host is refused as well.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"GET /missing.js HTTP/1.1\r\nHost: " + host() + "\r\n\r\n", "HTTP/1.1 404"},
      {"GET /../x HTTP/1.1\r\nHost: " + host() + "\r\n\r\n", "HTTP/1.1 400"},
      {"GET / HTTP/1.1\r\nHost: localhost:" + std::to_string(server_->port()) + "\r\n\r\n",
       "HTTP/1.1 403"},
      {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 403"},
      {"POST / HTTP/1.1\r\nHost: " + host() + "\r\n\r\n", "HTTP/1.1 405"},
      {"garbage\r\n\r\n", "HTTP/1.1 400"},
  };
  for (const auto& [request, status] : cases) {
    EXPECT_EQ(exchange(request).rfind(status, 0), 0u) << request;
  }
}

TEST_F(PageServerTest, OpensTheChannelOnlyForItsOwnOrigin) {
  // The third origin begins with the real one, so a mere prefix comparison would accept it. The
  // last pairs the right origin with a foreign Host: both headers must match.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"http://evil.example", host()},
      {"http://localhost:" + std::to_string(server_->port()), host()},
      {server_->origin() + ".evil.example", host()},
      {"", host()},
      {server_->origin(), "evil.example"},
  };
  for (const auto& [origin, host_header] : refused) {
    std::string reply = exchange(upgrade(origin, host_header));
    EXPECT_EQ(reply.rfind("HTTP/1.1 403", 0), 0u) << origin << " / " << host_header;
  }

  // The first frame is sent together with the request, so bytes read beyond the head must reach
  // the frame reader and not be dropped.
  std::string opened =
      exchange(upgrade(server_->origin(), host()) + client_frame(0x81, "你好"), "echo:你好");
  EXPECT_EQ(opened.rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u) << opened;
  EXPECT_NE(opened.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos);
  EXPECT_NE(opened.find(encode_frame(Opcode::kText, "echo:你好")), std::string::npos);
}

TEST_F(PageServerTest, ClosesTheChannelOnBadFramesAndInvalidText) {
  std::string unmasked = exchange(upgrade(server_->origin(), host()) + std::string("\x81\x02hi", 4));
  EXPECT_NE(unmasked.find(encode_close(1002)), std::string::npos);
  // The frame itself is well formed, but 0xff can't occur in UTF-8, hence 1007 and not 1002.
  std::string bad_utf8 = exchange(upgrade(server_->origin(), host()) + client_frame(0x81, "\xff\xfe"));
  EXPECT_NE(bad_utf8.find(encode_close(1007)), std::string::npos);
  // Neither payload may have reached on_text.
  std::lock_guard lock(mutex_);
  EXPECT_TRUE(received_.empty());
}

TEST_F(PageServerTest, StopEndsOpenConnections) {
  // exchange() closes its socket before returning, so this test holds its own connection open
  // across stop().
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server_->port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::string request = upgrade(server_->origin(), host()) + client_frame(0x81, "x");
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  {
    // Waiting for the message proves that the upgrade is finished and the channel in use before
    // stop() is called. The predicate also covers a notification sent before the wait begins.
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(wake_.wait_for(lock, std::chrono::seconds(5), [this] { return !received_.empty(); }));
  }
  server_->stop();  // must not hang on the open channel
  char chunk[256];
  ssize_t got;
  // The 101 reply and the echo may still be unread; they must be drained before recv can report
  // the close as 0. An error would give -1.
  std::string rest;
  while ((got = ::recv(fd, chunk, sizeof chunk, 0)) > 0) rest.append(chunk, static_cast<std::size_t>(got));
  EXPECT_EQ(got, 0) << "the server closed the connection";
  ::close(fd);
}

}  // namespace
}  // namespace vaskel::browser
