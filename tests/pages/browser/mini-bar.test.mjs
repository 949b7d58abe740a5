// The reminder-bar page in Chromium against the real back end: the data the back end sends,
// the alert's flash and steady red on Playwright's clock, the drag threshold and the keys.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { apiRecorder, callsOf } from './api-recorder.mjs';
import { ShellSession, browserShellBuilt, launchChromium } from './harness.mjs';

const skip = !browserShellBuilt() && 'the browser shell is not built (set VASKEL_BUILD)';
let browser;

before(async () => { if (!skip) browser = await launchChromium(); });
after(async () => { await browser?.close(); });

const ZONE = 'Asia/Shanghai';
const PAGE_NOW = Date.parse('2030-03-06T10:00:00+08:00');
const iso = (ms) => new Date(ms).toISOString();

async function openBar({ plans = [], settings = {} } = {}) {
  const session = await ShellSession.start(browser, {
    clock: { time: PAGE_NOW - 60_000, pauseAt: PAGE_NOW }, timezoneId: ZONE, plans,
    settings: { miniBarVisible: true, ...settings }, initScripts: [apiRecorder()],
  });
  const page = await session.page('minibar');
  await page.waitForFunction(() => window.__apiEvents.some((event) => event.method === 'onMiniBarData'));
  return { session, page, clock: session.context.clock };
}

function barState(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const paths = window.TAG_ICONS_SHARED.PATHS;
    // The drawing as the parser writes it back.
    const parsed = (markup) => {
      const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
      svg.innerHTML = markup;
      return svg.innerHTML;
    };
    const drawn = $('barLogo').querySelector('svg')?.innerHTML;
    return {
      classes: [...$('bar').classList].filter((name) => name !== 'slide-in').sort(),
      time: $('barTime').textContent,
      clock: $('barTime').querySelector('svg') !== null,
      title: $('barTitle').textContent,
      logo: $('barLogo').title,
      icon: Object.keys(paths).find((id) => parsed(paths[id]) === drawn) ?? null,
      importance: $('barImp').dataset.importance ?? null,
      images: document.querySelectorAll('img').length,
    };
  });
}

// The count of events the page heard: waiting for it to grow means an emitted one arrived.
function heard(page) {
  return page.evaluate(() => window.__apiEvents.length);
}

async function emit(session, page, event, payload) {
  const before = await heard(page);
  session.send({ op: 'emit', event, payload, target: 'minibar' });
  await page.waitForFunction((count) => window.__apiEvents.length > count, before);
}

// Hidden, the bar gets no data of the back end's own (it refreshes every fifth pass), so only
// the test's events reach the page. Escape hides it, as settings.json then records.
async function hideWithEscape(session, page) {
  await page.focus('#bar');
  await page.keyboard.press('Escape');
  await session.waitForJson('settings.json', (settings) => settings.miniBarVisible === false);
}

