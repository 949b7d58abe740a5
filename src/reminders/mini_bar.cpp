#include "reminders/mini_bar.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <set>

#include "base/mutex.h"
#include "core/app_state.h"
#include "core/events.h"
#include "reminders/mini_bar_geometry.h"
#include "reminders/strip_item.h"
#include "store/plan_record.h"
#include "store/settings.h"
#include "windows/floating_window.h"
#include "windows/screen.h"

namespace vaskel {
namespace {

constexpr LogicalSize kMiniBarSize{kMiniBarWidth, kMiniBarHeight};

// The drag state is process-wide: a drag is a gesture of the one desktop, not of AppState.
std::atomic<std::uint64_t> drag_generation_counter{0};
Mutex dragging_mutex;  // a leaf: nothing else is locked while it is held
std::set<std::string, std::less<>> dragging_labels VASKEL_GUARDED_BY(dragging_mutex);

void add_dragging(const std::string& label) {
  MutexLock lock(dragging_mutex);
  dragging_labels.insert(label);
}

void remove_dragging(std::string_view label) {
  MutexLock lock(dragging_mutex);
  if (auto found = dragging_labels.find(label); found != dragging_labels.end()) dragging_labels.erase(found);
}

void fix_mini_bar_size(Shell& shell) { fix_window_size(shell, kMiniBarLabel, kMiniBarSize); }

// The settings key miniBarVisible, written at once.
enum class BarShown { kNo, kYes };
void remember_bar_shown(Shell& shell, BarShown shown) {
  GuardedStore& store = *app_state(shell).store;
  MutexLock lock(store.mutex);
  merge_settings(store.store, Json{{"miniBarVisible", shown == BarShown::kYes}});
}

// The bar's data from the store: only the plan the bar shows is read under the lock.
Json mini_bar_data(Shell& shell) {
  GuardedStore& store = *app_state(shell).store;
  MutexLock lock(store.mutex);
  const Json* plan = next_bar_plan(store.store);
  return plan != nullptr ? strip_item(*plan, now_ms()) : Json(nullptr);
}

void schedule_step(Shell& shell, std::shared_ptr<MiniBarDrag> drag, std::int64_t delay_ms) {
  std::weak_ptr<Shell> weak = shell.handle();
  shell.run_after(delay_ms, [weak, drag = std::move(drag)] {
    if (const ShellPtr alive = weak.lock()) mini_bar_drag_step(*alive, drag);
  });
}

}  // namespace

void show_mini_bar(Shell& shell) {
  if (!shell.has_window(kMiniBarLabel)) {
    std::weak_ptr<Shell> weak = shell.handle();
    shell.run_on_main_thread([weak] {
      if (const ShellPtr alive = weak.lock()) create_mini_bar_window(*alive);
    });
  } else {
    fix_mini_bar_size(shell);
    shell.show(kMiniBarLabel);
    // Sent without asking whether the bar is visible: off the UI thread the state cache may
    // not have seen the show yet, and the event follows the show in any case.
    send_event(shell, event::kMiniBarData, mini_bar_data(shell));
  }
  remember_bar_shown(shell, BarShown::kYes);
}

void hide_mini_bar(Shell& shell) {
  shell.hide(kMiniBarLabel);
  fix_mini_bar_size(shell);
  remember_bar_shown(shell, BarShown::kNo);
}

void create_mini_bar_window(Shell& shell) {
  // Two shows before the first build ran post two builds; the second has nothing to do.
  if (shell.has_window(kMiniBarLabel)) return;
  const Rect screen = primary_monitor_rect(shell);
  double x;
  {
    GuardedStore& store = *app_state(shell).store;
    MutexLock lock(store.mutex);
    x = mini_bar_x(store.store.settings, screen.x, screen.width);
  }
  if (Status built = shell.create_window(floating_window_options(kMiniBarLabel, kMiniBarPage, kMiniBarTitle,
                                                                 kMiniBarSize, LogicalPoint{x, screen.y},
                                                                 minibar_on_page_load));
      !built) {
    std::cerr << "小窗创建失败: " << built.error() << std::endl;
    return;
  }
  fix_mini_bar_size(shell);
  shell.show(kMiniBarLabel);
}

void minibar_on_page_load(Shell& shell, const std::string& label, PageLoad event) {
  if (event != PageLoad::kFinished) return;
  shell.set_size(label, kMiniBarSize);
}

void refresh_mini_bar(Shell& shell) {
  if (!shell.has_window(kMiniBarLabel)) return;
  if (shell.is_visible(kMiniBarLabel) == std::optional<bool>(false)) return;
  send_event(shell, event::kMiniBarData, mini_bar_data(shell));
}

Json begin_drag_top(Shell& shell, const std::string& label) {
  auto drag = std::make_shared<MiniBarDrag>();
  drag->generation = drag_generation_counter.fetch_add(1) + 1;
  drag->label = label;
  add_dragging(label);
  const std::optional<PhysicalPoint> position = shell.outer_position(label);
  if (!position) {
    remove_dragging(label);
    return nullptr;
  }
  const std::optional<PhysicalPoint> cursor = shell.cursor_position();
  if (!cursor) {
    remove_dragging(label);
    return nullptr;
  }
  const std::optional<Monitor> monitor = shell.monitor_of(label);
  drag->start_x = static_cast<double>(position->x);
  drag->start_y = position->y;
  drag->start_cursor_x = static_cast<double>(cursor->x);
  drag->monitor_left = monitor ? static_cast<double>(monitor->position.x) : 0;
  drag->monitor_width = monitor ? static_cast<double>(monitor->size.width) : 1920;
  drag->scale_factor = monitor ? monitor->scale_factor : 1.0;
  drag->bar_width = kMiniBarWidth * drag->scale_factor;
  schedule_step(shell, std::move(drag), 0);
  return nullptr;
}

Json end_drag(const std::string& label) {
  remove_dragging(label);
  return nullptr;
}

void mini_bar_drag_step(Shell& shell, const std::shared_ptr<MiniBarDrag>& drag) {
  const bool button_down = shell.left_button_down().value_or(false);
  const bool go_on = button_down && is_dragging(drag->label) &&
                     drag_generation_counter.load() == drag->generation && drag->steps <= kMaxDragSteps;
  if (!go_on) {
    // On the UI thread, after the moves posted before it, so the window's x is the final one.
    std::weak_ptr<Shell> weak = shell.handle();
    const bool posted = shell.run_on_main_thread([weak, drag] {
      if (const ShellPtr alive = weak.lock()) finish_mini_bar_drag(*alive, *drag);
    });
    if (!posted) remove_dragging(drag->label);
    return;
  }
  if (const std::optional<PhysicalPoint> cursor = shell.cursor_position()) {
    const std::int32_t x = drag_window_x(drag->start_x, drag->start_cursor_x, static_cast<double>(cursor->x),
                                         drag->monitor_left, drag->monitor_width, drag->bar_width);
    shell.set_position(drag->label, PhysicalPoint{x, drag->start_y});
  }
  ++drag->steps;
  schedule_step(shell, drag, kDragStepMs);
}

void finish_mini_bar_drag(Shell& shell, const MiniBarDrag& drag) {
  // A newer drag stores its own result.
  if (drag_generation_counter.load() != drag.generation) return;
  remove_dragging(drag.label);
  const std::optional<PhysicalPoint> position = shell.outer_position(drag.label);
  if (!position) return;
  const std::int64_t x = stored_mini_bar_x(static_cast<double>(position->x), drag.scale_factor);
  GuardedStore& store = *app_state(shell).store;
  MutexLock lock(store.mutex);
  merge_settings(store.store, Json{{"miniBarX", x}});
}

bool is_dragging(std::string_view label) {
  MutexLock lock(dragging_mutex);
  return dragging_labels.contains(label);
}

std::uint64_t drag_generation() { return drag_generation_counter.load(); }

}  // namespace vaskel
