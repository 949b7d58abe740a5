/*
 * Decodes Base64 text through a lookup table built at compile time. Characters are gathered six
 * bits at a time, and every four give three bytes; a shorter last group is finished after the
 * loop.
 */
#include "base/base64.h"

#include <array>
#include <cstdint>

namespace vaskel {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::int8_t kNotInAlphabet = -1;

constexpr std::array<std::int8_t, 256> make_values() {
  std::array<std::int8_t, 256> values{};
  for (auto& value : values) value = kNotInAlphabet;
  for (std::size_t index = 0; index < kAlphabet.size(); ++index) {
    // The unsigned cast keeps bytes above 127 from becoming negative indexes; the table has an
    // entry for all 256.
    values[static_cast<unsigned char>(kAlphabet[index])] = static_cast<std::int8_t>(index);
  }
  return values;
}

constexpr std::array<std::int8_t, 256> kValues = make_values();

Error corrupt(std::string text) { return make_error(ErrorCode::kCorrupt, std::move(text)); }

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0) {
    return corrupt("Base64 解码失败：长度 " + std::to_string(text.size()) + " 不是 4 的倍数");
  }
  std::size_t fill = 0;
  // At most two trailing "=" count as fill. In "A===" the first one stays in the data part and is
  // refused as character 2.
  if (!text.empty() && text.back() == '=') fill = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  const std::size_t data_end = text.size() - fill;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  std::size_t in_group = 0;
  for (std::size_t index = 0; index < data_end; ++index) {
    const std::int8_t value = kValues[static_cast<unsigned char>(text[index])];
    if (value == kNotInAlphabet) {
      return corrupt("Base64 解码失败：第 " + std::to_string(index + 1) + " 个字符不在字母表内");
    }
    // "TWFu" has the values 19, 22, 5 and 46, which join to 24 bits and split into the bytes 77,
    // 97 and 110, "Man".
    group = group << 6 | static_cast<std::uint32_t>(value);
    if (++in_group == 4) {
      bytes.push_back(static_cast<char>(group >> 16 & 0xFF));
      bytes.push_back(static_cast<char>(group >> 8 & 0xFF));
      bytes.push_back(static_cast<char>(group & 0xFF));
      group = 0;
      in_group = 0;
    }
  }
  // The last group holds 2 characters (one byte) before "==", 3 (two bytes) before "=".
  if (fill > 0) {
    // Two characters carry 12 bits, 4 more than a byte; three carry 18, 2 more than two bytes.
    // "TQ==" gives 1232, whose low 4 bits are zero, and shifts to 77, "M"; "TR==" gives 1233 and
    // is refused.
    const std::uint32_t spare_bits = fill == 2 ? 4 : 2;
    if ((group & ((1u << spare_bits) - 1)) != 0) {
      return corrupt("Base64 解码失败：末组的填充位不为零");
    }
    group >>= spare_bits;
    if (fill == 1) bytes.push_back(static_cast<char>(group >> 8 & 0xFF));
    bytes.push_back(static_cast<char>(group & 0xFF));
  }
  return bytes;
}

}  // namespace vaskel
