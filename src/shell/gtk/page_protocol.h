// What the page protocol serves: the mapping from a request URI to a file of the embedded page
// set and its MIME type. Pure functions, no GTK; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vaskel::gtk {

// The custom scheme and host of every page: "vaskel://app/index.html".
inline constexpr std::string_view kPageScheme = "vaskel";
inline constexpr std::string_view kPageHost = "app";
inline constexpr std::string_view kPageOrigin = "vaskel://app";

// The page-set key of a request URI ("/js/app.js"), without query or fragment and with
// percent escapes decoded; none for another scheme or host, an escape that does not decode,
// a NUL byte, or a "." or ".." segment. "/" and "" mean "/index.html".
std::optional<std::string> page_path_from_uri(std::string_view uri);

// The URI a window loads for a page path given as "index.html" or "/index.html".
std::string page_uri(std::string_view page_path);

// The content type for a file name by its extension; text types carry "; charset=utf-8".
// ".js" and ".mjs" are text/javascript so that ES modules load.
std::string mime_type_for(std::string_view path);

// Whether a navigation to `uri` stays inside the page origin (about:blank is allowed too).
bool is_page_origin_uri(std::string_view uri);

// The original bytes of a brotli-compressed file; an error for damaged data or output above
// `max_size` bytes.
Result<std::string> decompress_brotli(std::string_view packed, size_t max_size = 256u << 20);

}  // namespace vaskel::gtk
