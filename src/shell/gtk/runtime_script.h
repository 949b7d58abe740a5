// The page-side runtime injected into every frame of our windows at document start, before
// the page's own scripts: the command channel, callbacks, event delivery and drag regions.
#pragma once

#include <string>
#include <string_view>

namespace vaskel::gtk {

// Name of the script-message handler ("window.webkit.messageHandlers.vaskel").
inline constexpr std::string_view kMessageHandlerName = "vaskel";
// The attribute that marks an element (and its children) as a window drag region.
inline constexpr std::string_view kDragRegionAttribute = "data-drag-region";
// Commands the shell answers itself; never reach the command handler.
inline constexpr std::string_view kStartDragCommand = "plugin:window|start_dragging";

// The runtime script for one process; `invoke_key` is a random hexadecimal text.
//
// It defines window.__VASKEL__ (frozen):
//   invoke(command, args) -> Promise: resolves with the answer, rejects with the refusal text.
//   transformCallback(fn, once) -> number: a handle for fn.
//   invoke("plugin:event|listen", {event, target: {kind: "Any"}, handler}) subscribes the
//     callback handle to an event (both broadcasts and events to this window's label arrive);
//     it resolves with a listener id. The callback gets {event, id, payload}.
//   listen(event, fn) -> Promise: shorthand for the two steps above.
std::string runtime_script(std::string_view invoke_key);

// The function body that delivers one event; called with the arguments name and payload
// (the payload as JSON text), never spliced into the code.
inline constexpr std::string_view kDeliverEventBody =
    "if (window.__VASKEL__) window.__VASKEL__.__deliver(name, payload);";

}  // namespace vaskel::gtk
