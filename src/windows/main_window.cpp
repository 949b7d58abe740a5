/*
 * Runs the main window through the shell, including the hand-over from the day drawer. An
 * activation either shows main directly or, while the drawer is visible, tells the drawer to hide
 * and shows main from a timer; both ways end in show_main_window. Timed steps carry a weak
 * reference and lock it again when they run, so a waiting timer does not keep the shell alive. The
 * auto-hide guard and the pending activation live in AppState, which is looked up anew at each use
 * and may be absent.
 */
#include "windows/main_window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/app_state.h"
#include "core/events.h"
#include "windows/browser_args.h"
#include "windows/day_drawer.h"

namespace vaskel {
namespace {

// Clears the guard only if no later arm has taken a newer generation. With arms at 0 and 500 ms,
// the timer that fires at 1200 ms finds the second generation and leaves the guard set; the one at
// 1700 ms clears it.
void clear_auto_hide_guard_later(const std::weak_ptr<Shell>& weak, std::int64_t ms,
                                 std::uint64_t generation) {
  ShellPtr shell = weak.lock();
  if (!shell) return;
  shell->run_after(ms, [weak, generation] {
    ShellPtr shell = weak.lock();
    if (!shell) return;
    std::shared_ptr<AppState> state = find_app_state(*shell);
    if (!state) return;
    state->auto_hide_guard_generation.with([&](std::uint64_t& latest) {
      if (latest == generation) state->auto_hide_guard = false;
    });
  });
}

// One step of the size correction after main was shown again.
void main_window_size_guard(const std::weak_ptr<Shell>& weak, std::string label, int corrections) {
  ShellPtr shell = weak.lock();
  if (!shell) return;
  shell->run_after(kSizeGuardStepMs, [weak, label, corrections] {
    ShellPtr shell = weak.lock();
    if (!shell) return;
    std::optional<PhysicalSize> size = shell->outer_size(label);
    std::optional<double> scale = shell->scale_factor(label);
    if (!size || !scale || *scale <= 0) return;
    // The shell reports physical pixels while kMainSize is logical: 1920 by 1230 at scale 1.5 is
    // 1280 by 820, which passes.
    double width = static_cast<double>(size->width) / *scale;
    double height = static_cast<double>(size->height) / *scale;
    if (std::abs(width - kMainSize.width) <= kSizeGuardTolerance &&
        std::abs(height - kMainSize.height) <= kSizeGuardTolerance) {
      return;
    }
    shell->set_size(label, kMainSize);
    // With a limit of 2, the looks at about 140 and 280 ms may each set the size, and then the
    // chain ends, so a window that will not take the size is not corrected for ever.
    if (corrections + 1 >= kSizeGuardMaxCorrections) return;
    main_window_size_guard(weak, label, corrections + 1);
  });
}

void delayed_show_main(const std::weak_ptr<Shell>& weak) {
  ShellPtr shell = weak.lock();
  if (!shell) return;
  shell->run_after(kDrawerHideDelayMs, [weak] {
    ShellPtr shell = weak.lock();
    if (!shell) return;
    // The shell is locked once more on the main thread, because it may go away between the timer
    // and this step.
    shell->run_on_main_thread([weak] {
      if (ShellPtr shell = weak.lock()) finish_activate_main(*shell);
    });
  });
}

}  // namespace

Status create_main_window(Shell& shell) {
  if (shell.has_window(kMainLabel)) return {};
  WindowOptions options;
  options.label = std::string(kMainLabel);
  options.page = "index.html";
  options.title = "Vaskel";
  options.inner_size = kMainSize;
  options.min_size = kMainMinSize;
  options.visible = false;
  options.transparent = true;
  options.decorations = false;
  options.shadow = false;
  options.browser_args = webview_browser_args();
  options.on_page_load = main_on_page_load;
  Status created = shell.create_window(std::move(options));
  // Another thread may have made it in the meantime; that window is the one we wanted.
  if (!created.ok() && shell.has_window(kMainLabel)) return {};
  return created;
}

void main_on_page_load(Shell& shell, const std::string& label, PageLoad event) {
  if (event != PageLoad::kFinished) return;
  shell.show(label);
}

void show_main_window(Shell& shell) {
  if (!shell.has_window(kMainLabel)) {
    (void)create_main_window(shell);  // it shows itself when its page has loaded
    return;
  }
  arm_auto_hide_guard(shell);
  bool visible = shell.is_visible(kMainLabel).value_or(false);
  bool minimized = shell.is_minimized(kMainLabel).value_or(false);

  // Read before the hide below, which would otherwise turn the answer false and send a return from
  // the drawer down the wrong branch.
  const bool drawer_was_showing = shell.is_visible(kDayDrawerLabel).value_or(false);
  shell.hide(kDayDrawerLabel);
  shell.eval(kDayDrawerLabel, std::string(kDrawerResetScript));
  reset_drawer_overhang(shell);

  // Coming back from the drawer, main keeps its size apart from being raised to the minimum.
  // Without a drawer, a main that was not visible is reset to kMainSize, and a visible one keeps
  // the size it has.
  if (drawer_was_showing) {
    if (visible && !minimized) shell.hide(kMainLabel);
    shell.unminimize(kMainLabel);
    ensure_main_min_size(shell, ShowMain::kYes);
    emit_main_shown(shell);
  } else {
    if (visible) {
      shell.unminimize(kMainLabel);
    } else {
      if (minimized) shell.unminimize(kMainLabel);
      shell.set_min_size(kMainLabel, kMainMinSize);
      // Leaves the maximised state before sizing, so that the size goes to the restored window.
      if (shell.is_maximized(kMainLabel).value_or(false)) shell.unmaximize(kMainLabel);
      shell.set_size(kMainLabel, kMainSize);
      main_window_size_guard(shell.weak_from_this(), std::string(kMainLabel), 0);
    }
    shell.show(kMainLabel);
  }
  shell.focus(kMainLabel);

  std::optional<PhysicalPoint> position = shell.outer_position(kMainLabel);
  std::optional<double> scale = shell.scale_factor(kMainLabel);
  // The drawer's base rect is in logical pixels, so the physical top is divided by the scale: y
  // 150 at scale 1.5 becomes 100.
  if (position && scale && *scale > 0) {
    move_drawer_base_top(shell, static_cast<double>(position->y) / *scale);
  }
  // Asked again after the base top has moved: a drawer visible at this point is re-placed from the
  // new top without a strip, a hidden one only loses its overhang.
  if (shell.is_visible(kDayDrawerLabel).value_or(false)) {
    apply_drawer_overhang(shell, 0);
  } else {
    reset_drawer_overhang(shell);
  }
  shell.eval(kDayDrawerLabel, std::string(kDrawerSyncShownScript));
}

void activate_main_window(Shell& shell) {
  if (shell.is_visible(kDayDrawerLabel).value_or(false)) {
    std::shared_ptr<AppState> state = find_app_state(shell);
    // The exchange tests and sets in one step, so of two requests arriving together only one
    // starts the timer.
    if (state && state->main_activation_pending.exchange(true)) return;  // a delayed show is under way
    send_event(shell, event::kDrawerHide);
    delayed_show_main(shell.weak_from_this());
    return;
  }
  show_main_window(shell);
}

void finish_activate_main(Shell& shell) {
  // Goes straight to the show: activate_main_window would find the pending flag still set while
  // the drawer is visible, and return.
  show_main_window(shell);
  if (std::shared_ptr<AppState> state = find_app_state(shell)) state->main_activation_pending.exchange(false);
}

bool main_activation_pending(const Shell& shell) {
  std::shared_ptr<AppState> state = find_app_state(shell);
  return state && state->main_activation_pending.load();
}

void ensure_main_min_size(Shell& shell, ShowMain show) {
  arm_auto_hide_guard(shell);
  if (!shell.has_window(kMainLabel)) return;
  shell.set_min_size(kMainLabel, kMainMinSize);
  std::optional<PhysicalSize> size = shell.outer_size(kMainLabel);
  std::optional<double> scale = shell.scale_factor(kMainLabel);
  if (size && scale && *scale > 0) {
    double width = static_cast<double>(size->width) / *scale;
    double height = static_cast<double>(size->height) / *scale;
    // The test lies one pixel under the minimum, so a scaled width just short of it is left alone:
    // 1299 px at scale 1.25 is 1039.2 and stays, 1250 px is 1000 and becomes 1040. The height is
    // kept unless it is below 660.
    if (width < kMinWidthTest) {
      shell.set_size(kMainLabel, {kMainMinSize.width, std::max(kMainMinSize.height, height)});
    }
  }
  if (show == ShowMain::kYes) {
    shell.unminimize(kMainLabel);
    shell.show(kMainLabel);
    shell.focus(kMainLabel);
  }
}

void arm_auto_hide_guard(Shell& shell) {
  std::shared_ptr<AppState> state = find_app_state(shell);
  if (!state) return;
  const std::uint64_t generation = state->auto_hide_guard_generation.with([&](std::uint64_t& latest) {
    state->auto_hide_guard = true;
    return ++latest;
  });
  clear_auto_hide_guard_later(shell.weak_from_this(), kAutoHideGuardMs, generation);
}

void emit_main_shown(Shell& shell) { send_event(shell, event::kMainShown); }

}  // namespace vaskel