describe('reminder bar page on the browser shell', { skip }, () => {
  it('shows the next pending reminder, red when overdue, with its tag logo, and the empty bar', async () => {
    const due = Date.now() - 10 * 60_000; // too late for an alert, not too late for the bar
    const title = '<img src=x onerror=alert(1)>';
    const { session, page } = await openBar({
      plans: [{ id: 'late', title, status: 'pending', importance: 4, tags: ['会议', '工作'], remindAt: iso(due),
                createdAt: iso(due), updatedAt: iso(due) }],
      settings: { tagIcons: { 会议: 'f-travel' } },
    });
    try {
      const time = new Intl.DateTimeFormat('en-GB', { timeZone: ZONE, month: '2-digit', day: '2-digit',
                                                      hour: '2-digit', minute: '2-digit', hourCycle: 'h23' })
          .formatToParts(due).reduce((parts, { type, value }) => ({ ...parts, [type]: value }), {});
      await page.waitForFunction((expected) => document.getElementById('barTitle').textContent === expected, title);
      await page.waitForFunction(() => document.querySelector('#barLogo svg') !== null &&
                                       document.getElementById('barLogo').title === '标签：会议');
      await page.waitForFunction(() => window.__apiCalls.filter((call) => call.method === 'getSettings').length >= 3);
      assert.deepEqual(await barState(page), {
        classes: ['bar', 'overdue'], time: `${time.month}-${time.day} ${time.hour}:${time.minute}`, clock: false,
        title, logo: '标签：会议', icon: 'f-travel', importance: '4', images: 0,
      });
      const colours = await page.evaluate(() => {
        const probe = document.createElement('div');
        probe.style.color = 'var(--urgent)';
        probe.style.background = 'var(--important)';
        document.body.append(probe);
        const style = getComputedStyle(probe);
        return { red: style.color === getComputedStyle(document.getElementById('barTitle')).color,
                 stripe: style.backgroundColor === getComputedStyle(document.getElementById('barImp')).backgroundColor };
      });
      assert.deepEqual(colours, { red: true, stripe: true });

      // A changed icon choice shows with the next data (a settings change sends it).
      await page.evaluate(() => window.api.updateSettings({ tagIcons: { 会议: 'f-health' } }));
      await page.waitForFunction(() => {
        const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
        svg.innerHTML = window.TAG_ICONS_SHARED.PATHS['f-health'];
        return document.querySelector('#barLogo svg').innerHTML === svg.innerHTML;
      });

      await page.evaluate(() => window.api.completePlan('late'));
      await page.waitForFunction(() => document.getElementById('barTitle').textContent === '暂无待提醒计划');
      assert.deepEqual(await barState(page), {
        classes: ['bar'], time: '', clock: true, title: '暂无待提醒计划', logo: '标签：其他', icon: 'f-other',
        importance: null, images: 0,
      });
      assert.deepEqual(session.pageErrors, []);
    } finally {
      await session.stop();
    }
  });

  it('flashes for 10 s on an alert, then stays red until its "until"', async () => {
    const { session, page, clock } = await openBar();
    try {
      await hideWithEscape(session, page);
      const alert = { time: '03-06 10:00', title: '交周报', importance: 5, id: 'a', until: PAGE_NOW + 60_000,
                      flash: true, tags: ['  ', '会议'] };
      await emit(session, page, 'minibar-alert', alert);
      assert.deepEqual(await barState(page), {
        classes: ['alerting', 'bar'], time: '03-06 10:00', clock: false, title: '交周报', logo: '标签：其他',
        icon: 'f-other', importance: '5', images: 0,
      });
      await clock.runFor(9_999);
      assert.deepEqual((await barState(page)).classes, ['alerting', 'bar']);
      await clock.runFor(1);
      assert.deepEqual((await barState(page)).classes, ['alerted', 'bar'], 'steady red after 10 s');
      await clock.runFor(49_999);
      assert.deepEqual((await barState(page)).classes, ['alerted', 'bar']);
      await clock.runFor(1);
      assert.deepEqual((await barState(page)).classes, ['bar'], 'normal at "until"');

      // An "until" already past: ten seconds of flashing, then normal.
      await emit(session, page, 'minibar-alert', { ...alert, until: PAGE_NOW });
      assert.deepEqual((await barState(page)).classes, ['alerting', 'bar']);
      await clock.runFor(10_000);
      assert.deepEqual((await barState(page)).classes, ['bar']);

      // Without "until": red for a day.
      const { until, ...lasting } = alert;
      void until;
      await emit(session, page, 'minibar-alert', lasting);
      await clock.runFor(10_000 + 86_400_000 - 1);
      assert.deepEqual((await barState(page)).classes, ['alerted', 'bar']);
      await clock.runFor(1);
      assert.deepEqual((await barState(page)).classes, ['bar']);

      // "flash" false only changes the texts.
      await emit(session, page, 'minibar-alert', { time: '03-07 09:00', title: '只改文字', flash: false });
      const state = await barState(page);
      assert.deepEqual([state.classes, state.time, state.title, state.importance], [['bar'], '03-07 09:00', '只改文字', '5']);
    } finally {
      await session.stop();
    }
  });

  it("ends the red for another plan's data, keeps it for the same plan's, and clears it on null, a click, Enter or Space", async () => {
    const { session, page, clock } = await openBar();
    try {
      await hideWithEscape(session, page);
      const alert = { time: '03-06 10:00', title: '交周报', importance: 3, id: 'a', until: PAGE_NOW + 3_600_000,
                      flash: true, tags: [] };
      const data = (id) => ({ time: '03-06 11:00', title: `数据 ${id}`, overdue: false, importance: 2, id, tags: [] });
      // The alerted plan while it waits for an answer: still due, so overdue.
      const stillDue = { ...data('a'), time: '03-06 10:00', overdue: true };
      const classes = async () => (await barState(page)).classes;

      await emit(session, page, 'minibar-alert', alert);
      await clock.runFor(10_000);
      await emit(session, page, 'minibar-data', stillDue);
      assert.deepEqual(await classes(), ['alerted', 'bar', 'overdue'], "the same plan's data keeps the red");
      await emit(session, page, 'minibar-data', data('b'));
      assert.deepEqual(await classes(), ['bar'], "another plan's data ends it");

      // Answered (a daily plan acknowledged moves on to tomorrow and stays the next
      // reminder): its own data, no longer overdue, ends the red; during the flash, the
      // flash runs out and no steady red follows.
      await emit(session, page, 'minibar-alert', alert);
      await clock.runFor(10_000);
      await emit(session, page, 'minibar-data', data('a'));
      assert.deepEqual(await classes(), ['bar'], 'the answered plan is no longer red');
      await emit(session, page, 'minibar-alert', alert);
      await emit(session, page, 'minibar-data', data('a'));
      assert.deepEqual(await classes(), ['alerting', 'bar']);
      await clock.runFor(10_000);
      assert.deepEqual(await classes(), ['bar'], 'answered during the flash: no steady red after it');

      // During the flash another plan's data leaves it running, and the steady red follows,
      // until the next data of another plan.
      await emit(session, page, 'minibar-alert', alert);
      await emit(session, page, 'minibar-data', data('b'));
      assert.deepEqual(await classes(), ['alerting', 'bar']);
      await clock.runFor(10_000);
      assert.deepEqual(await classes(), ['alerted', 'bar']);
      await emit(session, page, 'minibar-data', data('b'));
      assert.deepEqual(await classes(), ['bar'], 'the red is not left standing over another plan');
      await emit(session, page, 'minibar-alert', alert);
      await clock.runFor(10_000);

      await emit(session, page, 'minibar-data', null);
      assert.deepEqual(await classes(), ['bar'], 'no reminder: the red ends at once');

      const restores = async () => (await callsOf(page, 'restoreMain')).length;
      await emit(session, page, 'minibar-alert', alert);
      await page.click('#bar');
      assert.deepEqual([await classes(), await restores()], [['bar'], 1], 'a click clears it and restores the main window');
      await clock.runFor(20_000);
      assert.deepEqual(await classes(), ['bar'], 'the flash timer went with it');

      for (const [key, count] of [['Enter', 2], [' ', 3]]) {
        await emit(session, page, 'minibar-alert', alert);
        await page.focus('#bar');
        await page.keyboard.press(key);
        assert.deepEqual([await classes(), await restores()], [['bar'], count], JSON.stringify(key));
      }
      assert.equal((await callsOf(page, 'hideMiniBar')).length, 1, 'only the Escape at the start hid the bar');
    } finally {
      await session.stop();
    }
  });

  it('turns a press into a drag only past 10 px, and swallows the click that ends a drag', async () => {
    const { session, page } = await openBar();
    try {
      const count = async (method) => (await callsOf(page, method)).length;
      const press = async (dx) => {
        await page.mouse.move(200, 23);
        await page.mouse.down();
        await page.mouse.move(200 + dx, 23, { steps: 2 });
        const dragging = await page.evaluate(() => document.getElementById('bar').classList.contains('dragging'));
        await page.mouse.up();
        return dragging;
      };

      assert.equal(await press(10), false);
      assert.deepEqual([await count('beginDragTop'), await count('restoreMain')], [0, 1], '10 px is a click');

      assert.equal(await press(-11), true);
      await page.waitForFunction(() => window.__apiCalls.some((call) => call.method === 'endDrag'));
      assert.deepEqual([await count('beginDragTop'), await count('restoreMain')], [1, 1], 'the drag swallows its click');
      assert.equal((await barState(page)).classes.includes('dragging'), false);

      await page.mouse.click(200, 23);
      assert.equal(await count('restoreMain'), 2, 'the next click counts again');

      // The close button hides the bar and neither drags nor restores.
      const box = await page.locator('#barClose').boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x - 30, box.y + box.height / 2, { steps: 3 });
      await page.mouse.up();
      await page.click('#barClose');
      assert.deepEqual([await count('beginDragTop'), await count('restoreMain'), await count('hideMiniBar')], [1, 2, 1]);
      await session.waitForJson('settings.json', (settings) => settings.miniBarVisible === false);
    } finally {
      await session.stop();
    }
  });
});
