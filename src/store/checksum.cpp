/*
 * Computes and checks the checksums of an export. The check serialises an array element by element
 * in canonical form, hashes the text and compares it with the stated checksum, then repeats this
 * with the compact form if the first differs. A mismatch alone raises no warning: the document's
 * count must also disagree with the number of plans.
 */
#include "store/checksum.h"

#include <array>
#include <memory>

#include <openssl/evp.h>

#include "base/utf8.h"

namespace vaskel {
namespace {

std::string canonical_text(std::string_view text) {
  const std::string_view trimmed = trim(text);
  std::string out;
  out.reserve(trimmed.size());
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if (trimmed[i] != '\r') {
      out += trimmed[i];
      continue;
    }
    out += '\n';
    // Skips the LF of a CR LF pair, since its line break is already written: CR CR LF gives two
    // LFs, not three.
    if (i + 1 < trimmed.size() && trimmed[i + 1] == '\n') ++i;
  }
  return out;
}

void canonicalize(Json& value) {
  if (value.is_string()) {
    std::string& text = value.get_ref<std::string&>();
    text = canonical_text(text);
  } else if (value.is_array() || value.is_object()) {
    for (Json& element : value) canonicalize(element);
  }
}

// The JSON text of an array holding `elements`, each written by `write`.
template <typename Write>
std::string array_text(std::span<const Json> elements, Write write) {
  // Joins the element texts with bare commas, so the array need not first be copied into one Json
  // value; an empty span gives [].
  std::string text = "[";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) text += ',';
    text += write(elements[i]);
  }
  text += ']';
  return text;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

// Whether `checksum` is the SHA-256 of the canonical or of the compact form of the array.
bool checksum_matches(std::string_view checksum, std::span<const Json> elements) {
  const std::string canonical = sha256_hex(array_text(elements, [](const Json& e) { return canonical_json(e); }));
  if (equals_ignoring_ascii_case(checksum, canonical)) return true;
  const std::string compact = sha256_hex(array_text(elements, [](const Json& e) { return dump_compact(e); }));
  return equals_ignoring_ascii_case(checksum, compact);
}

}  // namespace

std::string canonical_json(const Json& value) {
  Json copy = value;
  canonicalize(copy);
  return dump_compact(copy);
}

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    // Only an OpenSSL built without SHA-256 gets here; an empty text matches no checksum.
    return {};
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High four bits first: byte 0x3A becomes 3a.
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0x0F];
  }
  return hex;
}

Result<bool> verify_export_checksums(const Json& document, std::span<const Json> plans,
                                     std::span<const Json> tombstones) {
  if (!document.is_object()) return false;
  const Json* count = find_key(document, "count");
  const std::optional<std::int64_t> count_value = count != nullptr ? as_int64(*count) : std::nullopt;
  // The sign is tested before the cast, because -1 would turn into a huge unsigned number. A
  // missing count, or one that as_int64 rejects, leaves this false, so a checksum mismatch then
  // gives a warning.
  const bool count_ok = count_value && *count_value >= 0 && static_cast<std::uint64_t>(*count_value) == plans.size();

  bool plans_warning = false;
  if (const std::optional<std::string_view> checksum = text_member(document, "checksum")) {
    const std::string_view algo = text_member(document, "algo").value_or("sha256");
    if (algo != "sha256") return make_error("不支持的校验算法：" + std::string(algo));
    plans_warning = !checksum_matches(*checksum, plans) && !count_ok;
  }
  bool tombstones_warning = false;
  if (const std::optional<std::string_view> checksum = text_member(document, "tombstonesChecksum")) {
    // Here too the count is compared with the plans, not the tombstones: with 3 plans and count 3,
    // a tombstones checksum that differs gives no warning.
    tombstones_warning = !checksum_matches(*checksum, tombstones) && !count_ok;
  }
  return plans_warning || tombstones_warning;
}

}  // namespace vaskel
