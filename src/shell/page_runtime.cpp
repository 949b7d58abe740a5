/*
 * Builds the JavaScript that links a page to the shell by joining three fixed pieces around a key
 * and a transport supplied by the caller. The pieces are fragments of one function expression and
 * are not valid alone, so their order is fixed. In the finished script, invoke passes commands as
 * JSON text to transport.call, and the transport feeds events to deliver, which finds callbacks
 * through two maps the pieces share.
 */
#include "shell/page_runtime.h"

#include "base/json.h"

namespace vaskel {
namespace {

constexpr std::string_view kOpen = R"JS((function () {
  'use strict';
  if (window.__VASKEL__) return;
)JS";

// deliver walks a copy of the list, so a handler that subscribes during delivery does not get the
// current event. A once callback leaves the map before it runs, so an event raised inside it
// cannot run it twice.
constexpr std::string_view kHead = R"JS(  // Captured now, before any page script can replace them.
  var parse = JSON.parse, stringify = JSON.stringify, PromiseType = Promise;
  var callbacks = new Map();
  var listeners = new Map();
  var nextId = 1;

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

  var transport = (function (key, deliver) {
)JS";

// Callback handles and listener ids share one counter: the first listen() on a page takes 1 for
// the callback and resolves with 2. Arguments that are undefined, or that stringify turns into
// undefined, travel as 'null'.
constexpr std::string_view kTail = R"JS(
  })(key, deliver);
  if (!transport) return;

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
    return transport.call(String(command), text === undefined ? 'null' : text);
  }

  function invoke(command, args) {
    try {
      if (command === 'plugin:event|listen') {
        var name = String(args && args.event);
        var id = nextId++;
        if (!listeners.has(name)) listeners.set(name, []);
        listeners.get(name).push({ id: id, handler: args && args.handler });
        // The shell hears of it after the listener is in place, so a state it sends back in
        // answer reaches this listener.
        send('plugin:event|listen', { event: name }).catch(function () {});
        return PromiseType.resolve(id);
      }
      return send(command, args);
    } catch (error) {
      return PromiseType.reject(String(error));
    }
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
      // For shells that deliver an event by evaluating a call; the payload as JSON text.
      __deliver: function (name, payloadText) {
        var payload = null;
        try { payload = parse(payloadText); } catch (error) { payload = null; }
        deliver(String(name), payload);
      },
    }),
    writable: false,
    configurable: false,
  });
})();
)JS";

}  // namespace

std::string page_runtime_script(std::string_view invoke_key, std::string_view transport) {
  std::string script(kOpen);
  // The key goes in as a JSON string literal, so no text can break out of it.
  script += "  var key = " + dump_compact(Json(std::string(invoke_key))) + ";\n";
  script += kHead;
  // Goes in verbatim as a function body, so it needs its own return statement and sees key and
  // deliver as parameters.
  script += transport;
  script += kTail;
  return script;
}

}  // namespace vaskel
