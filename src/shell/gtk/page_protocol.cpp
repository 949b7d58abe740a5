#include "shell/gtk/page_protocol.h"

#include "base/utf8.h"
#include "shell/page_set.h"

namespace vaskel::gtk {

std::optional<std::string> page_path_from_uri(std::string_view uri) {
  std::string prefix = std::string(kPageOrigin);
  // Scheme and host are case-insensitive; WebKit hands them over in lower case anyway.
  if (uri.size() < prefix.size() || ascii_lower(uri.substr(0, prefix.size())) != prefix) {
    return std::nullopt;
  }
  std::string_view rest = uri.substr(prefix.size());
  if (!rest.empty() && rest[0] != '/' && rest[0] != '?' && rest[0] != '#') {
    return std::nullopt;  // "vaskel://application/..." or a port
  }
  return page_path_from_url_path(rest.substr(0, rest.find_first_of("?#")));
}

std::string page_uri(std::string_view page_path) {
  std::string uri(kPageOrigin);
  if (page_path.empty() || page_path[0] != '/') uri += '/';
  uri += page_path;
  return uri;
}

bool is_page_origin_uri(std::string_view uri) {
  if (uri == "about:blank") return true;
  return page_path_from_uri(uri).has_value();
}

}  // namespace vaskel::gtk
