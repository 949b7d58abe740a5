/*
 * Opens, reuses, replaces and sizes the plan editor window. A request takes one of three ways: a
 * page that has fitted itself gets the payload by script, a window that has not, or whose script
 * call fails, is closed and replaced from a timer, and with no window one is made on the main
 * thread. The payload travels as JSON text pasted into a script. AppState's editor_fitted picks
 * between the first two ways; a fit of the editor sets it, a replacement or the window's end
 * clears it.
 */
#include "windows/plan_editor.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "core/app_state.h"
#include "core/window_labels.h"
#include "windows/browser_args.h"
#include "windows/floating_window.h"

namespace vaskel {
namespace {

LogicalPoint centred_on_main_monitor(const Shell& shell, LogicalSize size) {
  const Rect screen = main_monitor_rect(shell);
  // The monitor's own origin is added, so the window lands on main's monitor. On a 1920 by 1080
  // monitor at the origin the usable height is 1024, and a 540 by 700 card goes to (690, 162).
  return {screen.x + (screen.width - size.width) * 0.5, screen.y + (screen.height - size.height) * 0.5};
}

void create_plan_editor_window(Shell& shell, const std::string& payload_text) {
  WindowOptions options;
  options.label = std::string(kPlanEditorLabel);
  options.page = std::string(kEditorPage);
  options.title = std::string(kEditorTitle);
  options.inner_size = kEditorSize;
  options.position = centred_on_main_monitor(shell, kEditorSize);
  options.min_size = kEditorSize;
  options.max_size = kEditorSize;
  options.transparent = true;
  options.decorations = false;
  options.shadow = false;
  options.resizable = false;
  options.always_on_top = true;
  options.skip_taskbar = true;
  options.visible = false;
  // The page measures its card before it shows itself.
  options.render_while_hidden = true;
  options.browser_args = webview_browser_args();
  options.init_script = editor_init_script(payload_text);
  if (!shell.create_window(std::move(options))) return;  // nothing to show, nothing to say
  fix_window_size(shell, kPlanEditorLabel, kEditorSize);
}

// Makes the new window once the old one has given up its label.
void create_after_close(const std::weak_ptr<Shell>& weak, std::string payload_text, int tries_left) {
  ShellPtr shell = weak.lock();
  if (!shell) return;
  shell->run_after(kEditorReplaceDelayMs, [weak, payload_text = std::move(payload_text), tries_left] {
    ShellPtr shell = weak.lock();
    if (!shell) return;
    shell->run_on_main_thread([weak, payload_text, tries_left] {
      ShellPtr shell = weak.lock();
      if (!shell) return;
      if (shell->has_window(kPlanEditorLabel)) {
        // Starting from 5 tries, the looks come at least 120 ms apart; if the label is still taken
        // at the fifth, the payload is dropped and no window is made.
        if (tries_left > 1) create_after_close(weak, payload_text, tries_left - 1);
        return;
      }
      create_plan_editor_window(*shell, payload_text);
    });
  });
}

}  // namespace

std::string editor_init_script(std::string_view payload_json) {
  // The text is pasted unquoted as a script value, so it must be valid JSON; the "null" that
  // editor_payload_text falls back to keeps the script well formed.
  return "window.__EDITOR__=true;window.__EDITOR_PAYLOAD__=" + std::string(payload_json) + ";";
}

std::string editor_reopen_script(std::string_view payload_json) {
  return "window.__EDITOR_REOPEN__ && window.__EDITOR_REOPEN__(" + std::string(payload_json) + ");";
}

std::string editor_payload_text(const Json& payload) {
  try {
    return dump_compact(payload);
  } catch (const std::exception&) {
    return "null";
  }
}

void open_plan_editor_window(Shell& shell, const Json& payload) {
  AppState& state = app_state(shell);
  const std::string text = editor_payload_text(payload);
  if (shell.has_window(kPlanEditorLabel)) {
    if (state.editor_fitted.load() && shell.eval(kPlanEditorLabel, editor_reopen_script(text))) return;
    // A page that never fitted itself is not known to take a payload: start afresh.
    shell.request_close(kPlanEditorLabel);
    // Cleared at once instead of waiting for the destroyed hook, so that a request arriving
    // meanwhile does not hand its payload to the page being closed.
    state.editor_fitted = false;
    create_after_close(shell.weak_from_this(), text, kEditorReplaceTries);
    return;
  }
  std::weak_ptr<Shell> weak = shell.handle();
  shell.run_on_main_thread([weak, text] {
    if (ShellPtr alive = weak.lock()) {
      // Another request may have made it meanwhile; that one shows its own payload.
      if (!alive->has_window(kPlanEditorLabel)) create_plan_editor_window(*alive, text);
    }
  });
}

void fit_plan_editor(Shell& shell, std::string_view label, double width, double height) {
  // Each side is raised on its own: a request for 200 by 300 gives 360 by 300.
  const LogicalSize size{std::max(width, kEditorMinFit.width), std::max(height, kEditorMinFit.height)};
  if (label == kPlanEditorLabel) app_state(shell).editor_fitted = true;
  // The old maximum is lifted first, because a growing card's new minimum would exceed it: 600
  // wide against a maximum of 540.
  shell.set_max_size(label, std::nullopt);
  shell.set_min_size(label, size);
  shell.set_max_size(label, size);
  shell.set_size(label, size);
  shell.set_position(label, centred_on_main_monitor(shell, size));
}

void hide_plan_editor(Shell& shell) { shell.hide(kPlanEditorLabel); }

void on_plan_editor_destroyed(Shell& shell) {
  if (std::shared_ptr<AppState> state = find_app_state(shell)) state->editor_fitted = false;
}

Rect main_monitor_rect(const Shell& shell) {
  std::optional<Monitor> monitor = shell.monitor_of(kMainLabel);
  // The scale is a divisor below, so a monitor without a positive one is treated as unknown.
  if (!monitor || monitor->scale_factor <= 0) return primary_monitor_rect(shell);
  const double scale = monitor->scale_factor;
  // Position and size are divided by the monitor's scale before the reserve comes off, so the
  // reserve counts in logical pixels: 1620 px at scale 1.5 is 1080, less 56 is 1024.
  return Rect{static_cast<double>(monitor->position.x) / scale, static_cast<double>(monitor->position.y) / scale,
              static_cast<double>(monitor->size.width) / scale,
              static_cast<double>(monitor->size.height) / scale - kPrimaryBottomReserve};
}

}  // namespace vaskel
