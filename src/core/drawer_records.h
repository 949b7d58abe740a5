// The day drawer's geometry records, kept between the drawer commands (windows/day_drawer.h
// reads and writes them). Each member has its own lock, held only to read or write it: never
// while another is taken or while a window is asked anything. Logical pixels.
#pragma once

#include <atomic>

#include "base/guarded.h"

namespace vaskel {

struct DrawerRect {
  bool present = false;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const DrawerRect&) const = default;
};

struct DrawerRecords {
  // Height of the strip above the body: 0 or the pet strip.
  Guarded<double> overhang{0.0};
  // Height of the body below the strip.
  Guarded<double> body_height{0.0};
  // Where the body belongs (without the strip; y is the body's top): set by each opening,
  // moved with a user's drag, its y moved to main's top when main comes back.
  Guarded<DrawerRect> base_rect;
  // The window rectangle (strip included) the program last gave the window; only serves to
  // recognise a user's drag.
  Guarded<DrawerRect> placed_rect;
  // A "drawer-shown" is owed to the page; taken and cleared in one exchange.
  std::atomic<bool> shown_pending{false};
  // An opening has asked for the window and its creation has not finished yet.
  std::atomic<bool> creating{false};
};

}  // namespace vaskel
