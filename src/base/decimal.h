// The one reader of decimal integers written as text (numbers in plan fields, ports and
// lengths from the environment, the fields of a time text), on std::from_chars. Pure; any
// thread.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vaskel {

// Which sign may stand before the digits.
enum class DecimalSign { kNone, kPlus, kPlusOrMinus };

// The whole of `text` as an integer of type T: an allowed sign, then one or more ASCII
// digits, nothing else (no spaces: callers trim first where the text may have them). None
// when anything else is there or the value does not fit T (a minus never fits an unsigned T).
template <std::integral T>
std::optional<T> parse_decimal(std::string_view text, DecimalSign sign = DecimalSign::kNone) {
  const char* first = text.data();
  const char* const last = text.data() + text.size();
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    const bool minus = digits.front() == '-';
    if (sign == DecimalSign::kNone || (minus && sign != DecimalSign::kPlusOrMinus)) return std::nullopt;
    digits.remove_prefix(1);
    // from_chars reads a minus itself but never a plus.
    if (!minus) first = digits.data();
  }
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

// A whole signed decimal integer text ("+12", "-3", "7") within signed 64 bits.
inline std::optional<std::int64_t> parse_int64_text(std::string_view text) {
  return parse_decimal<std::int64_t>(text, DecimalSign::kPlusOrMinus);
}

}  // namespace vaskel
