// Launch at login through an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/<application id>.desktop. Any thread; plain file operations.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace vaskel::gtk {

class LaunchAtLogin {
 public:
  // `arguments`: the program path first, then its start arguments.
  LaunchAtLogin(std::string application_id, std::string name, std::vector<std::string> arguments);

  Status enable() const;   // writes the entry atomically
  Status disable() const;  // removes it; a missing entry is no error
  bool is_enabled() const;
  std::filesystem::path entry_path() const;

 private:
  std::string application_id_;
  std::string name_;
  std::vector<std::string> arguments_;
};

// The path of the running executable (/proc/self/exe), or "vaskel" when it cannot be read.
std::string current_executable_path();

}  // namespace vaskel::gtk
