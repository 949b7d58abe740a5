// Where the reminder bar stands and where a drag moves it: pure arithmetic over monitor
// rectangles, so that placement and the drag follower are tested without windows.
// Thread: any.
#pragma once

#include <cstdint>

#include "base/json.h"

namespace vaskel {

inline constexpr double kMiniBarWidth = 440;   // logical pixels
inline constexpr double kMiniBarHeight = 46;   // logical pixels

// The bar's logical x on a monitor strip (left, width in logical pixels): the settings value
// miniBarX clamped into [left, left + width - 440] (the upper end wins when the range is
// empty), or centred when miniBarX is missing or not a JSON integer (12.5, "10", null).
double mini_bar_x(const Json& settings, double left, double width);

// One step of the drag: the window's starting x plus the cursor's travel, kept within
// [monitor_left, monitor_left + monitor_width - bar_width] (upper bound wins when they cross),
// truncated toward zero to 32 bits, saturating. All physical pixels.
std::int32_t drag_window_x(double start_x, double start_cursor_x, double cursor_x, double monitor_left,
                           double monitor_width, double bar_width);

// The logical x stored at the end of a drag: physical x divided by the scale factor,
// truncated toward zero and saturated to 64 bits. A scale that is not a positive finite
// number counts as 1.
std::int64_t stored_mini_bar_x(double physical_x, double scale_factor);

}  // namespace vaskel
