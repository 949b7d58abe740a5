/*
 * Turns a saved or dragged position into a coordinate that keeps the bar on its monitor, and a
 * physical position back into the logical value to save. Placement and dragging share one clamp,
 * and both integer results go through one saturating conversion. Nothing is remembered between
 * calls, so the caller must not mix logical and physical pixels.
 */
#include "reminders/mini_bar_geometry.h"

#include <cmath>
#include <limits>
#include <optional>

namespace vaskel {
namespace {

template <typename Integer>
Integer truncate_saturating(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLow = static_cast<double>(std::numeric_limits<Integer>::min());
  constexpr double kHigh = static_cast<double>(std::numeric_limits<Integer>::max());
  if (value <= kLow) return std::numeric_limits<Integer>::min();
  // As a double the 64-bit maximum rounds up to 2^63, so the test must be >=: with > that value
  // would reach the cast, which is undefined for it.
  if (value >= kHigh) return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(std::trunc(value));
}

// max(low, min(value, high)) with the upper bound winning when low > high.
double clamp_upper_wins(double value, double low, double high) {
  // With left 0 and width 400 the range is 0 to -40: 100 passes this test and the next pulls it to
  // -40. NaN fails both and comes back unchanged.
  if (value < low) value = low;
  if (value > high) value = high;
  return value;
}

}  // namespace

double mini_bar_x(const Json& settings, double left, double width) {
  const Json* stored = find_key(settings, "miniBarX");
  std::optional<double> wanted;
  if (stored != nullptr && stored->is_number_integer()) {
    // An integer beyond 64 bits still counts as an integer; it lands on the nearest edge.
    wanted = stored->is_number_unsigned() ? static_cast<double>(stored->get<std::uint64_t>())
                                          : static_cast<double>(stored->get<std::int64_t>());
  }
  if (!wanted) return left + (width - kMiniBarWidth) / 2;
  return clamp_upper_wins(*wanted, left, left + width - kMiniBarWidth);
}

std::int32_t drag_window_x(double start_x, double start_cursor_x, double cursor_x, double monitor_left,
                           double monitor_width, double bar_width) {
  const double x =
      clamp_upper_wins(start_x + (cursor_x - start_cursor_x), monitor_left, monitor_left + monitor_width - bar_width);
  return truncate_saturating<std::int32_t>(x);
}

std::int64_t stored_mini_bar_x(double physical_x, double scale_factor) {
  if (!std::isfinite(scale_factor) || scale_factor <= 0) scale_factor = 1;
  return truncate_saturating<std::int64_t>(physical_x / scale_factor);
}

}  // namespace vaskel
