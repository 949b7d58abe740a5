// The labels of the program's five windows, spelled once: window creators, events and the
// window-event handler all name a window by these.
#pragma once

#include <string_view>

namespace vaskel {

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kReminderLabel = "reminder";
inline constexpr std::string_view kMiniBarLabel = "minibar";
inline constexpr std::string_view kDayDrawerLabel = "dayDrawer";
inline constexpr std::string_view kPlanEditorLabel = "planEditor";

}  // namespace vaskel
