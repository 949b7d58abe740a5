// The folder in which the export, import and report file dialogs open.
#pragma once

#include <filesystem>
#include <optional>

#include "shell/shell.h"

namespace vaskel {

// The user's home folder; when the system gives none, the desktop folder; then the documents
// folder; none when no folder resolves (the dialog then opens where the system chooses).
// Any thread.
std::optional<std::filesystem::path> dialog_default_dir(const Shell& shell);

}  // namespace vaskel
