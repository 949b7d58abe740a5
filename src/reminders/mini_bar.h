// The reminder bar: window `minibar`, a 440 by 46 strip at the top edge of the primary screen
// that shows the next pending reminder; showing and hiding it (remembered in the settings
// key miniBarVisible); its data; and the horizontal drag that follows the mouse (the last x
// remembered in miniBarX, logical pixels).
//
// The drag follower is a chain of steps on the shell's timers, one every 12 ms, so tests
// drive it by advancing fake timers. It reads the cursor and button through the shell and
// holds no lock while it does; the dragging labels' mutex is a leaf of the lock order written
// in core/reminder_state.h.
// Thread: show_mini_bar, hide_mini_bar and the commands run on the UI thread;
// refresh_mini_bar on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "core/events.h"
#include "core/window_labels.h"
#include "shell/shell.h"

namespace vaskel {

inline constexpr std::string_view kMiniBarPage = "mini-bar.html";
inline constexpr std::string_view kMiniBarTitle = "Vaskel - 提醒小条";
// The name the bar's page hears its data by, for code that picks it out of a log.
inline constexpr std::string_view kMiniBarDataEvent = event::kMiniBarData.name;
inline constexpr std::int64_t kDragStepMs = 12;
// A drag ends after this many steps even when the button is never seen released.
inline constexpr int kMaxDragSteps = 5000;

// Shows the bar, building its window when missing, and stores miniBarVisible true. Takes the
// store lock itself; the caller must not hold it.
void show_mini_bar(Shell& shell);
// Hides the bar and stores miniBarVisible false. Same locking.
void hide_mini_bar(Shell& shell);

// Builds window `minibar` at the top of the primary screen, x from miniBarX, and shows it.
// Runs on the UI thread (posted there by show_mini_bar). A failure prints
// "小窗创建失败: {0}" on standard error; the next show tries again.
void create_mini_bar_window(Shell& shell);
// The page-load hook of window `minibar`: sets the size again once loading finished.
void minibar_on_page_load(Shell& shell, const std::string& label, PageLoad event);

// Sends the bar event::kMiniBarData with the next pending reminder (null when none), unless
// the bar is missing or known to be hidden. Takes the store lock only while it picks the
// plan, so the event goes out with no lock held; the caller must not hold the store lock.
void refresh_mini_bar(Shell& shell);

// What one drag follows, fixed when it begins. Physical pixels.
struct MiniBarDrag {
  std::uint64_t generation = 0;
  std::string label;
  double start_x = 0;
  std::int64_t start_y = 0;
  double start_cursor_x = 0;
  double monitor_left = 0;
  double monitor_width = 0;
  double bar_width = 0;
  double scale_factor = 1;
  int steps = 0;  // moves made; touched only by the follower's steps, one at a time
};

// "win_begin_drag_top" for the calling window: starts a follower, or starts none when the
// window's position or the cursor cannot be read. Answers null.
Json begin_drag_top(Shell& shell, const std::string& label);
// "win_end_drag": the follower of `label` stops at its next step and stores the position.
Json end_drag(const std::string& label);

// One step of the follower: moves the window after the cursor and schedules the next step,
// or, once the button is up, the drag was ended, a newer drag began or the steps ran out,
// hands the final store to the UI thread.
void mini_bar_drag_step(Shell& shell, const std::shared_ptr<MiniBarDrag>& drag);
// The follower's end (UI thread): unless a newer drag began, forgets the label and stores the
// window's logical x as miniBarX.
void finish_mini_bar_drag(Shell& shell, const MiniBarDrag& drag);

// Whether a follower runs for `label` (its label is among the dragging labels).
bool is_dragging(std::string_view label);
// The drag generation: advanced by every begin_drag_top.
std::uint64_t drag_generation();

}  // namespace vaskel
