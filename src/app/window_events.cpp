/*
 * Decides what window and exit events mean for a program that lives on in the tray. Closing the
 * main window normally hides it, and moving it to the top edge can swap it for the reminder bar.
 * Events are routed by window label, and labels without a rule are ignored. The shared quitting
 * flag turns the interceptions off, so that a real quit is not held back by them.
 */
#include "app/window_events.h"

#include <mutex>

#include "app/quit.h"
#include "base/mutex.h"
#include "core/app_state.h"
#include "core/window_labels.h"
#include "reminders/mini_bar.h"
#include "reminders/popup_window.h"
#include "windows/day_drawer.h"
#include "windows/main_window.h"
#include "windows/plan_editor.h"

namespace vaskel {
namespace {

bool close_action_is_quit(Shell& shell) {
  AppState& state = app_state(shell);
  Json settings;
  {
    MutexLock lock(state.store->mutex);
    settings = settings_snapshot(state.store->store);
  }
  const Json* action = find_key(settings, "closeAction");
  // A missing or non-text value counts as not quitting, so the window is hidden.
  return action != nullptr && action->is_string() && action->get<std::string>() == kCloseActionQuit;
}

void on_main_close_requested(Shell& shell, WindowEvent& event) {
  if (app_state(shell).quitting.load()) return;
  // The close is stopped even when the setting says quit, because that path goes through
  // quit_from_main_close.
  event.prevent_close();
  close_main_window(shell);
}

void on_day_drawer_destroyed(Shell& shell) {
  // During a quit the main window is left alone, but the drawer's geometry is forgotten either
  // way.
  if (!app_state(shell).quitting.load()) ensure_main_min_size(shell, ShowMain::kYes);
  forget_drawer_geometry(shell);
}

}  // namespace

void apply_top_edge_rule(Shell& shell, std::int64_t y) {
  AppState& state = app_state(shell);
  if (!state.auto_hide_top_on.load()) return;
  if (shell.is_maximized(kMainLabel).value_or(false)) return;
  // While the guard is set, a window at the edge stays visible. Moves to y = 0, 5, 0 do nothing,
  // clear the guard, and then hide the window.
  if (state.auto_hide_guard.load()) {
    if (y >= 1) state.auto_hide_guard = false;
    return;
  }
  if (y >= 1) return;
  hide_plan_editor(shell);
  shell.hide(kMainLabel);
  show_mini_bar(shell);
}

void close_main_window(Shell& shell) {
  if (close_action_is_quit(shell)) {
    quit_from_main_close(shell);
    return;
  }
  hide_plan_editor(shell);
  shell.hide(kDayDrawerLabel);
  shell.eval(kDayDrawerLabel, std::string(kDrawerResetScript));
  reset_drawer_overhang(shell);
  ensure_main_min_size(shell, ShowMain::kNo);
  shell.hide(kMainLabel);
}

void on_window_event(Shell& shell, WindowEvent& event) {
  const std::string& label = event.label;
  switch (event.kind) {
    case WindowEvent::Kind::kMoved:
      if (label == kMainLabel) apply_top_edge_rule(shell, event.position.y);
      return;
    case WindowEvent::Kind::kCloseRequested:
      if (label == kMainLabel) on_main_close_requested(shell, event);
      else if (label == kReminderLabel) on_reminder_close_requested(shell, event);
      return;
    case WindowEvent::Kind::kDestroyed:
      if (label == kReminderLabel) on_reminder_window_destroyed(shell);
      else if (label == kDayDrawerLabel) on_day_drawer_destroyed(shell);
      else if (label == kPlanEditorLabel) on_plan_editor_destroyed(shell);
      return;
  }
}

void on_run_event(Shell& shell, RunEvent& event) {
  if (event.kind != RunEvent::Kind::kExitRequested) return;
  // A request with an exit code passes. One without is stopped unless a quit is under way, also
  // when no state is registered yet.
  if (event.exit_code) return;
  std::shared_ptr<AppState> state = find_app_state(shell);
  if (state && state->quitting.load()) return;
  event.prevent_exit();
}

}  // namespace vaskel
