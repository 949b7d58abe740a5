// The day drawer's protocol against the real back end, under Playwright's clock: the main
// page's "隐藏主窗口" makes the drawer and hides main; the drawer slides in on its one
// "drawer-shown" (or stands still after 600 ms when that is lost), closes 190 ms after its
// "×", is reset by the back end's hook and asks for its strip again; a later opening reuses
// the loaded page; "drawer-hide" plays the exit without a command; a data change reloads
// the day 60 ms later.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { plan } from '../fixtures/plans.mjs';
import { RECORD_COMMANDS } from './plans-kit.mjs';
import { ShellSession, browserShellBuilt, launchChromium, runtimeWrapper, until } from './harness.mjs';

const skip = browserShellBuilt() ? false : 'the browser shell is not built';
const NOW = Date.UTC(2026, 2, 12, 2, 0);  // Thursday 2026-03-12 10:00 in Shanghai
const DRAWER = 'dayDrawer';

// Every CSS animation the page starts, by name.
const RECORD_ANIMATIONS = `document.addEventListener('animationstart',
  (event) => (window.__animations = window.__animations || []).push(event.animationName), true);`;

let browser;
before(async () => { if (!skip) browser = await launchChromium(); });
after(async () => { await browser?.close(); });

async function withDrawer(extraScripts, body) {
  const session = await ShellSession.start(browser, {
    timezoneId: 'Asia/Shanghai', clock: { time: NOW - 60000 },
    plans: [plan({ id: 'd1', title: '交月报', remindAt: NOW + 3600000 })],
    initScripts: [RECORD_COMMANDS, RECORD_ANIMATIONS, ...extraScripts],
  });
  try {
    const main = await session.mainPage();
    await session.context.clock.pauseAt(NOW);
    await body(session, main);
    assert.deepEqual(session.pageErrors, []);
  } finally {
    await session.stop();
  }
}

function takeNames(page) {
  return page.evaluate(() => (window.__commands || []).splice(0).map((entry) => entry.command));
}

// The drawer's own entry and exit (the pet has animations of its own).
function animations(page) {
  return page.evaluate(() => (window.__animations || []).filter((name) => name.startsWith('drawer-')));
}

function opsOf(session, label) {
  return session.lines.filter((line) => line.type === 'op' && line.label === label).map((line) => line.op);
}

// Main is shown and focused again, as the desktop does: its switches untick.
function mainFocused(main) {
  return main.evaluate(() => window.dispatchEvent(new Event('focus')));
}

async function openFromMain(session, main) {
  await main.click('#mvHideMain');
  const drawer = await session.page(DRAWER);
  await until(drawer, () => document.body.dataset.ready === 'drawer', null, 'drawer started');
  return drawer;
}

