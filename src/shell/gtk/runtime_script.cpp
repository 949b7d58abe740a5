#include "shell/gtk/runtime_script.h"

namespace vaskel::gtk {
namespace {

// The key is spliced in as a JSON string literal; it is hexadecimal, so no escaping is needed.
constexpr std::string_view kScriptHead = R"JS((function () {
  'use strict';
  if (window.__VASKEL__) return;
  var handler = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.vaskel;
  if (!handler) return;
  // Captured now, before any page script can replace them.
  var post = handler.postMessage.bind(handler);
  var parse = JSON.parse, stringify = JSON.stringify, PromiseType = Promise;
  var key = )JS";

constexpr std::string_view kScriptTail = R"JS(;
  var callbacks = new Map();
  var listeners = new Map();
  var nextId = 1;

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
    return post({ key: key, command: String(command), args: text === undefined ? 'null' : text })
        .then(function (reply) {
          var answer = parse(reply);
          if (Object.prototype.hasOwnProperty.call(answer, 'error')) throw answer.error;
          return answer.value === undefined ? null : answer.value;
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

  function deliver(name, payloadText) {
    var list = listeners.get(name);
    if (!list) return;
    var payload = null;
    try { payload = parse(payloadText); } catch (error) { payload = null; }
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

  document.addEventListener('mousedown', function (event) {
    if (event.button !== 0 || !event.target || !event.target.closest) return;
    var region = event.target.closest('[data-drag-region]');
    if (!region) return;
    if (event.target.closest('button, a, input, select, textarea, [contenteditable]')) return;
    event.preventDefault();
    send('plugin:window|start_dragging', null).catch(function () {});
  }, true);

  Object.defineProperty(window, '__VASKEL__', {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      listen: listen,
      __deliver: deliver,
    }),
    writable: false,
    configurable: false,
  });
})();
)JS";

}  // namespace

std::string runtime_script(std::string_view invoke_key) {
  std::string script(kScriptHead);
  script += '"';
  script += invoke_key;
  script += '"';
  script += kScriptTail;
  return script;
}

}  // namespace vaskel::gtk
