/*
 * Turns launch at login on and off by writing or removing one autostart file, whose presence is
 * the whole on/off state. Each operation works out the path afresh from the environment, so
 * nothing is cached and the calls need no order.
 */
#include "shell/gtk/launch_at_login.h"

#include <cstdlib>
#include <system_error>

#include "base/atomic_writer.h"
#include "shell/gtk/desktop_entry.h"

namespace vaskel::gtk {
namespace {

std::filesystem::path config_home() {
  const char* value = std::getenv("XDG_CONFIG_HOME");
  // A relative or empty value is ignored: with HOME=/home/a, XDG_CONFIG_HOME=cfg still gives
  // /home/a/.config.
  if (value != nullptr && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : "/") / ".config";
}

}  // namespace

LaunchAtLogin::LaunchAtLogin(std::string application_id, std::string name,
                             std::vector<std::string> arguments)
    : application_id_(std::move(application_id)),
      name_(std::move(name)),
      arguments_(std::move(arguments)) {}

std::filesystem::path LaunchAtLogin::entry_path() const {
  return config_home() / "autostart" / (application_id_ + ".desktop");
}

Status LaunchAtLogin::enable() const {
  std::filesystem::path path = entry_path();
  std::error_code error;
  // Folders that already exist are no error here, so enabling again simply rewrites the entry.
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return make_error("无法创建 " + path.parent_path().string() + ": " + error.message());
  return write_file_atomic(path, autostart_entry_text(name_, arguments_), FileAccess::kUmask);
}

Status LaunchAtLogin::disable() const {
  std::error_code error;
  std::filesystem::remove(entry_path(), error);
  if (error) return make_error("无法删除 " + entry_path().string() + ": " + error.message());
  return {};
}

bool LaunchAtLogin::is_enabled() const {
  std::error_code error;
  // A failed lookup goes into error instead of throwing and reads as false; the entry's contents
  // are not checked.
  return std::filesystem::is_regular_file(entry_path(), error);
}

std::string current_executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("vaskel") : path.string();
}

}  // namespace vaskel::gtk
