// The theme script and token sheet in Chromium: the cached theme before the first paint, the
// "theme-changed" event across open pages with its transition, and reduced motion.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { ShellSession, browserShellBuilt, launchChromium } from './harness.mjs';
import { isExpectedMissing } from './unregistered_commands.mjs';

const skip = !browserShellBuilt() && 'the browser shell is not built (set VASKEL_BUILD)';
let browser;

before(async () => { if (!skip) browser = await launchChromium(); });
after(async () => { await browser?.close(); });

const DARK_BACKGROUND = 'rgb(19, 17, 16)';   // --a-bg of the dark palette
const LIGHT_BACKGROUND = 'rgb(247, 246, 242)';

function rootState(page) {
  return page.evaluate(() => ({
    theme: document.documentElement.getAttribute('data-theme'),
    transition: document.documentElement.classList.contains('theme-transition'),
    background: getComputedStyle(document.body).backgroundColor,
    bodyTransition: getComputedStyle(document.body).transitionDuration,
    stored: localStorage.getItem('kesto_theme'),
  }));
}

describe('theme on the browser shell', { skip }, () => {
  it('opens a new window in the cached theme before its first paint', async () => {
    const cases = [['dark', 'dark', DARK_BACKGROUND], ['blue', 'light', LIGHT_BACKGROUND],
                   [null, 'light', LIGHT_BACKGROUND]];
    for (const [stored, theme, background] of cases) {
      // The stored setting agrees with the cache, so the page's later sync with the settings
      // cannot change the theme between parse and first frame, however fast it answers.
      const session = await ShellSession.start(browser, { settings: { theme } });
      try {
        const first = await session.openTestWindow('first');
        await first.evaluate((value) => {
          if (value === null) localStorage.removeItem('kesto_theme');
          else localStorage.setItem('kesto_theme', value);
        }, stored);
        const page = await session.openTestWindow('later');
        const seen = await page.evaluate(() => window.__FIRST_PAINT__);
        assert.deepEqual(seen, { atParse: theme, atFirstFrame: theme,
                                 backgroundAtFirstFrame: background }, `stored ${stored}`);
      } finally {
        await session.stop();
      }
    }
  });

  it('turns every open page to the theme of a theme-changed event, with the transition',
     async () => {
       const session = await ShellSession.start(browser, { clock: true });
       try {
         const pages = [await session.openTestWindow('pageA'), await session.openTestWindow('pageB')];
         await session.context.clock.pauseAt(Date.now() + 60_000);
         for (const [payload, theme] of [[{ theme: 'dark' }, 'dark'], ['light', 'light'],
                                         [{ theme: 'blue' }, 'light'], ['dark', 'dark']]) {
           session.send({ op: 'emit', event: 'theme-changed', payload });
           for (const page of pages) {
             await page.waitForFunction((expected) =>
               document.documentElement.getAttribute('data-theme') === expected &&
               document.documentElement.classList.contains('theme-transition'), theme);
           }
           await session.context.clock.runFor(279);
           for (const page of pages) {
             const state = await rootState(page);
             assert.equal(state.transition, true, `${JSON.stringify(payload)}: class kept at 279 ms`);
             assert.equal(state.bodyTransition, '0.22s, 0.22s, 0.22s');
             assert.equal(state.stored, theme);
           }
           await session.context.clock.runFor(1);
           for (const page of pages) {
             assert.equal((await rootState(page)).transition, false, 'class removed at 280 ms');
           }
         }
       } finally {
         await session.stop();
       }
     });

  it('follows a theme stored through the settings on every open page', async (t) => {
    const session = await ShellSession.start(browser);
    try {
      const pages = [await session.openTestWindow('pageA'), await session.openTestWindow('pageB')];
      const answer = await pages[0].evaluate(() => window.api.updateSettings({ theme: 'dark' })
          .catch((error) => ({ refused: error })));
      if (isExpectedMissing(answer.refused, 'update_settings')) {
        t.todo('needs update_settings');
        return;
      }
      assert.equal(answer.theme, 'dark', JSON.stringify(answer));
      for (const page of pages) {
        await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'dark');
      }
      // A window opened afterwards starts dark from the cache and stays dark once the
      // settings arrive.
      const later = await session.openTestWindow('pageC');
      assert.equal((await later.evaluate(() => window.__FIRST_PAINT__)).atParse, 'dark');
      await later.evaluate(() => window.api.getSettings());
      assert.equal((await rootState(later)).theme, 'dark');
    } finally {
      await session.stop();
    }
  });

  it('keeps the class until 280 ms after the second of two quick changes', async () => {
    const session = await ShellSession.start(browser, { clock: true });
    try {
      const page = await session.openTestWindow('pageA');
      await session.context.clock.pauseAt(Date.now() + 60_000);
      await page.evaluate(() => window.KestoTheme.apply('dark'));
      await session.context.clock.runFor(100);
      await page.evaluate(() => window.KestoTheme.apply('light'));
      await session.context.clock.runFor(279);
      assert.equal((await rootState(page)).transition, true);
      await session.context.clock.runFor(1);
      assert.equal((await rootState(page)).transition, false);
    } finally {
      await session.stop();
    }
  });

  it('changes the theme without any transition when reduced motion is preferred', async () => {
    const session = await ShellSession.start(browser);
    try {
      const page = await session.openTestWindow('pageA');
      await page.emulateMedia({ reducedMotion: 'reduce' });
      session.send({ op: 'emit', event: 'theme-changed', payload: { theme: 'dark' } });
      await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'dark');
      const state = await rootState(page);
      assert.equal(state.background, DARK_BACKGROUND, 'the colour is final at once');
      assert.equal(state.bodyTransition, '0s');
    } finally {
      await session.stop();
    }
  });

  it('keeps the completion overlay out of the transition', async () => {
    const session = await ShellSession.start(browser);
    try {
      const page = await session.openTestWindow('pageA');
      const durations = await page.evaluate(() => {
        const overlay = document.createElement('div');
        overlay.className = 'pop-complete-fx';
        const other = document.createElement('div');
        document.body.append(overlay, other);
        window.KestoTheme.apply('dark');
        return [getComputedStyle(overlay).transitionDuration, getComputedStyle(other).transitionDuration];
      });
      assert.deepEqual(durations, ['0s', '0.22s, 0.22s, 0.22s']);
    } finally {
      await session.stop();
    }
  });
});
