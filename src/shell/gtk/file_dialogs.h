// Native file dialogs (GtkFileChooserNative). Main thread only; each call runs the dialog
// modally in a nested loop and returns when the user has chosen or cancelled.
#pragma once

#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace vaskel::gtk {

struct FileFilter {
  std::string name;                     // "JSON 文件"
  std::vector<std::string> extensions;  // {"json"}, without dots
};

enum class FileDialogKind { kOpenFile, kSaveFile, kPickFolder };

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::kOpenFile;
  std::string title;
  std::string start_folder;   // empty: the dialog's own default
  std::string proposed_name;  // save: the name offered
  std::vector<FileFilter> filters;
};

// The chosen path, or none when cancelled. Saving confirms overwrites and appends the chosen
// filter's first extension when the typed name has none.
std::optional<std::string> run_file_dialog(GtkWindow* parent, const FileDialogRequest& request);

// The name with the filter's extension appended when the name has no extension of its own.
std::string with_default_extension(const std::string& path, const FileFilter* filter);

}  // namespace vaskel::gtk
