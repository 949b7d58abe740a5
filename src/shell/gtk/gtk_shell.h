// The desktop window shell: GTK3 + WebKitGTK 4.1 on X11. This header includes no GTK, so the
// program's entry can build the shell without seeing the toolkit.
#pragma once

#include "base/result.h"
#include "shell/shell.h"

namespace vaskel {

// Builds the GTK shell on the calling thread, which must be the thread that later calls
// run(). Fails when no X display can be opened or the shell is already built (GTK allows
// one per process).
Result<ShellPtr> build_gtk_shell(ShellConfig config);

// The shell's own name inside the start-up failure message.
inline constexpr const char* kGtkShellName = "WebKitGTK";

}  // namespace vaskel
