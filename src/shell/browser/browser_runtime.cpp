#include "shell/browser/browser_runtime.h"

#include "base/json.h"

namespace vaskel::browser {
namespace {

constexpr std::string_view kScriptBody = R"JS(
  if (window.__VASKEL__) return;
  // Captured now, before any page script can replace them.
  var SocketType = window.WebSocket;
  var parse = JSON.parse, stringify = JSON.stringify, PromiseType = Promise;
  var callbacks = new Map();
  var listeners = new Map();
  var pending = new Map();
  var nextId = 1;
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
      deliver(data.name, data.payload === undefined ? null : data.payload);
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

  function transformCallback(fn, once) {
    var id = nextId++;
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }

  function send(command, args) {
    var text;
    try {
      text = args === undefined ? 'null' : stringify(args);
    } catch (error) {
      return PromiseType.reject(String(error));
    }
    if (text === undefined) text = 'null';
    var id = nextId++;
    return new PromiseType(function (resolve, reject) {
      pending.set(id, { resolve: resolve, reject: reject });
      var sent = transmit('{"type":"invoke","id":' + id + ',"key":' + stringify(key) +
                          ',"command":' + stringify(String(command)) + ',"args":' + text + '}');
      if (!sent) {
        pending.delete(id);
        reject('窗口外壳的连接已断开');
      }
    });
  }

  function invoke(command, args) {
    try {
      if (command === 'plugin:event|listen') {
        var name = String(args && args.event);
        var id = nextId++;
        if (!listeners.has(name)) listeners.set(name, []);
        listeners.get(name).push({ id: id, handler: args && args.handler });
        return PromiseType.resolve(id);
      }
      return send(command, args);
    } catch (error) {
      return PromiseType.reject(String(error));
    }
  }

  function deliver(name, payload) {
    var list = listeners.get(name);
    if (!list) return;
    list.slice().forEach(function (entry) {
      var callback = callbacks.get(entry.handler);
      if (!callback) return;
      if (callback.once) callbacks.delete(entry.handler);
      try {
        callback.fn({ event: name, id: entry.id, payload: payload });
      } catch (error) {
        console.error('event handler for "' + name + '" failed:', error);
      }
    });
  }

  function listen(name, fn) {
    return invoke('plugin:event|listen',
                  { event: name, target: { kind: 'Any' }, handler: transformCallback(fn) });
  }

  Object.defineProperty(window, '__VASKEL__', {
    value: Object.freeze({ invoke: invoke, transformCallback: transformCallback, listen: listen }),
    writable: false,
    configurable: false,
  });
})();
)JS";

}  // namespace

std::string browser_runtime_script(std::string_view invoke_key, std::string_view channel_url,
                                   std::string_view label) {
  // The values go in as JSON string literals, so no text can break out of them.
  std::string script = "(function () {\n  'use strict';\n  var key = ";
  script += dump_compact(Json(std::string(invoke_key)));
  script += ", channelUrl = ";
  script += dump_compact(Json(std::string(channel_url)));
  script += ", label = ";
  script += dump_compact(Json(std::string(label)));
  script += ";";
  script += kScriptBody;
  return script;
}

}  // namespace vaskel::browser
