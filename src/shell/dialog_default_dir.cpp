/*
 * Asks the shell for one known folder after another and returns the first that resolves, or none.
 */
#include "shell/dialog_default_dir.h"

namespace vaskel {

std::optional<std::filesystem::path> dialog_default_dir(const Shell& shell) {
  for (KnownFolder folder : {KnownFolder::kHome, KnownFolder::kDesktop, KnownFolder::kDocuments}) {
    if (std::optional<std::filesystem::path> path = shell.known_folder(folder)) return path;
  }
  return std::nullopt;
}

}  // namespace vaskel
