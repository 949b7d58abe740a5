// Serving the embedded page set, the same for every shell: which file a URL path names, its
// content type, and its bytes (decoded from brotli). Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/shell_types.h"

namespace vaskel {

// No page file decodes to more than this.
inline constexpr std::size_t kMaxPageFileBytes = 64u << 20;

// The page-set key ("/js/app.js") of the path part of a page URL, query and fragment already
// cut off: percent escapes decoded; "" and "/" mean "/index.html". None for a path that does
// not start with "/", an escape that does not decode, a NUL byte or a backslash, or a "." or
// ".." segment.
std::optional<std::string> page_path_from_url_path(std::string_view path);

// The content type of a page file by its extension; text types carry "; charset=utf-8", and
// ".js" and ".mjs" are text/javascript so that ES modules load.
std::string page_mime_type(std::string_view path);

// The original bytes of brotli-compressed data; an error for damaged data, bytes after the end
// of the stream, or output above `max_bytes`.
Result<std::string> decompress_brotli(std::string_view packed, std::size_t max_bytes = kMaxPageFileBytes);

// The bytes of page-set file `path` as served; none when the set has no such file or its
// data does not decode.
std::optional<std::string> page_file(const PageSet& pages, std::string_view path);

}  // namespace vaskel
