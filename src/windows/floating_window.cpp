/*
 * Builds the creation options of a fixed-size, always-on-top window and moves an existing one to a
 * new fixed size, leaving creation and showing to the caller.
 */
#include "windows/floating_window.h"

#include <string>
#include <utility>

#include "windows/browser_args.h"

namespace vaskel {

WindowOptions floating_window_options(std::string_view label, std::string_view page, std::string_view title,
                                      LogicalSize size, LogicalPoint position, PageLoadHook on_page_load) {
  WindowOptions options;
  options.label = std::string(label);
  options.page = std::string(page);
  options.title = std::string(title);
  options.inner_size = size;
  options.position = position;
  options.min_size = size;
  options.max_size = size;
  options.resizable = false;
  options.decorations = false;
  options.always_on_top = true;
  options.skip_taskbar = true;
  options.visible = false;
  options.focused = false;
  options.browser_args = webview_browser_args();
  options.on_page_load = std::move(on_page_load);
  return options;
}

void fix_window_size(Shell& shell, std::string_view label, LogicalSize size) {
  // The limits move first, so that the size asked for last already lies within them.
  shell.set_min_size(label, size);
  shell.set_max_size(label, size);
  shell.set_size(label, size);
}

}  // namespace vaskel
