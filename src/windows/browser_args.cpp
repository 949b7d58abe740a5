/*
 * Builds the web engine's argument string: the fixed base, plus a remote debugging port when the
 * environment variable holds valid UTF-8 text other than the empty text, "0" or "off".
 */
#include "windows/browser_args.h"

#include <cstdlib>

#include "base/utf8.h"

namespace vaskel {

std::string webview_browser_args_for(std::optional<std::string_view> cdp_port) {
  std::string args(kBaseBrowserArgs);
  if (!cdp_port || !is_valid_utf8(*cdp_port) || cdp_port->empty() || *cdp_port == "0" ||
      *cdp_port == "off") {
    return args;
  }
  args += " --remote-debugging-port=";
  args += *cdp_port;
  return args;
}

std::string webview_browser_args() {
  const char* value = std::getenv("TARN_CDP_PORT");
  if (value == nullptr) return webview_browser_args_for(std::nullopt);
  return webview_browser_args_for(std::string_view(value));
}

}  // namespace vaskel
