// Shared by the probe's pages: reports to the probe what the page saw, through the GTK
// shell's runtime (the program's own bridge is not needed for these checks).
(function () {
  'use strict';
  var runtime = window.__VASKEL__;
  function log(kind, detail) {
    return runtime.invoke('probe_log', { kind: kind, detail: detail === undefined ? null : detail });
  }
  // Subscribes to every name, then tells the back end the page can hear it.
  function subscribe(names, ready) {
    return Promise.all(names.map(function (name) {
      return runtime.listen(name, function (event) { log(name, event.payload); });
    })).then(function () {
      return log('subscribed', ready);
    }).then(function () {
      return runtime.invoke(ready);
    }).then(function () {
      return log('ready', ready);
    }, function (error) {
      return log('error', String(error));
    });
  }
  // Logs every event of the given names; the listeners are in place when this returns.
  function listen(names) {
    names.forEach(function (name) {
      runtime.listen(name, function (event) { log(name, event.payload); });
    });
  }
  window.probe = { log: log, invoke: runtime.invoke, subscribe: subscribe, listen: listen };
})();
