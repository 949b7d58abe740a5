/*
 * Builds the text of a desktop entry. autostart_entry_text quotes each argument on its own, joins
 * them with spaces and puts the result in the Exec line without escaping it again.
 */
#include "shell/gtk/desktop_entry.h"

namespace vaskel::gtk {
namespace {

// The string-value escapes of a key's value; applied after the Exec quoting rule.
std::string escape_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string quote_exec_argument(std::string_view argument) {
  static constexpr std::string_view kReserved = " \t\n\r\"'\\><~|&;$*?#()`";
  // An empty argument needs quotes too, or it would vanish from the line.
  bool needs_quotes = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (needs_quotes) out += '"';
  for (char c : argument) {
    if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    // A single % starts a field code in Exec, so a literal one is doubled.
    if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  if (needs_quotes) out += '"';
  // This pass doubles the backslashes of the first: $ became \$ above and is now \\$, within the
  // quotes.
  return escape_value(out);
}

std::string autostart_entry_text(std::string_view name, const std::vector<std::string>& arguments) {
  std::string exec;
  for (const std::string& argument : arguments) {
    if (!exec.empty()) exec += ' ';
    exec += quote_exec_argument(argument);
  }
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=";
  text += escape_value(name);
  text += "\nExec=";
  text += exec;
  text += "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  return text;
}

}  // namespace vaskel::gtk
