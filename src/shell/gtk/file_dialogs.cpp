/*
 * Runs a GTK file chooser from a request and turns the answer into a path. After a save,
 * with_default_extension may change the name, and then run_file_dialog calls itself with the new
 * name if that file exists, so that the user confirms the replacement. Cancelling yields none,
 * also in the repeated dialog.
 */
#include "shell/gtk/file_dialogs.h"

#include <gtk/gtk.h>

#include <filesystem>

namespace vaskel::gtk {

std::string with_default_extension(const std::string& path, const FileFilter* filter) {
  if (filter == nullptr || filter->extensions.empty()) return path;
  const std::string& extension = filter->extensions.front();
  if (extension.empty() || extension == "*") return path;
  std::filesystem::path name = std::filesystem::path(path).filename();
  // "report.v2" already counts as having an extension and stays as it is; ".hidden" does not, and
  // becomes ".hidden.json" with the extension json.
  if (name.has_extension()) return path;
  return path + "." + extension;
}

std::optional<std::string> run_file_dialog(GtkWindow* parent, const FileDialogRequest& request) {
  GtkFileChooserAction action = request.kind == FileDialogKind::kSaveFile ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : request.kind == FileDialogKind::kPickFolder
                                    ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* accept = request.kind == FileDialogKind::kSaveFile ? "保存" : "打开";
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(request.title.c_str(), parent, action, accept, "取消");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  if (!request.start_folder.empty()) {
    gtk_file_chooser_set_current_folder(chooser, request.start_folder.c_str());
  }
  // Kept in the order of `request.filters`, so that an index found here selects the matching
  // filter after the dialog. The chooser owns the objects, so the pointers are used only before
  // the unref below.
  std::vector<GtkFileFilter*> gtk_filters;
  if (request.kind != FileDialogKind::kPickFolder) {
    for (const FileFilter& filter : request.filters) {
      GtkFileFilter* gtk_filter = gtk_file_filter_new();
      gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
      for (const std::string& extension : filter.extensions) {
        std::string pattern = extension == "*" ? "*" : "*." + extension;
        gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
      }
      gtk_file_chooser_add_filter(chooser, gtk_filter);  // the chooser takes the reference
      gtk_filters.push_back(gtk_filter);
    }
  }
  if (request.kind == FileDialogKind::kSaveFile) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.proposed_name.empty()) {
      gtk_file_chooser_set_current_name(chooser, request.proposed_name.c_str());
    }
  }

  std::optional<std::string> chosen;
  std::string accepted;  // the name as the dialog confirmed it
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    char* file = gtk_file_chooser_get_filename(chooser);
    if (file != nullptr) {
      // The returned string is ours to free, so it is copied first.
      chosen = file;
      accepted = file;
      g_free(file);
      if (request.kind == FileDialogKind::kSaveFile) {
        GtkFileFilter* active = gtk_file_chooser_get_filter(chooser);
        // The first filter serves when none of ours is reported as the active one.
        const FileFilter* filter = request.filters.empty() ? nullptr : &request.filters.front();
        for (size_t i = 0; i < gtk_filters.size(); ++i) {
          if (gtk_filters[i] == active) filter = &request.filters[i];
        }
        chosen = with_default_extension(*chosen, filter);
      }
    }
  }
  g_object_unref(dialog);
  // The dialog confirmed the name the user typed, not the one with the extension we added:
  // when that file exists, ask again with it proposed, so replacing it is confirmed too.
  if (chosen && request.kind == FileDialogKind::kSaveFile && !accepted.empty() && *chosen != accepted) {
    std::error_code error;
    if (std::filesystem::exists(*chosen, error)) {
      // The copy keeps the title and filters. Its proposed name already has an extension, so
      // accepting it unchanged ends the recursion.
      FileDialogRequest again = request;
      again.start_folder = std::filesystem::path(*chosen).parent_path().string();
      again.proposed_name = std::filesystem::path(*chosen).filename().string();
      return run_file_dialog(parent, again);
    }
  }
  return chosen;
}

}  // namespace vaskel::gtk
