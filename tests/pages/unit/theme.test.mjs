// The theme script with a stand-in document, fake timers and a fake bridge.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { FakeTimers, makeWindow, recordingConsole, runScript, settle } from './page_sandbox.mjs';

class FakeRoot {
  constructor() {
    this.attributes = new Map();
    this.classes = new Set();
    this.classList = {
      add: (name) => this.classes.add(name),
      remove: (name) => this.classes.delete(name),
      contains: (name) => this.classes.has(name),
    };
  }
  setAttribute(name, value) { this.attributes.set(name, String(value)); }
  getAttribute(name) { return this.attributes.has(name) ? this.attributes.get(name) : null; }
}

function storage(initial, { broken = false } = {}) {
  const values = new Map(Object.entries(initial));
  const fail = () => { throw new Error('storage disabled'); };
  return {
    values,
    getItem: broken ? fail : (key) => (values.has(key) ? values.get(key) : null),
    setItem: broken ? fail : (key, value) => values.set(key, String(value)),
  };
}

// `api`: the bridge the page has by the time the document is parsed (none: no bridge).
function loadTheme({ stored = {}, broken = false, api, readyState = 'loading' } = {}) {
  const timers = new FakeTimers();
  const log = recordingConsole();
  const root = new FakeRoot();
  const listeners = {};
  const document = {
    documentElement: root,
    readyState,
    addEventListener: (name, fn) => { listeners[name] = fn; },
  };
  const localStorage = storage(stored, { broken });
  const window = makeWindow({ console: log.console, document, localStorage });
  timers.install(window);
  runScript(window, 'js/theme.js');
  const seenBeforeParse = root.getAttribute('data-theme');
  if (api) window.api = api;
  const parsed = () => listeners.DOMContentLoaded && listeners.DOMContentLoaded();
  return { window, root, timers, localStorage, log, seenBeforeParse, parsed };
}

function fakeBridge(settings) {
  const bridge = {
    handlers: [],
    settingsCalls: 0,
    onThemeChanged(handler) { bridge.handlers.push(handler); return Promise.resolve(1); },
    getSettings() { bridge.settingsCalls += 1; return settings; },
  };
  return bridge;
}

describe('theme at load', () => {
  it('sets the cached theme on the root element before anything else', () => {
    const cases = [[{ kesto_theme: 'dark' }, 'dark'], [{ kesto_theme: 'blue' }, 'light'],
                   [{}, 'light'], [{ kesto_theme: 'DARK' }, 'light']];
    for (const [stored, expected] of cases) {
      assert.equal(loadTheme({ stored }).seenBeforeParse, expected, JSON.stringify(stored));
    }
    assert.equal(loadTheme({ broken: true }).seenBeforeParse, 'light');
  });

  it('subscribes once and follows the settings when the document is parsed', async () => {
    const bridge = fakeBridge(Promise.resolve({ theme: 'dark' }));
    const page = loadTheme({ api: bridge });
    assert.equal(bridge.handlers.length, 0, 'waits for the end of parsing');
    page.parsed();
    await settle();
    assert.equal(bridge.handlers.length, 1);
    assert.equal(page.root.getAttribute('data-theme'), 'dark');
    assert.equal(page.root.classes.has('theme-transition'), false, 'settings apply unanimated');
    assert.equal(page.localStorage.values.get('kesto_theme'), 'dark');
  });

  it('connects at once when parsing is already over', async () => {
    const bridge = fakeBridge(Promise.resolve({ theme: 'dark' }));
    const timers = new FakeTimers();
    const root = new FakeRoot();
    const window = makeWindow({ console: recordingConsole().console, localStorage: storage({}),
                                document: { documentElement: root, readyState: 'complete',
                                            addEventListener() {} } });
    timers.install(window);
    window.api = bridge;
    runScript(window, 'js/theme.js');
    await settle();
    assert.equal(bridge.handlers.length, 1);
    assert.equal(root.getAttribute('data-theme'), 'dark');
  });

  it('keeps the cached theme without a bridge or when the settings fail', async () => {
    const alone = loadTheme({ stored: { kesto_theme: 'dark' } });
    alone.parsed();
    const failing = loadTheme({ stored: { kesto_theme: 'dark' },
                                api: fakeBridge(Promise.reject(new Error('down'))) });
    failing.parsed();
    await settle();
    assert.equal(alone.root.getAttribute('data-theme'), 'dark');
    assert.equal(failing.root.getAttribute('data-theme'), 'dark');
  });

  it('warns with the [theme] prefix when subscribing throws', () => {
    const bridge = fakeBridge(Promise.resolve({}));
    bridge.onThemeChanged = () => { throw new Error('no events'); };
    const page = loadTheme({ api: bridge });
    page.parsed();
    assert.ok(page.log.lines.some((line) => line.level === 'warn' && line.text.startsWith('[theme]')));
    assert.equal(bridge.settingsCalls, 1, 'the settings are still read');
  });
});

