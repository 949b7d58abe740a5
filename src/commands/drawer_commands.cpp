/*
 * Connects command names to the functions that drive the day drawer and the plan editor. A command
 * with arguments has two halves: an extractor checks the call and fills a small struct, then a
 * handler passes the fields on, so a refused argument means that no window function runs. Commands
 * without arguments do both in one lambda. The code keeps no state of its own between calls.
 */
#include "commands/drawer_commands.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/app_state.h"
#include "windows/day_drawer.h"
#include "windows/plan_editor.h"

namespace vaskel {

namespace {

// The answer of commands with nothing to report: a successful JSON null, as opposed to an error.
const Json kNull = nullptr;

// pet has three states: absent, false and true. The difference between absent and false is kept
// all the way to open_day_drawer.
struct OpenArgs {
  std::string date;
  std::optional<bool> pet;
};
struct DateArgs {
  std::string date;
};
struct HiddenArgs {
  bool hidden = false;
};
struct PixelArgs {
  double px = 0;
};
struct PayloadArgs {
  Json payload;
};
struct FitArgs {
  std::string window;
  double width = 0;
  double height = 0;
};

// Every drawer command works on AppState's records; refused before the setup made it.
Status require_state(const CommandContext& context) {
  // The macro returns app_state()'s error when there is no state. The pointer is fetched for this
  // test alone and released on return, so a caller that passes the check holds no reference to the
  // state.
  VASKEL_ASSIGN_OR_RETURN(std::shared_ptr<AppState> state, context.app_state());
  (void)state;
  return {};
}

}  // namespace

Status register_drawer_commands(CommandRegistry& registry) {
  VASKEL_TRY(registry.add<OpenArgs>(
      "open_day_drawer",
      [](const CommandContext& context, const CommandArguments& args) -> Result<OpenArgs> {
        // Tested before the arguments are read, so a call that comes too early gets the state
        // error even if its date is missing as well.
        VASKEL_TRY(require_state(context));
        VASKEL_ASSIGN_OR_RETURN(std::string date, args.text("date"));
        VASKEL_ASSIGN_OR_RETURN(std::optional<bool> pet, args.optional_boolean("pet"));
        return OpenArgs{std::move(date), pet};
      },
      [](const CommandContext& context, OpenArgs args) -> CommandRegistry::Answer {
        // Opening can fail, and VASKEL_TRY hands that error to the caller in place of the null.
        VASKEL_TRY(open_day_drawer(context.shell(), args.date, args.pet));
        return kNull;
      }));

  VASKEL_TRY(registry.add<HiddenArgs>(
      "set_main_hidden",
      [](const CommandContext& context, const CommandArguments& args) -> Result<HiddenArgs> {
        VASKEL_TRY(require_state(context));
        VASKEL_ASSIGN_OR_RETURN(bool hidden, args.boolean("hidden"));
        return HiddenArgs{hidden};
      },
      [](const CommandContext& context, HiddenArgs args) -> CommandRegistry::Answer {
        set_main_hidden(context.shell(), args.hidden);
        return kNull;
      }));

  VASKEL_TRY(registry.add<PixelArgs>(
      "set_drawer_overhang",
      [](const CommandContext& context, const CommandArguments& args) -> Result<PixelArgs> {
        VASKEL_TRY(require_state(context));
        VASKEL_ASSIGN_OR_RETURN(double px, args.number("px"));
        return PixelArgs{px};
      },
      [](const CommandContext& context, PixelArgs args) -> CommandRegistry::Answer {
        // Unlike its neighbours, this command answers with the value the drawer function returns,
        // not with null.
        return Json(set_drawer_overhang(context.shell(), args.px));
      }));

  VASKEL_TRY(registry.add<DateArgs>(
      "drawer_sync_date",
      [](const CommandContext&, const CommandArguments& args) -> Result<DateArgs> {
        // The date is the only thing checked here; this extractor does not ask for the state.
        VASKEL_ASSIGN_OR_RETURN(std::string date, args.text("date"));
        return DateArgs{std::move(date)};
      },
      [](const CommandContext& context, DateArgs args) -> CommandRegistry::Answer {
        drawer_sync_date(context.shell(), args.date);
        return kNull;
      }));

  VASKEL_TRY(registry.add_plain("close_day_drawer", [](const CommandContext& context) -> CommandRegistry::Answer {
    // add_plain takes no extractor, so the state check has to open the handler itself.
    VASKEL_TRY(require_state(context));
    close_day_drawer(context.shell());
    return kNull;
  }));

  VASKEL_TRY(registry.add_plain("drawer_metrics", [](const CommandContext& context) -> CommandRegistry::Answer {
    VASKEL_TRY(require_state(context));
    return drawer_metrics(context.shell());
  }));

  VASKEL_TRY(registry.add_plain("drawer_fx_ready", [](const CommandContext& context) -> CommandRegistry::Answer {
    VASKEL_TRY(require_state(context));
    // Nothing here remembers an earlier call: each drawer_fx_ready emits again.
    emit_drawer_shown(context.shell());
    return kNull;
  }));
  return {};
}

Status register_editor_commands(CommandRegistry& registry) {
  VASKEL_TRY(registry.add<PayloadArgs>(
      "open_plan_editor",
      [](const CommandContext& context, const CommandArguments& args) -> Result<PayloadArgs> {
        VASKEL_TRY(require_state(context));
        // optional_any has no error branch here, so a missing payload is not refused at this
        // point; what it yields goes to the editor unchanged.
        return PayloadArgs{args.optional_any("payload")};
      },
      [](const CommandContext& context, PayloadArgs args) -> CommandRegistry::Answer {
        open_plan_editor_window(context.shell(), args.payload);
        return kNull;
      }));

  VASKEL_TRY(registry.add<FitArgs>(
      "win_fit_editor",
      [](const CommandContext& context, const CommandArguments& args) -> Result<FitArgs> {
        VASKEL_TRY(require_state(context));
        // The window comes from the call's context and not from an argument, so a page cannot ask
        // for another window to be resized.
        VASKEL_ASSIGN_OR_RETURN(std::string window, context.calling_window());
        VASKEL_ASSIGN_OR_RETURN(double width, args.number("width"));
        VASKEL_ASSIGN_OR_RETURN(double height, args.number("height"));
        return FitArgs{std::move(window), width, height};
      },
      [](const CommandContext& context, FitArgs args) -> CommandRegistry::Answer {
        fit_plan_editor(context.shell(), args.window, args.width, args.height);
        return kNull;
      }));
  return {};
}

}  // namespace vaskel
