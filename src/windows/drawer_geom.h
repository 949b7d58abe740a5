// The day drawer's geometry: its constants and the placement rule that puts the pet strip
// above the drawer's body. Pure arithmetic in logical pixels; any thread.
#pragma once

#include <optional>

#include "shell/shell_types.h"
#include "windows/screen.h"

namespace vaskel::drawer_geom {

inline constexpr double kWidth = 248;
// Between the drawer and the monitor's right edge.
inline constexpr double kMargin = 8;
// The transparent strip above the body where the pet stands; the page and its style sheet
// use the same number.
inline constexpr double kPetStrip = 108;
inline constexpr LogicalSize kMinSize{180, 240};
// The body is never squeezed below this to make room for the strip.
inline constexpr double kMinSqueezedBody = 240;
// An opening re-places the window only when it stands further off than this...
inline constexpr double kOpenTolerance = 2;
// ...and re-applying the strip when it stands at least this far off.
inline constexpr double kReapplyTolerance = 1;
// A move by the user is recognised when the size stayed within this...
inline constexpr double kTakeOverSizeTolerance = 2;
// ...and the position moved by at least this.
inline constexpr double kTakeOverMinMove = 1;
// The fallback monitor's width when the shell reports none for main: main's width plus this.
inline constexpr double kFallbackExtraWidth = 400;

struct Placement {
  double window_top = 0;
  double window_height = 0;
  double body_height = 0;
  bool operator==(const Placement&) const = default;
};

// Where the window goes for a body whose top is `body_top` and whose height is
// `body_height`, with a strip of `strip` above it, on a monitor spanning `monitor` (none:
// unknown). Window height = body height + strip in every case:
// - no strip: the window is the body;
// - room for the strip above the body on its monitor: the window grows upwards by the strip;
// - otherwise the window is pinned to the monitor's top (screen y 0 when the monitor is
//   unknown) and the body, its bottom kept (or held at the monitor's bottom), gets shorter,
//   never below kMinSqueezedBody.
Placement place(double body_top, double body_height, double strip, std::optional<VerticalSpan> monitor);

}  // namespace vaskel::drawer_geom
