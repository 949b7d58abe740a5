// The theme script: the first script of every page. Puts the cached theme on the root element
// before the first paint, then follows the stored setting and the "theme-changed" event.
(function (root) {
  'use strict';

  var STORAGE_KEY = 'kesto_theme';
  var TRANSITION_CLASS = 'theme-transition';
  var TRANSITION_MS = 280;

  var doc = root.document;
  var element = doc.documentElement;
  var transitionTimer = null;
  var eventRegistered = false;

  function normalize(theme) {
    return theme === 'dark' ? 'dark' : 'light';
  }

  function cached() {
    try {
      return normalize(root.localStorage.getItem(STORAGE_KEY));
    } catch (error) {
      return 'light';
    }
  }

  element.setAttribute('data-theme', cached());

  function get() {
    return element.getAttribute('data-theme') || 'light';
  }

  function apply(theme, animate) {
    var value = normalize(theme);
    if (animate !== false) {
      element.classList.add(TRANSITION_CLASS);
      if (transitionTimer !== null) root.clearTimeout(transitionTimer);
      transitionTimer = root.setTimeout(function () {
        transitionTimer = null;
        element.classList.remove(TRANSITION_CLASS);
      }, TRANSITION_MS);
    }
    element.setAttribute('data-theme', value);
    try {
      root.localStorage.setItem(STORAGE_KEY, value);
    } catch (error) {
      // Without storage the next page starts light and catches up from the settings.
    }
  }

  function syncFromSettings(settings) {
    var theme = settings && settings.theme;
    if ((theme === 'light' || theme === 'dark') && theme !== get()) apply(theme, false);
  }

  root.KestoTheme = { apply: apply, normalize: normalize, syncFromSettings: syncFromSettings, get: get };

  function connect() {
    var api = root.api;
    if (!api) return;
    if (!eventRegistered && typeof api.onThemeChanged === 'function') {
      try {
        var subscription = api.onThemeChanged(function (payload) {
          var theme = payload !== null && typeof payload === 'object' ? payload.theme : payload;
          apply(theme);
        });
        eventRegistered = true;
        if (subscription && typeof subscription.catch === 'function') {
          subscription.catch(function (error) {
            console.warn('[theme] subscribing to theme-changed failed:', error);
          });
        }
      } catch (error) {
        console.warn('[theme] subscribing to theme-changed failed:', error);
      }
    }
    if (typeof api.getSettings === 'function') {
      try {
        Promise.resolve(api.getSettings()).then(syncFromSettings, function () {});
      } catch (error) {
        // The cached theme stays.
      }
    }
  }

  if (doc.readyState === 'loading') doc.addEventListener('DOMContentLoaded', connect);
  else connect();
})(window);
