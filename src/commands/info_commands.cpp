/*
 * Answers two read-only questions: what program this is, and which damaged data files have been
 * set aside. Both answers are built anew on each call, so nothing is cached.
 */
#include "commands/info_commands.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "base/utf8.h"
#include "store/data_folder.h"

namespace vaskel {

Json app_info(const Shell& shell) {
  return Json{{"name", shell.identity().product_name},
              {"version", shell.identity().version},
              {"author", kAuthor},
              {"framework", shell.framework()},
              {"node", kImplementationLanguage},
              {"platform", kPlatform}};
}

Json data_corrupted_info() {
  Json names = Json::array();
  std::error_code error;
  // The error_code form reports a missing or unreadable folder through error instead of throwing.
  std::filesystem::directory_iterator entries(data_dir(), error);
  if (error) return names;
  const std::filesystem::directory_iterator end;
  while (entries != end) {
    const std::string name = entries->path().filename().string();
    // Linux file names may be any bytes while JSON text must be UTF-8, hence the first test. The
    // marker may stand anywhere: "plans.json.corrupt-1" matches, "plans.json" does not.
    if (is_valid_utf8(name) && name.find(kCorruptMarker) != std::string::npos) names.push_back(name);
    entries.increment(error);
    if (error) break;  // an entry that cannot be read ends the listing; the names so far stand
  }
  return names;
}

Status register_info_commands(CommandRegistry& registry) {
  VASKEL_TRY(registry.add_plain("app_info", [](const CommandContext& context) -> CommandRegistry::Answer {
    return app_info(context.shell());
  }));
  VASKEL_TRY(registry.add_plain("data_corrupted_info", [](const CommandContext&) -> CommandRegistry::Answer {
    return data_corrupted_info();
  }));
  return {};
}

}  // namespace vaskel
