// The page runtime: the script every shell injects into its pages at document start, before
// the page's own scripts. One source for every shell; only its transport differs (how a
// command reaches the shell and how events come back), and each shell fills that slot.
//
// It defines window.__VASKEL__ (frozen):
//   invoke(command, args) -> Promise: resolves with the answer, rejects with the refusal text.
//   transformCallback(fn, once) -> number: a handle for fn.
//   invoke("plugin:event|listen", {event, target: {kind: "Any"}, handler}) subscribes the
//     callback handle to an event (both broadcasts and events to this window's label arrive)
//     and tells the shell the page listens (kListenCommand), so that the back end can tell the
//     page a state it announced before; it resolves with a listener id. The callback gets
//     {event, id, payload}.
//   listen(event, fn) -> Promise: shorthand for the two steps above.
// A left press inside an element marked [data-drag-region] (outside buttons, links and form
// fields) asks the shell to move the window (kStartDragCommand).
#pragma once

#include <string>
#include <string_view>

namespace vaskel {

// Commands the shell answers itself; they never reach the command handler.
inline constexpr std::string_view kListenCommand = "plugin:event|listen";
inline constexpr std::string_view kStartDragCommand = "plugin:window|start_dragging";
// The attribute that marks an element (and its children) as a window drag region.
inline constexpr std::string_view kDragRegionAttribute = "data-drag-region";

// The runtime with `invoke_key` spliced in as a string literal and `transport` as the body of
// a function(key, deliver) that returns the transport {call(command, argsText) -> Promise of
// the answer value, rejected with the refusal text}, or null when the page cannot reach the
// shell (the runtime then defines nothing). `deliver(name, payload)` hands an event to the
// page's listeners.
std::string page_runtime_script(std::string_view invoke_key, std::string_view transport);

}  // namespace vaskel
