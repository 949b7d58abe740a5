// Whether two JSON values are the same value of the same kinds, members in the same order;
// `==` would call 1 and 1.0, or an unsigned and a signed 5, equal. A zero integer counts the
// same signed or unsigned: "-0" is the one text the two parsers read apart that way.
#pragma once

#include <cstring>

#include "base/json.h"

namespace vaskel::testing {

inline bool is_zero_integer(const Json& value) {
  return (value.is_number_integer() || value.is_number_unsigned()) && value.get<std::int64_t>() == 0;
}

inline bool same_json(const Json& a, const Json& b) {
  if (is_zero_integer(a) && is_zero_integer(b)) return true;
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto left = a.items().begin(), right = b.items().begin(); left != a.items().end(); ++left, ++right) {
      if (left.key() != right.key() || !same_json(left.value(), right.value())) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_json(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_number_float()) {
    const double x = a.get<double>();
    const double y = b.get<double>();
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  return a == b;
}

}  // namespace vaskel::testing
