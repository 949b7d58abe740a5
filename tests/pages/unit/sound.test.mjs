// AppSound: rings through the back end's play_sound, the page's own audio as the fallback.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { makeWindow, plain, recordingConsole, runScript, settle } from './page_sandbox.mjs';

// An audio element that records what is done to it; `refuse` makes play() reject.
function audioClass(log, { refuse = false } = {}) {
  return class FakeAudio {
    constructor(src) {
      this.src = src;
      this.volume = 1;
      this.currentTime = 3.5;
      log.push({ created: src });
    }
    play() {
      log.push({ play: this.src, volume: this.volume, currentTime: this.currentTime });
      return refuse ? Promise.reject(new Error('NotAllowedError')) : Promise.resolve();
    }
    pause() {
      log.push({ pause: this.src });
    }
  };
}

// A page with sound.js; `api` is window.api (absent when null).
function soundPage({ api = null, refuse = false } = {}) {
  const audio = [];
  const window = makeWindow({ console: recordingConsole().console });
  window.Audio = audioClass(audio, { refuse });
  if (api) window.api = api;
  runScript(window, 'js/sound.js');
  return { AppSound: window.AppSound, audio };
}

function backEnd(answer) {
  const calls = [];
  return {
    calls,
    api: {
      playSound: (...args) => { calls.push(['playSound', ...args]); return answer(); },
      stopSound: () => { calls.push(['stopSound']); return Promise.resolve(null); },
    },
  };
}

describe('AppSound', () => {
  it('names the three presets and the default ring', () => {
    const { AppSound } = soundPage();
    assert.deepEqual(plain(AppSound.PRESETS), ['Ring01', 'Ring02', 'custom']);
    assert.equal(AppSound.DEFAULT, 'Ring01');
  });

  it('asks the back end with a known ring and a finite volume, else Ring01 and 0.7', () => {
    const rows = [
      [['Ring02', 0.4], ['Ring02', 0.4]], [['custom', 1], ['custom', 1]],
      [['Ring09', 0.5], ['Ring01', 0.5]], [[undefined, undefined], ['Ring01', 0.7]],
      [['Ring02', null], ['Ring02', 0.7]], [['Ring02', Number.NaN], ['Ring02', 0.7]],
      [['Ring02', '0.3'], ['Ring02', 0.7]], [['Ring02', Number.POSITIVE_INFINITY], ['Ring02', 0.7]],
      // The back end clamps; the value goes as stored.
      [['Ring01', 7], ['Ring01', 7]], [['Ring01', -3], ['Ring01', -3]],
    ];
    for (const [args, sent] of rows) {
      const { api, calls } = backEnd(() => Promise.resolve(null));
      const { AppSound, audio } = soundPage({ api });
      AppSound.play(...args);
      assert.deepEqual(calls, [['playSound', ...sent]], JSON.stringify(args));
      assert.deepEqual(audio, [], 'no fallback while the back end plays');
    }
  });

  it("falls back to the page's audio when the back end refuses, throws, answers nothing or is absent", async () => {
    const cases = {
      rejected: backEnd(() => Promise.reject(new Error('命令 play_sound 不存在'))).api,
      thrown: { playSound() { throw new Error('channel closed'); } },
      nothing: { playSound() { return undefined; } },
      absent: null,
      'without playSound': { stopSound() {} },
    };
    for (const [name, api] of Object.entries(cases)) {
      const { AppSound, audio } = soundPage({ api });
      AppSound.play('Ring02', 1.5);
      await settle();
      assert.deepEqual(audio, [{ created: 'sounds/Ring02.wav' },
                               { play: 'sounds/Ring02.wav', volume: 1, currentTime: 0 }], name);
    }
  });

  it('keeps a truthy answer that is not a promise as played', () => {
    const { AppSound, audio } = soundPage({ api: { playSound: () => true } });
    AppSound.play('Ring01');
    assert.deepEqual(audio, []);
  });

  it('keeps one audio element per ring, plays the custom ring as Ring01 and clamps the volume', async () => {
    const { AppSound, audio } = soundPage();
    AppSound.play('Ring01', -2);
    AppSound.play('Ring01', 0.25);
    AppSound.play('custom');
    await settle();
    assert.deepEqual(audio, [
      { created: 'sounds/Ring01.wav' }, { play: 'sounds/Ring01.wav', volume: 0, currentTime: 0 },
      { play: 'sounds/Ring01.wav', volume: 0.25, currentTime: 0 },
      { created: 'sounds/Ring01.wav' }, { play: 'sounds/Ring01.wav', volume: 0.7, currentTime: 0 },
    ]);
  });

  it('ignores a play the browser refuses', async () => {
    const unhandled = [];
    const record = (reason) => unhandled.push(reason);
    process.on('unhandledRejection', record);
    try {
      const { AppSound, audio } = soundPage({ refuse: true });
      AppSound.play('Ring02', 0.5);
      await settle();
      assert.equal(audio.length, 2);
      assert.deepEqual(unhandled, []);
    } finally {
      process.off('unhandledRejection', record);
    }
  });

  it("stops through the back end and silences the page's own audio too", async () => {
    const rows = [
      ['back end', backEnd(() => Promise.reject(new Error('refused')))],
      ['absent', { api: null, calls: [] }],
      ['throwing', { api: { playSound() {}, stopSound() { throw new Error('closed'); } }, calls: [] }],
    ];
    for (const [name, { api, calls }] of rows) {
      const { AppSound, audio } = soundPage({ api });
      AppSound.play('Ring02');  // falls back in every row
      await settle();
      audio.length = 0;
      AppSound.stop();
      assert.deepEqual(audio, [{ pause: 'sounds/Ring02.wav' }], name);
      if (name === 'back end') assert.deepEqual(calls.at(-1), ['stopSound']);
    }
  });

  it('stops through the back end alone when nothing fell back', () => {
    const { api, calls } = backEnd(() => Promise.resolve(null));
    const { AppSound, audio } = soundPage({ api });
    AppSound.play('Ring01');
    AppSound.stop();
    assert.deepEqual(calls, [['playSound', 'Ring01', 0.7], ['stopSound']]);
    assert.deepEqual(audio, []);
  });
});
