// UTF-8 helpers: validation, the white space the texts of the system trim, and counting
// and cutting by code point. All functions take and return UTF-8 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vaskel {

bool is_valid_utf8(std::string_view text);

// The text after one leading byte-order mark (EF BB BF), or all of it.
std::string_view without_byte_order_mark(std::string_view text);

// Unicode White_Space: ASCII tab to carriage return, space, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and the ideographic space U+3000.
bool is_unicode_space(char32_t code_point);

// Removes leading and trailing Unicode white space. Invalid bytes are never white space.
std::string_view trim(std::string_view text);
std::string trim_copy(std::string_view text);

// Number of code points; an invalid byte counts as one.
std::size_t count_code_points(std::string_view text);

// The first `count` code points of `text` (all of it when it has fewer).
std::string_view first_code_points(std::string_view text, std::size_t count);

// The longest prefix of at most `bytes` bytes that does not end inside a character.
std::string_view cut_at_char_boundary(std::string_view text, std::size_t bytes);

// Decodes one code point at `position`; advances it. Returns U+FFFD for an invalid byte
// (advancing by one).
char32_t decode_code_point(std::string_view text, std::size_t& position);
void append_code_point(std::string& out, char32_t code_point);

// The text as valid UTF-8: every invalid byte becomes U+FFFD, so that a file name from the
// disk always goes into a JSON answer.
std::string lossy_utf8(std::string_view bytes);

std::string ascii_lower(std::string_view text);

}  // namespace vaskel
