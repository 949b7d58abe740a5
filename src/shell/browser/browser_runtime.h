// The browser shell's page runtime: the shared runtime of shell/page_runtime.h carried over a
// WebSocket to the browser shell. The test fixture installs it as an init script, so it runs
// before any script of the page.
#pragma once

#include <string>
#include <string_view>

namespace vaskel::browser {

// `channel_url` is the WebSocket URL ("ws://127.0.0.1:PORT/__vaskel__/ipc"), `label` the
// window the page belongs to.
//
// Messages, one JSON object a text frame. Page to shell: {type: "hello", key, label} first,
// {type: "loaded"} once the page has loaded, {type: "invoke", id, key, command, args}. Shell to
// page: {type: "answer", id, value} or {type: "answer", id, error}; {type: "event", name,
// payload}; {type: "hook", name, args}: calls the page hook window[name](...args).
std::string browser_runtime_script(std::string_view invoke_key, std::string_view channel_url,
                                   std::string_view label);

}  // namespace vaskel::browser
