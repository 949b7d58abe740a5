/*
 * Makes the process's WebKit context and answers the page scheme's requests from memory.
 * create_web_context puts the inspector address into the environment, then builds the context on
 * its data and cache folders, then registers serve_page together with a heap-allocated
 * ProtocolState. For a request, serve_page turns the URI into a path, asks read_page for the bytes
 * and finishes with either a 200 response or a not-found error.
 */
#include "shell/gtk/web_context.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "shell/gtk/page_protocol.h"
#include "shell/page_set.h"

namespace vaskel::gtk {
namespace {

// Takes the variable only when it holds an absolute path; unset, empty or relative values fall
// back to the home folder. XDG_DATA_HOME=/srv/d gives /srv/d, while XDG_DATA_HOME=d gives
// ~/.local/share.
std::filesystem::path xdg_folder(const char* variable, const char* fallback_below_home) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  return std::filesystem::path(g_get_home_dir()) / fallback_below_home;
}

// Wraps the callback so that a plain pointer can carry it through WebKit's user data to
// serve_page.
struct ProtocolState {
  std::function<std::optional<std::string>(const std::string& path)> read_page;
};

void finish_not_found(WebKitURISchemeRequest* request, const char* text) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
  auto* state = static_cast<ProtocolState*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<std::string> path = page_path_from_uri(uri != nullptr ? uri : "");
  if (!path) {
    finish_not_found(request, "not a page of this program");
    return;
  }
  // An empty file is still a found page: it goes out as a 200 of length 0, and an empty optional
  // becomes the error.
  std::optional<std::string> bytes = state->read_page(*path);
  if (!bytes) {
    finish_not_found(request, "no such page");
    return;
  }
  // The stream owns a copy of the bytes; WebKit may read it after this returns.
  auto* owned = new std::string(std::move(*bytes));
  // The pointer is taken from the heap string after the move, because a short string keeps its
  // characters inside the object itself. The free function deletes that string with the last
  // reference to the GBytes.
  GBytes* gbytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer p) { delete static_cast<std::string*>(p); },
                                              owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gbytes)));
  std::string type = page_mime_type(*path);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kPageOrigin).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The request holds what it needs by now, so the local references are dropped.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

}  // namespace

std::filesystem::path default_website_data_folder() {
  return xdg_folder("XDG_DATA_HOME", ".local/share") / "vaskel-webview";
}

std::filesystem::path default_website_cache_folder() {
  return xdg_folder("XDG_CACHE_HOME", ".cache") / "vaskel-webview";
}

WebKitWebContext* create_web_context(WebContextOptions options) {
  if (options.inspector_port > 0) {
    std::string address = "127.0.0.1:" + std::to_string(options.inspector_port);
    // TRUE replaces an inherited value. WebWindow reads the same variable to decide on developer
    // extras.
    g_setenv("WEBKIT_INSPECTOR_HTTP_SERVER", address.c_str(), TRUE);
  }
  std::string data = options.data_folder.string();
  std::string cache = options.cache_folder.string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  auto* state = new ProtocolState{std::move(options.read_page)};  // lives with the context
  std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_page, state, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  // Works with the Access-Control-Allow-Origin header that serve_page sends, so that cross-origin
  // checks can apply to this scheme.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  return context;
}

}  // namespace vaskel::gtk