describe('theme changes', () => {
  it('applies the event payload, an object or a bare text, with the transition', async () => {
    for (const payload of [{ theme: 'dark' }, 'dark']) {
      const bridge = fakeBridge(Promise.resolve({}));
      const page = loadTheme({ api: bridge });
      page.parsed();
      await settle();
      bridge.handlers[0](payload);
      assert.equal(page.root.getAttribute('data-theme'), 'dark', JSON.stringify(payload));
      assert.equal(page.root.classes.has('theme-transition'), true);
      page.timers.advance(280);
      assert.equal(page.root.classes.has('theme-transition'), false);
    }
  });

  it('keeps the transition class until 280 ms after the last of two changes', () => {
    const { window, root, timers } = loadTheme();
    window.KestoTheme.apply('dark');
    timers.advance(100);
    window.KestoTheme.apply('light');
    timers.advance(279);
    assert.equal(root.classes.has('theme-transition'), true, 'at 379 ms');
    timers.advance(1);
    assert.equal(root.classes.has('theme-transition'), false, 'at 380 ms');
  });

  it('animates unless told false, and caches every applied theme', () => {
    const cases = [[undefined, true], [true, true], [0, true], [false, false]];
    for (const [animate, transition] of cases) {
      const { window, root, localStorage } = loadTheme();
      window.KestoTheme.apply('dark', animate);
      assert.equal(root.classes.has('theme-transition'), transition, String(animate));
      assert.equal(localStorage.values.get('kesto_theme'), 'dark');
    }
    const broken = loadTheme({ broken: true });
    assert.doesNotThrow(() => broken.window.KestoTheme.apply('dark'));
    assert.equal(broken.window.KestoTheme.get(), 'dark');
  });

  it('normalises anything but dark to light', () => {
    const { window } = loadTheme();
    const cases = [['dark', 'dark'], ['light', 'light'], ['blue', 'light'], [null, 'light'],
                   [undefined, 'light'], [{ theme: 'dark' }, 'light']];
    for (const [input, expected] of cases) {
      assert.equal(window.KestoTheme.normalize(input), expected, String(input));
    }
    window.KestoTheme.apply('blue', false);
    assert.equal(window.KestoTheme.get(), 'light');
  });

  it('syncFromSettings changes only to a different valid theme, without the transition', () => {
    const { window, root, localStorage } = loadTheme({ stored: { kesto_theme: 'dark' } });
    localStorage.values.clear();
    for (const settings of [{ theme: 'dark' }, { theme: 'blue' }, {}, null]) {
      window.KestoTheme.syncFromSettings(settings);
    }
    assert.equal(root.getAttribute('data-theme'), 'dark');
    assert.equal(localStorage.values.size, 0, 'nothing was applied');
    window.KestoTheme.syncFromSettings({ theme: 'light' });
    assert.equal(root.getAttribute('data-theme'), 'light');
    assert.equal(root.classes.has('theme-transition'), false);
  });
});
