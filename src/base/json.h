// JSON helpers over nlohmann's values with our sorted object type, so every object we write
// comes out key-sorted. Plans and settings are read by key with these helpers, never
// with operator[], which would insert a missing key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/sorted_map.h"

namespace vaskel {

using Json = nlohmann::basic_json<SortedMap>;

// The nesting limit for every JSON text read from outside (files, commands, imports).
inline constexpr int kMaxJsonDepth = 128;

// Parses a whole JSON text. A leading UTF-8 byte-order mark is skipped; texts nested deeper
// than `max_depth` are refused ("JSON 嵌套层数过多") as the parser reaches that depth, so a
// syntax error before it is reported instead; never throws. Strings must be valid UTF-8.
Result<Json> parse_json(std::string_view text, int max_depth = kMaxJsonDepth);

// The same reading by nlohmann's own parser alone: what parse_json gives for every text, but
// for "-0", an unsigned zero there and a signed one here. parse_json falls back to it for
// every text the fast parser refuses, so its error texts are the ones shown.
Result<Json> parse_json_with_nlohmann(std::string_view text, int max_depth = kMaxJsonDepth);

// Compact text ("{"a":1}"), UTF-8 kept as is; invalid UTF-8 in a string becomes U+FFFD
// instead of throwing.
std::string dump_compact(const Json& value);

// Member lookup that never inserts: null when `object` is not an object or has no such key.
const Json* find_key(const Json& object, std::string_view key);
Json* find_key_mut(Json& object, std::string_view key);

// The text of a member, when it is a text.
std::optional<std::string_view> text_member(const Json& object, std::string_view key);

// How a JSON number reads as an integer.
enum class IntegerKind {
  kNotInteger,  // not a number, or a fractional number (3.0 included)
  kInRange,     // an integer within signed 64 bits
  kTooLarge,    // a non-negative integer above INT64_MAX
};
IntegerKind integer_kind(const Json& value);

// The value of an integer within signed 64 bits; none for 3.0, texts, and oversized integers.
std::optional<std::int64_t> as_int64(const Json& value);

}  // namespace vaskel