describe('the day drawer window', { skip, timeout: 240000 }, () => {
  it('opens beside main, slides in once, closes 190 ms after ×, and is reset for the next opening', async () => {
    await withDrawer([], async (session, main) => {
      const drawer = await openFromMain(session, main);
      await until(drawer, () => (window.__animations || []).includes('drawer-in'), null, 'entry');
      assert.deepEqual(await animations(drawer), ['drawer-in']);
      assert.equal(await drawer.textContent('#mvDrawerTitle'), '3 月 12 日');
      assert.equal(await drawer.textContent('#mvDrawerList .mv-item-title'), '交月报');
      assert.ok(opsOf(session, 'main').includes('hide'));
      const started = await takeNames(drawer);
      assert.ok(started.includes('drawer_fx_ready') && started.includes('set_drawer_overhang'), started.join());
      // The pet is on by default: the strip is granted and the body keeps its height.
      await drawer.evaluate(() => { window.api.drawerMetrics().then((metrics) => { window.__metrics = metrics; }); });
      assert.deepEqual(await until(drawer, () => window.__metrics, null, 'metrics'), [108, 820]);
      await takeNames(drawer);

      await drawer.click('#mvDrawerClose');
      await session.context.clock.runFor(189);
      assert.deepEqual(await takeNames(drawer), []);
      await session.context.clock.runFor(1);
      await until(drawer, () => (window.__commands || []).some((entry) => entry.command === 'close_day_drawer'),
        null, 'close_day_drawer at 190 ms');
      await session.waitFor((line) => line.type === 'op' && line.label === DRAWER && line.op === 'hide', 'drawer hidden');
      // The reset hook: back to the invisible start, the strip asked for again.
      await until(drawer, () => document.getElementById('app').className === 'app-body', null, 'reset');
      await until(drawer, () => (window.__commands || []).some((entry) => entry.command === 'set_drawer_overhang'),
        null, 'strip asked again');
      await session.waitFor((line) => line.type === 'op' && line.label === 'main' && line.op === 'show', 'main back');

      // A second opening reuses the loaded page and slides in at once.
      await drawer.evaluate(() => { window.__sameDocument = true; });
      await mainFocused(main);
      await main.click('#mvHideMain');
      await until(drawer, () => (window.__animations || []).filter((name) => name === 'drawer-in').length === 2,
        null, 'second entry');
      assert.equal(await drawer.evaluate(() => window.__sameDocument), true);
      assert.equal(session.lines.filter((line) => line.type === 'window' && line.label === DRAWER).length, 1);
      await session.context.clock.runFor(1000);
      assert.deepEqual((await animations(drawer)).filter((name) => name === 'drawer-in').length, 2);
    });
  });

  it('closes once when × is clicked twice, and a drawer-shown within 190 ms cancels the close', async () => {
    await withDrawer([], async (session, main) => {
      const drawer = await openFromMain(session, main);
      await until(drawer, () => (window.__animations || []).includes('drawer-in'), null, 'entry');
      await takeNames(drawer);
      await drawer.click('#mvDrawerClose');
      await session.context.clock.runFor(100);
      // The second click lands while the content slides out.
      await drawer.evaluate(() => document.getElementById('mvDrawerClose').click());
      await session.context.clock.runFor(100);
      await until(drawer, () => (window.__commands || []).some((entry) => entry.command === 'close_day_drawer'), null, 'close');
      assert.deepEqual((await takeNames(drawer)).filter((name) => name === 'close_day_drawer'), ['close_day_drawer']);

      await mainFocused(main);
      await main.click('#mvHideMain');
      await until(drawer, () => (window.__animations || []).filter((name) => name === 'drawer-in').length === 2, null, 'open');
      await drawer.click('#mvDrawerClose');
      await session.context.clock.runFor(50);
      session.send({ op: 'emit', event: 'drawer-shown', payload: null });
      await until(drawer, () => (window.__animations || []).filter((name) => name === 'drawer-in').length === 3, null, 'shown');
      await session.context.clock.runFor(500);
      assert.deepEqual((await takeNames(drawer)).filter((name) => name === 'close_day_drawer'), []);
    });
  });

  it('stands still after 600 ms when drawer-shown never comes', async () => {
    const DEAF = runtimeWrapper(`(command, args, invoke) =>
      command === 'plugin:event|listen' && args && args.event === 'drawer-shown' ? Promise.resolve(0) : invoke(command, args)`);
    await withDrawer([DEAF], async (session, main) => {
      await main.click('#mvHideMain');
      const drawer = await session.page(DRAWER);
      await until(drawer, () => document.body.dataset.ready === 'drawer', null, 'drawer started');
      await session.context.clock.runFor(590);
      assert.equal(await drawer.evaluate(() => document.getElementById('app').style.opacity), '');
      await session.context.clock.runFor(10);
      await until(drawer, () => document.getElementById('app').style.opacity === '1', null, 'shown at 600 ms');
      assert.deepEqual(await animations(drawer), []);
    });
  });

  it('plays its exit on drawer-hide without a command, and reloads the day 60 ms after a change', async () => {
    await withDrawer([], async (session, main) => {
      const drawer = await openFromMain(session, main);
      await until(drawer, () => (window.__animations || []).includes('drawer-in'), null, 'entry');
      await takeNames(drawer);
      session.send({ op: 'emit', event: 'drawer-hide', payload: null });
      await until(drawer, () => (window.__animations || []).includes('drawer-out'), null, 'exit');
      await session.context.clock.runFor(400);
      assert.deepEqual(await takeNames(drawer), []);

      await drawer.evaluate(() => { window.api.onDataChanged(() => { window.__changes = (window.__changes || 0) + 1; }); });
      await main.evaluate((at) => { window.api.addPlan({ title: '订会议室', remindAt: at }); }, '2026-03-12T15:00');
      await until(drawer, () => window.__changes > 0, null, 'data-changed');
      await takeNames(drawer);
      await session.context.clock.runFor(59);
      assert.equal((await takeNames(drawer)).includes('list_plans'), false);
      await session.context.clock.runFor(1);
      await until(drawer, () => document.getElementById('mvDrawerList').textContent.includes('订会议室'), null, 'reloaded');
    });
  });
});
