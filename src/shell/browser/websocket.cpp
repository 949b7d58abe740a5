/*
 * Encodes unmasked server frames and decodes masked client frames, and computes the handshake's
 * digest. A caller of MessageReader appends raw bytes, then calls next until it gives none; next
 * consumes a frame only when all of it has arrived, and collects fragments until the final one.
 * Control frames bypass that collection. A violation goes through fail, which leaves the reader
 * unusable but keeps the close code.
 */
#include "shell/browser/websocket.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace vaskel::browser {
namespace {

// Fixed by RFC 6455: clients compute the same digest, so a changed value would make them reject
// the handshake.
constexpr std::string_view kHandshakeGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

bool is_control(Opcode opcode) { return static_cast<std::uint8_t>(opcode) >= 0x8; }

bool is_known(std::uint8_t opcode) {
  return opcode <= 0x2 || (opcode >= 0x8 && opcode <= 0xA);
}

}  // namespace

std::string websocket_accept_key(std::string_view client_key) {
  std::string input(client_key);
  input += kHandshakeGuid;
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
  // 20 digest bytes give 4 * 7 = 28 characters, and EVP_EncodeBlock adds a NUL, which `length`
  // does not count.
  unsigned char encoded[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
  int length = EVP_EncodeBlock(encoded, digest, SHA_DIGEST_LENGTH);
  return std::string(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
}

std::string encode_frame(Opcode opcode, std::string_view payload) {
  std::string frame;
  frame.reserve(payload.size() + 10);
  frame.push_back(static_cast<char>(0x80 | static_cast<std::uint8_t>(opcode)));
  std::uint64_t size = payload.size();
  // Longer sizes are big-endian: 300 bytes give 126, 1, 44, since 300 = 1 * 256 + 44.
  if (size < 126) {
    frame.push_back(static_cast<char>(size));
  } else if (size <= 0xFFFF) {
    frame.push_back(static_cast<char>(126));
    frame.push_back(static_cast<char>((size >> 8) & 0xFF));
    frame.push_back(static_cast<char>(size & 0xFF));
  } else {
    frame.push_back(static_cast<char>(127));
    for (int shift = 56; shift >= 0; shift -= 8) {
      frame.push_back(static_cast<char>((size >> shift) & 0xFF));
    }
  }
  frame.append(payload);
  return frame;
}

std::string encode_close(std::uint16_t code) {
  std::string payload;
  payload.push_back(static_cast<char>(code >> 8));
  payload.push_back(static_cast<char>(code & 0xFF));
  return encode_frame(Opcode::kClose, payload);
}

Error MessageReader::fail(std::uint16_t code, std::string text) {
  close_code_ = code;
  buffer_.clear();
  // Nothing read after a violation can be trusted: make every later read fail too.
  max_message_bytes_ = 0;
  fragment_opcode_ = Opcode::kContinuation;
  return make_error(std::move(text));
}

Result<std::optional<Message>> MessageReader::next() {
  for (;;) {
    // A limit of 0 is the mark that fail leaves.
    if (max_message_bytes_ == 0) return make_error("websocket stream already failed");
    if (buffer_.size() < 2) return std::optional<Message>();
    auto byte = [this](std::size_t at) { return static_cast<std::uint8_t>(buffer_[at]); };
    bool fin = (byte(0) & 0x80) != 0;
    if ((byte(0) & 0x70) != 0) return fail(1002, "reserved bits set without an extension");
    std::uint8_t raw_opcode = byte(0) & 0x0F;
    if (!is_known(raw_opcode)) return fail(1002, "unknown opcode");
    Opcode opcode = static_cast<Opcode>(raw_opcode);
    if ((byte(1) & 0x80) == 0) return fail(1002, "client frame not masked");
    std::uint64_t size = byte(1) & 0x7F;
    std::size_t header = 2;
    if (size == 126) {
      if (buffer_.size() < 4) return std::optional<Message>();
      size = (static_cast<std::uint64_t>(byte(2)) << 8) | byte(3);
      header = 4;
    } else if (size == 127) {
      if (buffer_.size() < 10) return std::optional<Message>();
      size = 0;
      for (std::size_t i = 2; i < 10; ++i) size = (size << 8) | byte(i);
      header = 10;
    }
    if (is_control(opcode) && (!fin || size > 125)) {
      return fail(1002, "control frame fragmented or too long");
    }
    std::size_t pending = is_control(opcode) ? 0 : fragments_.size();
    // The first test keeps the sum from wrapping, as `size` can be any 64-bit value. Both come
    // before the wait for the payload, so the header alone is enough to refuse a frame.
    if (size > max_message_bytes_ || pending + size > max_message_bytes_) {
      return fail(1009, "message too big");
    }
    if (buffer_.size() < header + 4 + size) return std::optional<Message>();

    const std::size_t mask_at = header;
    std::string payload = buffer_.substr(header + 4, static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < payload.size(); ++i) {
      // The 4-byte mask repeats: payload byte 5 uses mask byte 1, and 0x49 under mask 0x01 becomes
      // 0x48.
      payload[i] = static_cast<char>(payload[i] ^ buffer_[mask_at + (i % 4)]);
    }
    buffer_.erase(0, header + 4 + static_cast<std::size_t>(size));

    // Returned at once, leaving `fragments_` untouched.
    if (is_control(opcode)) return std::optional<Message>(Message{opcode, std::move(payload)});
    if (opcode == Opcode::kContinuation) {
      if (!fragment_opcode_) return fail(1002, "continuation without a message");
    } else {
      if (fragment_opcode_) return fail(1002, "new message inside a fragmented one");
      fragment_opcode_ = opcode;
    }
    fragments_ += payload;
    // The next frame may already be in the buffer. `fragment_opcode_` remembers the type, because
    // continuation frames do not carry it.
    if (!fin) continue;
    Message message{*fragment_opcode_, std::move(fragments_)};
    fragments_.clear();
    fragment_opcode_.reset();
    return std::optional<Message>(std::move(message));
  }
}

}  // namespace vaskel::browser
