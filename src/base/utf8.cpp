/*
 * Checks, decodes, trims and cuts UTF-8. The forward walks rest on sequence_length, which judges
 * one sequence at a time; decode_code_point turns its 0 into U+FFFD and a step of one byte, so a
 * walk over damaged text still reaches the end. The functions that return a view copy nothing: the
 * result points into the caller's bytes and must not outlive them.
 */
#include "base/utf8.h"

namespace vaskel {
namespace {

// Length of the well-formed sequence starting at `position`, or 0 when it is not one.
std::size_t sequence_length(std::string_view text, std::size_t position) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // position must lie below text.size(), since the lead byte is read unchecked. Below, each test
  // of left comes before the continuation reads it protects.
  const std::size_t left = text.size() - position;
  const unsigned char lead = byte(position);
  if (lead < 0x80) return 1;
  auto continuation = [&](std::size_t i) { return (byte(position + i) & 0xC0) == 0x80; };
  // C0 and C1 are left out because they could only start overlong forms of ASCII; they and stray
  // continuation bytes fall through to the final 0.
  if (lead >= 0xC2 && lead <= 0xDF) return left >= 2 && continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (left < 3 || !continuation(1) || !continuation(2)) return 0;
    const unsigned char second = byte(position + 1);
    if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
    if (lead == 0xED && second > 0x9F) return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (left < 4 || !continuation(1) || !continuation(2) || !continuation(3)) return 0;
    const unsigned char second = byte(position + 1);
    if (lead == 0xF0 && second < 0x90) return 0;  // overlong
    if (lead == 0xF4 && second > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

}  // namespace

std::string_view without_byte_order_mark(std::string_view text) {
  // substr clamps at the end of a shorter text, so one of fewer than three bytes just compares
  // unequal.
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (text.substr(0, kMark.size()) == kMark) text.remove_prefix(kMark.size());
  return text;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = sequence_length(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

char32_t decode_code_point(std::string_view text, std::size_t& position) {
  const std::size_t length = sequence_length(text, position);
  auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[position + i])); };
  char32_t code_point = 0xFFFD;
  switch (length) {
    case 1: code_point = byte(0); break;
    // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    case 2: code_point = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F); break;
    case 3: code_point = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F); break;
    case 4:
      code_point = ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
      break;
    default: break;
  }
  // Stepping a single byte past a bad one lets a valid sequence right behind it still be decoded.
  position += length == 0 ? 1 : length;
  return code_point;
}

// The caller passes a Unicode scalar value; c is not checked, and a surrogate such as 0xD800 would
// become ED A0 80, which is_valid_utf8 rejects.
void append_code_point(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    const bool valid = sequence_length(text, begin) != 0;
    if (!valid || !is_unicode_space(decode_code_point(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  // Stopping at begin leaves an empty view when the text is all white space.
  while (end > begin) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    // The sequence must fill exactly the bytes stepped over. In "x", space, 0x80 the step back
    // lands on the space, whose length 1 is not 2, so the stray byte and the space before it both
    // stay.
    std::size_t next = start;
    if (sequence_length(text, start) != end - start || !is_unicode_space(decode_code_point(text, next))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string trim_copy(std::string_view text) { return std::string(trim(text)); }

std::size_t count_code_points(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) decode_code_point(text, i);
  return count;
}

std::string_view first_code_points(std::string_view text, std::size_t count) {
  std::size_t position = 0;
  for (std::size_t taken = 0; taken < count && position < text.size(); ++taken) decode_code_point(text, position);
  return text.substr(0, position);
}

std::string_view cut_at_char_boundary(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  // text[end] is the first byte left out, in bounds because of the return above. While it is a
  // continuation byte the cut would split a character: C3 A9 cut at 1 backs up to 0 and gives an
  // empty view.
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // Bytes of multi-byte characters are all 0x80 or above, so they pass through unchanged.
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string text;
  // The text can grow: each invalid byte becomes the three bytes EF BF BD.
  for (std::size_t at = 0; at < bytes.size();) append_code_point(text, decode_code_point(bytes, at));
  return text;
}

}  // namespace vaskel
