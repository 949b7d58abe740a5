/*
 * Divides a monitor's position and size by a scale factor to get logical pixels; the primary
 * rectangle uses the monitor's own factor, the vertical span the window's.
 */
#include "windows/screen.h"

namespace vaskel {

Rect primary_monitor_rect(const Shell& shell) {
  std::optional<Monitor> monitor = shell.primary_monitor();
  // The fallback matches a 1920 by 1080 monitor at scale 1 with the reserve already taken off:
  // 1080 - 56 = 1024.
  if (!monitor || monitor->scale_factor <= 0) return Rect{0, 0, 1920, 1024};
  double scale = monitor->scale_factor;
  return Rect{static_cast<double>(monitor->position.x) / scale,
              static_cast<double>(monitor->position.y) / scale,
              static_cast<double>(monitor->size.width) / scale,
              static_cast<double>(monitor->size.height) / scale - kPrimaryBottomReserve};
}

std::optional<double> monitor_bottom_edge(const Shell& shell, std::string_view label) {
  std::optional<VerticalSpan> span = monitor_vertical_span(shell, label);
  if (!span) return std::nullopt;
  return span->bottom;
}

std::optional<VerticalSpan> monitor_vertical_span(const Shell& shell, std::string_view label) {
  std::optional<Monitor> monitor = shell.monitor_of(label);
  if (!monitor) return std::nullopt;
  double scale = shell.scale_factor(label).value_or(1.0);
  if (scale <= 0) scale = 1.0;
  // With y 1080, height 1080 and scale 1.5 the span runs from 720 to 1440.
  return VerticalSpan{static_cast<double>(monitor->position.y) / scale,
                      static_cast<double>(monitor->position.y + monitor->size.height) / scale};
}

}  // namespace vaskel
