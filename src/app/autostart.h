// Launch at login: switches the shell's launch-at-login service and records the outcome in
// the settings (autoStartLastError empty after a success; after a failure autoStart false and
// "开机自启失败：" with the service's text), then tells the main page "autostart-failed".
// Thread: main thread; the caller must not hold the store lock (it is taken here, waiting).
#pragma once

#include <string_view>

#include "shell/shell.h"

namespace vaskel {

inline constexpr std::string_view kAutostartFailedPrefix = "开机自启失败：";

void apply_autostart(Shell& shell, bool on);

}  // namespace vaskel
