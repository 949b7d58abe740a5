// The checksums of the JSON export: a canonical JSON form that survives the line-ending and
// blank changes of a trip through other tools, SHA-256 in hexadecimal, and the check that the
// import makes. Pure functions; safe on any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace vaskel {

// Compact JSON (keys sorted) of a deep copy of `value` in which every text, at any depth, is
// trimmed of Unicode white space and has CR LF and then lone CR turned into LF. Keys and
// non-text values are copied unchanged.
std::string canonical_json(const Json& value);

// SHA-256 (FIPS 180-4) of the bytes, as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// The import's check of an export document against the arrays taken from it. The value is
// the warning flag ("checksumWarning"): a checksum that matches neither the canonical nor the
// compact JSON of its array while "count" is not the number of plans. The only error is an
// "algo" other than "sha256" next to a plans checksum: "不支持的校验算法：{algo}".
Result<bool> verify_export_checksums(const Json& document, std::span<const Json> plans,
                                     std::span<const Json> tombstones);

}  // namespace vaskel
