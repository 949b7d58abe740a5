/*
 * Assembles the script that connects a page to the browser shell over one WebSocket. The text
 * declares the two values first, then the fixed transport, and page_runtime_script wraps both into
 * the shared runtime. The transport uses stringify, parse, key, deliver and PromiseType without
 * declaring them, so the surrounding script has to provide them. A call stores its promise in
 * pending under a fresh id, and the answer frame with that id settles it.
 */
#include "shell/browser/browser_runtime.h"

#include "base/json.h"
#include "shell/page_runtime.h"

namespace vaskel::browser {
namespace {

// The transport after its two values (channelUrl, label). Messages sent before the socket
// opens wait in order; once it closes every pending call is refused.
constexpr std::string_view kTransport = R"JS(
    var SocketType = window.WebSocket;
    var pending = new Map();
    var nextCall = 1;
    var queue = [stringify({ type: 'hello', key: key, label: label })];
    var open = false, closed = false;
    var socket = new SocketType(channelUrl + '?label=' + encodeURIComponent(label));

    function transmit(text) {
      if (closed) return false;
      if (open) socket.send(text);
      else queue.push(text);
      return true;
    }

    socket.onopen = function () {
      open = true;
      queue.forEach(function (text) { socket.send(text); });
      queue = [];
    };
    socket.onclose = function () {
      closed = true;
      pending.forEach(function (entry) { entry.reject('窗口外壳的连接已断开'); });
      pending.clear();
    };
    socket.onmessage = function (message) {
      var data;
      try { data = parse(message.data); } catch (error) { return; }
      if (data.type === 'answer') {
        var entry = pending.get(data.id);
        if (!entry) return;
        pending.delete(data.id);
        if (Object.prototype.hasOwnProperty.call(data, 'error')) entry.reject(data.error);
        else entry.resolve(data.value === undefined ? null : data.value);
      } else if (data.type === 'event') {
        deliver(String(data.name), data.payload === undefined ? null : data.payload);
      } else if (data.type === 'hook') {
        var hook = /^__[A-Z0-9_]+__$/.test(data.name) ? window[data.name] : undefined;
        if (typeof hook !== 'function') return;
        try {
          hook.apply(window, Array.isArray(data.args) ? data.args : []);
        } catch (error) {
          console.error('page hook ' + data.name + ' failed:', error);
        }
      }
    };

    window.addEventListener('load', function () { transmit(stringify({ type: 'loaded' })); });

    return {
      call: function (command, argsText) {
        var id = nextCall++;
        return new PromiseType(function (resolve, reject) {
          pending.set(id, { resolve: resolve, reject: reject });
          var sent = transmit('{"type":"invoke","id":' + id + ',"key":' + stringify(key) +
                              ',"command":' + stringify(command) + ',"args":' + argsText + '}');
          if (!sent) {
            pending.delete(id);
            reject('窗口外壳的连接已断开');
          }
        });
      },
    };
)JS";

}  // namespace

// A label such as a"b arrives in the script as "a\"b", quotes included, so the template adds none
// of its own.
std::string browser_runtime_script(std::string_view invoke_key, std::string_view channel_url,
                                   std::string_view label) {
  // The values go in as JSON string literals, so no text can break out of them.
  std::string transport = "    var channelUrl = " + dump_compact(Json(std::string(channel_url))) +
                          ", label = " + dump_compact(Json(std::string(label))) + ";";
  // The declarations have to stand before this text, because the transport reads both values as
  // soon as it runs: label goes into the queued hello and channelUrl opens the socket. Placed
  // after it, they would still be undefined at that point.
  transport += kTransport;
  // The transport ends in a return statement that hands back an object with call, so it is only
  // valid inside a function body. The key is passed separately because the transport reads it as
  // key and does not declare it.
  return page_runtime_script(invoke_key, transport);
}

}  // namespace vaskel::browser
