/*
 * Registers the commands that act on the calling window or on the main window. For most of them
 * the dispatcher first runs one of the three extractors, which turns the call into a small
 * argument struct, and then the handler, which drives the Shell and the helpers for the mini bar,
 * the plan editor and the main window. Commands that need only the Shell go through add_plain and
 * have no extractor. The handlers keep nothing between calls.
 */
#include "commands/window_commands.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/app_state.h"
#include "core/window_labels.h"
#include "reminders/mini_bar.h"
#include "reminders/popup_window.h"
#include "windows/main_window.h"
#include "windows/plan_editor.h"

namespace vaskel {

namespace {

struct WindowArgs {
  std::string label;
};
struct StateArgs {
  std::shared_ptr<AppState> state;
};
struct StateWindowArgs {
  std::shared_ptr<AppState> state;
  std::string label;
};

// The label comes from the call itself, not from an argument, so a page cannot name another window
// here.
Result<WindowArgs> extract_window(const CommandContext& context, const CommandArguments&) {
  VASKEL_ASSIGN_OR_RETURN(std::string window, context.calling_window());
  return WindowArgs{std::move(window)};
}

// Handlers that leave the state unused still ask for it: until setup has registered the AppState
// the call is refused and no window is touched.
Result<StateArgs> extract_state(const CommandContext& context, const CommandArguments&) {
  VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, context.app_state());
  return StateArgs{std::move(state)};
}

// The state is taken before the label, so a call that lacks both is refused for the missing state.
Result<StateWindowArgs> extract_state_and_window(const CommandContext& context, const CommandArguments&) {
  VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, context.app_state());
  VASKEL_ASSIGN_OR_RETURN(std::string window, context.calling_window());
  return StateWindowArgs{std::move(state), std::move(window)};
}

const Json kNull = nullptr;

}  // namespace

// The first refused registration ends the function with its error, and the commands added before
// it stay registered. A second run on the same registry therefore stops at "win_show_self".
Status register_window_commands(CommandRegistry& registry) {
  VASKEL_TRY(registry.add<WindowArgs>(
      "win_show_self", extract_window,
      [](const CommandContext& context, WindowArgs args) -> CommandRegistry::Answer {
        // Shown before focused, since a hidden window cannot take the focus.
        context.shell().show(args.label);
        context.shell().focus(args.label);
        return kNull;
      }));

  VASKEL_TRY(registry.add<WindowArgs>(
      "win_start_drag_self", extract_window,
      [](const CommandContext& context, WindowArgs args) -> CommandRegistry::Answer {
        context.shell().start_system_move(args.label);
        return kNull;
      }));

  VASKEL_TRY(registry.add<StateArgs>(
      "win_ready", extract_state,
      [](const CommandContext& context, StateArgs) -> CommandRegistry::Answer {
        refresh_mini_bar(context.shell());
        return kNull;
      }));

  VASKEL_TRY(registry.add_plain("win_minimize", [](const CommandContext& context) -> CommandRegistry::Answer {
    Shell& shell = context.shell();
    hide_plan_editor(shell);
    shell.minimize(kMainLabel);
    return kNull;
  }));

  VASKEL_TRY(registry.add_plain("win_toggle_maximize", [](const CommandContext& context) -> CommandRegistry::Answer {
    // The state is asked of the shell on each call instead of being remembered, so a change made
    // outside this command is respected.
    Shell& shell = context.shell();
    // A state that cannot be read counts as not maximised.
    if (shell.is_maximized(kMainLabel).value_or(false)) shell.unmaximize(kMainLabel);
    else shell.maximize(kMainLabel);
    return kNull;
  }));

  // The close goes through the window-event callback, which applies closeAction.
  VASKEL_TRY(registry.add<StateArgs>(
      "win_close", extract_state,
      [](const CommandContext& context, StateArgs) -> CommandRegistry::Answer {
        Shell& shell = context.shell();
        shell.request_close(kMainLabel);
        return kNull;
      }));

  VASKEL_TRY(registry.add<StateArgs>(
      "win_hide_to_bar", extract_state,
      [](const CommandContext& context, StateArgs) -> CommandRegistry::Answer {
        Shell& shell = context.shell();
        // The bar is refreshed before anything is hidden and shown last. Without a main window the
        // hiding and the size step are skipped, but the bar still appears.
        refresh_mini_bar(shell);
        hide_plan_editor(shell);
        if (shell.has_window(kMainLabel)) {
          shell.hide(kMainLabel);
          ensure_main_min_size(shell, ShowMain::kNo);
        }
        show_mini_bar(shell);
        return kNull;
      }));

  VASKEL_TRY(registry.add<StateArgs>(
      "win_restore_main", extract_state,
      [](const CommandContext& context, StateArgs) -> CommandRegistry::Answer {
        activate_main_window(context.shell());
        return kNull;
      }));

  VASKEL_TRY(registry.add<StateWindowArgs>(
      "win_close_self", extract_state_and_window,
      [](const CommandContext& context, StateWindowArgs args) -> CommandRegistry::Answer {
        Shell& shell = context.shell();
        // The window is hidden, not asked to close, so this does not take the route of
        // "win_close". Only the reminder window has a follow-up step, run after the hide.
        shell.hide(args.label);
        if (args.label == kReminderLabel) on_reminder_closed(shell);
        return kNull;
      }));
  return {};
}

}  // namespace vaskel
