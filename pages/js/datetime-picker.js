// The date and date-time picker: every input with data-picker ("datetime" for date and time,
// any other value for a day) becomes a read-only field with a pop-up calendar. A classic
// script, so that the global TarnPicker exists before the page's own scripts run; the pop-up
// (js/ui/picker-popup.js) and its logic (js/lib/picker-model.js) are ES modules, which this
// script loads. Fields present when the document has been parsed are converted by themselves.
//
// TarnPicker.ready     a promise, settled once those fields are converted
// TarnPicker.attach(f) converts a field added later (once; later calls do nothing)
// TarnPicker.open(f)   opens the pop-up for a converted field
// TarnPicker.close()   closes it, if open; the field keeps its value
// TarnPicker.openField() the field the pop-up is open for, or null
(function (root) {
  'use strict';

  var doc = root.document;
  var script = doc.currentScript;
  var base = script && script.src ? script.src : new URL('js/datetime-picker.js', doc.baseURI).href;
  var popup = null;
  var waiting = []; // fields handed to attach() before the pop-up's module arrived

  var parsed = new Promise(function (resolve) {
    if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', resolve, { once: true });
    else resolve();
  });

  var api = {
    ready: null,
    attach: function (field) {
      if (popup) popup.attach(field);
      else waiting.push(field);
    },
    open: function (field) {
      if (popup) popup.open(field);
    },
    close: function () {
      if (popup) popup.close();
    },
    openField: function () {
      return popup ? popup.openField() : null;
    },
  };

  // The first capture listener of the window, so that an Escape meant for the pop-up is taken
  // before any listener of the page can see it.
  root.addEventListener('keydown', function (event) {
    if (popup) popup.onKeydown(event);
  }, true);

  api.ready = Promise.all([import(new URL('ui/picker-popup.js', base).href), parsed])
    .then(function (loaded) {
      popup = loaded[0].createPicker(root);
      popup.attachAll(doc);
      waiting.forEach(popup.attach);
      waiting = [];
      return api;
    });
  api.ready.catch(function (error) {
    console.error('[datetime-picker] 日期选择器加载失败', error);
  });

  root.TarnPicker = api;
})(window);
