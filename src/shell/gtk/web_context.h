// The one WebKit context that every window of the process shares: one persistent
// website-data folder (so local storage is shared by all windows and survives a restart) and
// the page protocol that serves the embedded page set. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vaskel::gtk {

struct WebContextOptions {
  std::filesystem::path data_folder;   // local storage, IndexedDB, cookies
  std::filesystem::path cache_folder;  // HTTP and other caches
  // The original bytes of a page-set file by its key ("/index.html"); none when missing.
  std::function<std::optional<std::string>(const std::string& path)> read_page;
  // A loopback port for WebKit's inspector server; 0 for none. Must be set before the first
  // context of the process is made (it starts with the first web process).
  int inspector_port = 0;
};

// The website-data folders used when the caller names none: under $XDG_DATA_HOME and
// $XDG_CACHE_HOME, apart from the program's own data folders.
std::filesystem::path default_website_data_folder();
std::filesystem::path default_website_cache_folder();

// Made once per process; the context is never freed (it lives as long as the windows).
WebKitWebContext* create_web_context(WebContextOptions options);

}  // namespace vaskel::gtk
