// The desktop shell's page runtime: the shared runtime of shell/page_runtime.h over WebKit's
// script-message handler with reply. Commands go to the handler "vaskel" and come back as its
// reply; events arrive through a call of window.__VASKEL__.__deliver(name, payload text).
#pragma once

#include <string>
#include <string_view>

#include "shell/page_runtime.h"

namespace vaskel::gtk {

// Name of the script-message handler ("window.webkit.messageHandlers.vaskel").
inline constexpr std::string_view kMessageHandlerName = "vaskel";

// The runtime script for one process; `invoke_key` is a random hexadecimal text.
std::string runtime_script(std::string_view invoke_key);

// The function body that delivers one event; called with the arguments name and payload
// (the payload as JSON text), never spliced into the code.
inline constexpr std::string_view kDeliverEventBody =
    "if (window.__VASKEL__) window.__VASKEL__.__deliver(name, payload);";

}  // namespace vaskel::gtk
