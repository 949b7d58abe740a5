#include "windows/drawer_geom.h"

#include <algorithm>

namespace vaskel::drawer_geom {

Placement place(double body_top, double body_height, double strip, std::optional<VerticalSpan> monitor) {
  if (!(strip > 0)) return {body_top, body_height, body_height};
  // Pinned to the monitor's own top: a monitor whose top is not at screen y 0 would otherwise
  // get a drawer placed off it.
  const double top = monitor ? monitor->top : 0;
  if (body_top - top >= strip) return {body_top - strip, strip + body_height, body_height};
  double limit = body_top + body_height;
  if (monitor && monitor->bottom < limit) limit = monitor->bottom;
  const double body = std::max(limit - top - strip, kMinSqueezedBody);
  return {top, strip + body, body};
}

}  // namespace vaskel::drawer_geom
