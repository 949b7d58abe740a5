// The parts of RFC 6455 that the page server needs: the handshake's accept key, server frames
// and a reader of client frames that reassembles fragmented messages. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vaskel::browser {

// Sec-WebSocket-Accept for a client's Sec-WebSocket-Key.
std::string websocket_accept_key(std::string_view client_key);

enum class Opcode : std::uint8_t {
  kContinuation = 0x0,
  kText = 0x1,
  kBinary = 0x2,
  kClose = 0x8,
  kPing = 0x9,
  kPong = 0xA,
};

// One whole, unmasked server frame.
std::string encode_frame(Opcode opcode, std::string_view payload);
// A close frame carrying `code` (1000 normal, 1002 protocol error, 1009 too big).
std::string encode_close(std::uint16_t code);

// A complete message or control frame from the client.
struct Message {
  Opcode opcode = Opcode::kText;  // kText, kBinary, kClose, kPing or kPong
  std::string payload;            // unmasked
};

// Reads client frames from a byte stream. Client frames must be masked; data messages may be
// fragmented (control frames may come between the fragments); a message above the limit is
// refused. After an error the stream cannot be read any further.
class MessageReader {
 public:
  explicit MessageReader(std::size_t max_message_bytes) : max_message_bytes_(max_message_bytes) {}

  void append(std::string_view bytes) { buffer_.append(bytes); }
  // The next message when the buffer holds one; none when more bytes are needed; an error
  // (with `close_code()` to send) for a protocol violation.
  Result<std::optional<Message>> next();
  std::uint16_t close_code() const { return close_code_; }

 private:
  Error fail(std::uint16_t code, std::string text);

  std::size_t max_message_bytes_;
  std::string buffer_;
  std::optional<Opcode> fragment_opcode_;  // the data message being reassembled
  std::string fragments_;
  std::uint16_t close_code_ = 1000;
};

}  // namespace vaskel::browser
