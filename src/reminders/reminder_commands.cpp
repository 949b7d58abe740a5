/*
 * Binds reminder command names to handlers that check what they need from the context, call the
 * bar or pop-up functions and pass back their JSON answer.
 */
#include "reminders/reminder_commands.h"

#include "reminders/due_reminders.h"
#include "reminders/mini_bar.h"
#include "reminders/popup_window.h"

namespace vaskel {

// Each command that reaches the reminder state refuses before the setup step registered it.
Status register_reminder_commands(CommandRegistry& registry) {
  VASKEL_TRY(registry.add_plain("flush_suppressed", [](const CommandContext& context) -> CommandRegistry::Answer {
    VASKEL_TRY(context.app_state());
    return flush_suppressed(context.shell());
  }));
  VASKEL_TRY(registry.add_plain("reminder_ready", [](const CommandContext& context) -> CommandRegistry::Answer {
    VASKEL_TRY(context.app_state());
    // A missing window is passed on as an empty name instead of failing the command;
    // reminder_ready answers null whatever the name.
    return reminder_ready(context.shell(), context.window().value_or(std::string()));
  }));
  VASKEL_TRY(registry.add_plain("win_hide_mini_bar", [](const CommandContext& context) -> CommandRegistry::Answer {
    VASKEL_TRY(context.app_state());
    hide_mini_bar(context.shell());
    return Json(nullptr);
  }));
  VASKEL_TRY(registry.add_plain("win_begin_drag_top", [](const CommandContext& context) -> CommandRegistry::Answer {
    VASKEL_TRY(context.app_state());
    // The label picks the window to move and marks it as dragging, so the command fails without a
    // caller.
    VASKEL_ASSIGN_OR_RETURN(std::string window, context.calling_window());
    return begin_drag_top(context.shell(), window);
  }));
  VASKEL_TRY(registry.add_plain("win_end_drag", [](const CommandContext& context) -> CommandRegistry::Answer {
    // No app state check here: end_drag only removes the label from the process-wide set, and the
    // follower sees that at its next step.
    VASKEL_ASSIGN_OR_RETURN(std::string window, context.calling_window());
    return end_drag(window);
  }));
  return {};
}

}  // namespace vaskel
