// An init script for page tests: records what a page does through window.api (every
// command method with its arguments and the page clock's time, and every event it hears),
// and can hold back the answers of getSettings until the test releases them.
//   window.__apiCalls  [{ method, args, at }]     window.__apiEvents  [{ method, payload, at }]
//   window.__releaseSettings()                     answers the held and every later read

function install({ holdSettings }) {
  const calls = [];
  const events = [];
  const held = [];
  let holding = holdSettings;
  window.__apiCalls = calls;
  window.__apiEvents = events;
  window.__releaseSettings = () => {
    holding = false;
    for (const release of held.splice(0)) release();
  };
  const copy = (value) => (value === undefined ? null : JSON.parse(JSON.stringify(value)));
  let api;
  Object.defineProperty(window, 'api', {
    configurable: true,
    get: () => api,
    set(value) {
      api = value;
      for (const [method, real] of Object.entries(value)) {
        if (typeof real !== 'function') continue;
        if (method.startsWith('on')) {
          value[method] = (handler) => real.call(value, (payload) => {
            events.push({ method, payload: copy(payload), at: Date.now() });
            return handler(payload);
          });
          continue;
        }
        value[method] = (...args) => {
          calls.push({ method, args: args.map(copy), at: Date.now() });
          if (method === 'getSettings' && holding) {
            return new Promise((resolve) => held.push(resolve)).then(() => real.apply(value, args));
          }
          return real.apply(value, args);
        };
      }
    },
  });
}

export function apiRecorder({ holdSettings = false } = {}) {
  return `(${install})(${JSON.stringify({ holdSettings })});`;
}

// The calls of `method` a page has made so far.
export function callsOf(page, method) {
  return page.evaluate((name) => window.__apiCalls.filter((call) => call.method === name), method);
}
