// The extra web-engine arguments that every window creator passes to its window.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vaskel {

// The additional browser arguments without a debugging port.
inline constexpr std::string_view kBaseBrowserArgs =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--disable-background-networking --disable-component-update";

// The arguments from TARN_CDP_PORT.
std::string webview_browser_args();
// The same for a given value of the variable (none: unset); the value is passed on unchanged.
std::string webview_browser_args_for(std::optional<std::string_view> cdp_port);

}  // namespace vaskel
