// The page set compiled into an executable: each file brotli-compressed, keyed by its path
// below the page folder with a leading slash ("/index.html", "/js/app.js"). The build
// generates the one definition of embedded_pages() per executable from its page folders.
#pragma once

#include <span>
#include <string_view>

namespace vaskel {

struct EmbeddedFile {
  std::string_view path;           // "/js/app.js"
  std::string_view brotli_bytes;   // the file's bytes, brotli-compressed
};

// Sorted by path; the storage is static and lives as long as the process.
std::span<const EmbeddedFile> embedded_pages();

}  // namespace vaskel
