// The page protocol's URIs: which file of the embedded page set a request URI names, and the
// URI of a page (shell/page_set.h serves the file). Pure functions, no GTK; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vaskel::gtk {

// The custom scheme and host of every page: "vaskel://app/index.html".
inline constexpr std::string_view kPageScheme = "vaskel";
inline constexpr std::string_view kPageHost = "app";
inline constexpr std::string_view kPageOrigin = "vaskel://app";

// The page-set key of a request URI ("/js/app.js"), without query or fragment and with
// percent escapes decoded (page_path_from_url_path); none for another scheme or host.
std::optional<std::string> page_path_from_uri(std::string_view uri);

// The URI a window loads for a page path given as "index.html" or "/index.html".
std::string page_uri(std::string_view page_path);

// Whether a navigation to `uri` stays inside the page origin (about:blank is allowed too).
bool is_page_origin_uri(std::string_view uri);

}  // namespace vaskel::gtk
