#include "shell/gtk/runtime_script.h"

namespace vaskel::gtk {
namespace {

// The transport: a message {key, command, args} to the handler, answered with the JSON text
// {"value": ...} or {"error": text}. The handler is captured now, before any page script runs.
constexpr std::string_view kTransport = R"JS(
    var handler = window.webkit && window.webkit.messageHandlers &&
        window.webkit.messageHandlers.vaskel;
    if (!handler) return null;
    var post = handler.postMessage.bind(handler);
    return {
      call: function (command, argsText) {
        return post({ key: key, command: command, args: argsText }).then(function (reply) {
          var answer = parse(reply);
          if (Object.prototype.hasOwnProperty.call(answer, 'error')) throw answer.error;
          return answer.value === undefined ? null : answer.value;
        });
      },
    };
)JS";

}  // namespace

std::string runtime_script(std::string_view invoke_key) { return page_runtime_script(invoke_key, kTransport); }

}  // namespace vaskel::gtk
