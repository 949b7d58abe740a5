// Saturating arithmetic on Unix-millisecond instants and spans: a result that would overflow
// 64 bits stops at the nearest limit, so a far-off or hostile time in a plan cannot wrap a
// deadline into the past. Pure; any thread.
#pragma once

#include <cstdint>
#include <limits>

namespace vaskel {

inline constexpr std::int64_t kMaxMs = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kMinMs = std::numeric_limits<std::int64_t>::min();

inline std::int64_t saturating_add_ms(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? kMaxMs : kMinMs;
  return sum;
}

inline std::int64_t saturating_sub_ms(std::int64_t a, std::int64_t b) {
  std::int64_t difference = 0;
  if (__builtin_sub_overflow(a, b, &difference)) return b > 0 ? kMinMs : kMaxMs;
  return difference;
}

// For unsigned spans such as the re-remind interval; at most kMaxMs.
inline std::int64_t saturating_add_unsigned_ms(std::int64_t a, std::uint64_t b) {
  if (b >= static_cast<std::uint64_t>(kMaxMs)) return kMaxMs;
  return saturating_add_ms(a, static_cast<std::int64_t>(b));
}

}  // namespace vaskel
