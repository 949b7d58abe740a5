// The XDG autostart entry that launches the program at login. Pure text functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vaskel::gtk {

// One argument of an Exec line, quoted when it holds a reserved character and escaped by the
// Desktop Entry rules (quoting first, then the string-value escapes; "%" doubled).
std::string quote_exec_argument(std::string_view argument);

// The whole entry file for launching `arguments` (program path first) under `name`.
std::string autostart_entry_text(std::string_view name, const std::vector<std::string>& arguments);

}  // namespace vaskel::gtk
