/*
 * Binds the ring command names to the functions that do the work, and runs the file dialog that
 * comes before an import. Play reads its arguments in a separate step ahead of its handler; the
 * other commands take none.
 */
#include "reminders/ring_registration.h"

#include <string>

#include "reminders/ring_commands.h"

namespace vaskel {
namespace {

struct PlaySoundArgs {
  std::string file;
  double volume = 0;
};

}  // namespace

Json pick_custom_sound(Shell& shell) {
  FileDialogOptions options;
  options.title = std::string(kCustomRingDialogTitle);
  options.filters.push_back(
      DialogFilter{std::string(kCustomRingFilterName), {std::string(kCustomRingFilterExtension)}});
  Result<std::optional<std::filesystem::path>> chosen = shell.open_file_dialog(options);
  // Two levels of result: a failed dialog is answered here, while a dialog that succeeds without a
  // file passes an empty optional on, which the import answers as cancelled.
  if (!chosen) return Json{{"ok", false}, {"error", chosen.error()}};
  return import_custom_sound(*chosen);
}

Status register_ring_commands(CommandRegistry& registry) {
  VASKEL_TRY(registry.add<PlaySoundArgs>(
      "play_sound",
      [](const CommandContext&, const CommandArguments& args) -> Result<PlaySoundArgs> {
        VASKEL_ASSIGN_OR_RETURN(std::string file, args.text("file"));
        VASKEL_ASSIGN_OR_RETURN(double volume, args.number("volume"));
        return PlaySoundArgs{std::move(file), volume};
      },
      [](const CommandContext&, PlaySoundArgs args) -> CommandRegistry::Answer {
        // The volume goes on as the page sent it; ring_with_volume clamps it, so 1.5 plays as 1.
        return play_sound(args.file, args.volume);
      }));
  VASKEL_TRY(registry.add_plain("stop_sound", [](const CommandContext&) -> CommandRegistry::Answer {
    return stop_sound();
  }));
  VASKEL_TRY(registry.add_plain("pick_custom_sound", [](const CommandContext& context) -> CommandRegistry::Answer {
    return pick_custom_sound(context.shell());
  }));
  VASKEL_TRY(registry.add_plain("clear_custom_sound", [](const CommandContext&) -> CommandRegistry::Answer {
    return clear_custom_sound();
  }));
  VASKEL_TRY(registry.add_plain("custom_sound_info", [](const CommandContext&) -> CommandRegistry::Answer {
    return custom_sound_info();
  }));
  return {};
}

}  // namespace vaskel
