#include "app/settings_effects.h"

#include <string>

#include "app/autostart.h"
#include "app/tray_menu.h"
#include "core/events.h"
#include "reminders/mini_bar.h"

namespace vaskel {

namespace {

// The pages know two themes; a restored settings file may hold anything under the key, and
// the merge has already turned a wrong value from a page into "light".
std::string theme_of(const Json& settings) {
  const std::optional<std::string_view> theme = text_member(settings, "theme");
  if (theme && *theme == "dark") return "dark";
  return "light";
}

}  // namespace

void apply_settings_change(Shell& shell, AppState& state, const Json& settings, const Json& patch) {
  state.auto_hide_top_on = setting_is_true(settings, "autoHideTop");
  if (patch.is_object()) {
    if (find_key(patch, "autoStart") != nullptr) {
      apply_autostart(shell, setting_is_true(settings, "autoStart"));
    }
    if (find_key(patch, "theme") != nullptr) {
      send_event(shell, event::kThemeChanged, Json{{"theme", theme_of(settings)}});
    }
    if (find_key(patch, "miniBarVisible") != nullptr) {
      // The page's own value decides, not the merged one: only a real true shows the bar.
      if (setting_is_true(patch, "miniBarVisible")) show_mini_bar(shell);
      else hide_mini_bar(shell);
    }
  }
  refresh_tray_menu(shell);
}

}  // namespace vaskel
