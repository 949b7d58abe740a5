// The drawer's placement rule as a table: no strip, room above the body, and the squeezed
// body pinned to its monitor's top (also a monitor whose top is not at screen y 0).
#include "windows/drawer_geom.h"

#include <gtest/gtest.h>

#include <optional>

namespace vaskel::drawer_geom {
namespace {

struct Row {
  const char* what;
  double body_top;
  double body_height;
  double strip;
  std::optional<VerticalSpan> monitor;
  Placement expected;
};

TEST(DrawerPlacement, FollowsTheRuleInEveryCase) {
  const Row rows[] = {
      {"no strip: the window is the body", 130, 820, 0, VerticalSpan{0, 1080}, {130, 820, 820}},
      {"a negative strip counts as none", 130, 820, -5, VerticalSpan{0, 1080}, {130, 820, 820}},
      {"room above: grows upwards by the strip", 130, 820, 108, VerticalSpan{0, 1080}, {22, 928, 820}},
      {"exactly the strip's room above", 108, 820, 108, VerticalSpan{0, 1080}, {0, 928, 820}},
      {"no room: pinned, bottom kept", 40, 1000, 108, VerticalSpan{0, 1080}, {0, 1040, 932}},
      {"no room: bottom held at the monitor's", 50, 900, 108, VerticalSpan{0, 1000}, {0, 950, 842}},
      {"squeezed below the minimum: held at 240", 0, 900, 108, VerticalSpan{0, 300}, {0, 348, 240}},
      {"no monitor: pinned to y 0, bounded by the body", 50, 820, 108, std::nullopt, {0, 870, 762}},
      // A monitor below another: its top is at 1080. Pinning to screen y 0 would put the
      // drawer on the monitor above; growing upwards by the strip would too.
      {"lower monitor, no room: pinned to its top", 1120, 1000, 108, VerticalSpan{1080, 2160}, {1080, 1040, 932}},
      {"lower monitor, room above", 1210, 820, 108, VerticalSpan{1080, 2160}, {1102, 928, 820}},
      {"upper monitor at a negative top", -950, 820, 108, VerticalSpan{-1080, 0}, {-1058, 928, 820}},
  };
  for (const Row& row : rows) {
    const Placement placed = place(row.body_top, row.body_height, row.strip, row.monitor);
    EXPECT_EQ(placed, row.expected) << row.what << ": got top " << placed.window_top << ", height "
                                    << placed.window_height << ", body " << placed.body_height;
    if (row.strip > 0) {
      EXPECT_EQ(placed.window_height, placed.body_height + row.strip) << row.what;
    }
  }
}

}  // namespace
}  // namespace vaskel::drawer_geom
