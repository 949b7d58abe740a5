// Where windows go on the desktop: the primary monitor's usable rectangle and the bottom edge
// of the monitor that holds a window, in logical pixels. Reads the shell's cache only, so any
// thread.
#pragma once

#include <optional>
#include <string_view>

#include "shell/shell.h"

namespace vaskel {

// Kept free at the bottom of the primary monitor (the panel).
inline constexpr double kPrimaryBottomReserve = 56;

// Logical pixels.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

// The primary monitor's rectangle minus the bottom reserve; 0, 0, 1920, 1024 when there is no
// primary monitor.
Rect primary_monitor_rect(const Shell& shell);

// The bottom edge of the monitor that holds the window, in the window's logical pixels; none
// when the monitor is unknown. The monitor's full height counts, not its work area.
std::optional<double> monitor_bottom_edge(const Shell& shell, std::string_view label);

// The top and bottom edges of the monitor that holds the window, in the window's logical
// pixels (its scale factor, 1.0 when unknown); none when the monitor is unknown.
struct VerticalSpan {
  double top = 0;
  double bottom = 0;
  bool operator==(const VerticalSpan&) const = default;
};
std::optional<VerticalSpan> monitor_vertical_span(const Shell& shell, std::string_view label);

}  // namespace vaskel
