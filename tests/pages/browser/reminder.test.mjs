// The reminder pop-up page in Chromium against the real back end: a due plan is delivered to
// the page by the scheduler; the page's clock is Playwright's, standing still until a test
// moves it, so the ring, the countdown and the close run on exact times.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { apiRecorder, callsOf } from './api-recorder.mjs';
import { ShellSession, browserShellBuilt, launchChromium } from './harness.mjs';

const skip = !browserShellBuilt() && 'the browser shell is not built (set VASKEL_BUILD)';
let browser;

before(async () => { if (!skip) browser = await launchChromium(); });
after(async () => { await browser?.close(); });

const ZONE = 'Asia/Shanghai';
// The pages' clock: a Wednesday morning in the zone. The back end keeps the real time, by
// which the seeded plans are due.
const PAGE_NOW = Date.parse('2030-03-06T10:00:00+08:00');
const iso = (ms) => new Date(ms).toISOString();

function duePlan(id, fields = {}) {
  const now = Date.now();
  return {
    id, title: `计划 ${id}`, content: '', status: 'pending', importance: 3, tags: [],
    remindAt: iso(now - 60_000), createdAt: iso(now - 3_600_000), updatedAt: iso(now - 3_600_000),
    ...fields,
  };
}

// A session whose first due plan is on the pop-up; the clock stands at PAGE_NOW.
async function openReminder({ plans, settings = {}, holdSettings = false, env = {} }) {
  const session = await ShellSession.start(browser, {
    clock: { time: PAGE_NOW - 60_000, pauseAt: PAGE_NOW }, timezoneId: ZONE, plans, settings, env,
    initScripts: [apiRecorder({ holdSettings })],
  });
  const page = await session.page('reminder');
  return { session, page, clock: session.context.clock };
}

function shown(page, title) {
  return page.waitForFunction((expected) => document.getElementById('popTitle').textContent === expected &&
                                            window.__apiCalls.some((call) => call.method === 'playSound'),
                              title);
}

function showReminder(session, payload) {
  session.send({ op: 'emit', event: 'show-reminder', payload, target: 'reminder' });
}

function popState(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    return {
      classes: [...$('pop').classList].sort(),
      head: $('popHeadT').textContent,
      icon: $('popIco').querySelector('svg')?.innerHTML ?? null,
      time: $('popTime').textContent,
      timeIcon: $('popTime').querySelector('svg') !== null,
      badge: $('popImp').textContent,
      title: $('popTitle').textContent,
      content: $('popContent').hidden ? null : $('popContent').textContent,
      doneToday: $('popDone').hidden ? null : $('popDone').textContent,
      doneButton: $('btnDone').textContent,
      actions: !document.querySelector('.pop-actions').hidden,
      early: $('earlyBox').hidden ? null : $('earlyHint').textContent,
      bar: $('popProgressBar').style.width,
      snooze: $('snoozeSel').value,
      custom: $('snoozeCustom').hidden ? null : $('snoozeCustom').value,
      completeFx: !$('popCompleteFx').hidden,
      images: document.querySelectorAll('img').length,
    };
  });
}

// The sound commands so far, with their page-clock times from `since`.
async function soundCalls(page, since = PAGE_NOW) {
  const calls = await page.evaluate(() => window.__apiCalls.filter((call) => /^(play|stop)Sound$/.test(call.method)));
  return calls.map((call) => [call.at - since, call.method, ...call.args]);
}

function hides(session) {
  return session.lines.filter((line) => line.type === 'op' && line.label === 'reminder' && line.op === 'hide').length;
}

function waitForHides(session, count) {
  return session.waitFor(() => hides(session) >= count, `${count} hides of the pop-up`);
}

// The close animation starts once the action's command has been answered.
function closing(page) {
  return page.waitForFunction(() => document.getElementById('pop').classList.contains('closing'));
}

// A round trip through the back end: the answers of the page's earlier commands, and what
// the page does on them, come first. (The clock is fake, animation frames included.)
const settle = (page) => page.evaluate(() => window.api.appInfo());

describe('reminder page on the browser shell', { skip }, () => {
  it('rings three times 6.5 s apart, turns the bar red for the last 15% and closes itself after 30 s', async () => {
    const { session, page, clock } = await openReminder({
      plans: [duePlan('p1', { title: '写周报', importance: 4 })],
      settings: { sound: 'Ring02', volume: 0.4, snoozeMinutes: 60 },
    });
    try {
      await shown(page, '写周报');
      const first = await popState(page);
      assert.equal(first.head, '计划提醒');
      assert.equal(first.badge, '重要');
      assert.deepEqual([first.bar, first.snooze, first.custom, first.actions], ['100%', '60', null, true]);
      assert.deepEqual(await soundCalls(page), [[0, 'stopSound'], [0, 'playSound', 'Ring02', 0.4]]);

      await clock.runFor(6500);
      await clock.runFor(6500);
      await clock.runFor(6500);
      assert.deepEqual((await soundCalls(page)).slice(2),
                       [[6500, 'playSound', 'Ring02', 0.4], [13000, 'playSound', 'Ring02', 0.4], [19500, 'stopSound']]);
      assert.equal((await popState(page)).bar, '35%');

      await clock.runFor(6000);
      let state = await popState(page);
      assert.deepEqual([state.bar, state.classes.includes('progress-urgent')], ['15%', false], 'at 25.5 s');
      await clock.runFor(100);
      state = await popState(page);
      assert.equal(state.classes.includes('progress-urgent'), true, 'red below 15%');
      assert.match(state.bar, /^14\.66/);

      await clock.runFor(4300);
      assert.equal((await popState(page)).classes.includes('closing'), false, 'open at 29.9 s');
      await clock.runFor(100);
      assert.equal((await popState(page)).classes.includes('closing'), true, 'closing at 30 s');
      assert.equal((await callsOf(page, 'closeSelf')).length, 0, 'the window closes after its animation');
      await clock.runFor(120);
      await waitForHides(session, 1);
      assert.equal((await callsOf(page, 'closeSelf')).length, 1);
      assert.equal((await soundCalls(page)).length, 6, 'the close stops the ring once more');
      assert.equal((await soundCalls(page)).filter(([, method]) => method === 'playSound').length, 3);

      // Unanswered: the plan stays as it was.
      const stored = session.storedPlans().find((plan) => plan.id === 'p1');
      assert.deepEqual([stored.ackAt ?? null, stored.snoozed ?? 0, stored.status], [null, 0, 'pending']);

      // Escape with nothing shown does nothing.
      await page.keyboard.press('Escape');
      await clock.runFor(1000);
      await settle(page);
      assert.equal((await callsOf(page, 'closeSelf')).length, 1);
    } finally {
      await session.stop();
    }
  });

  it('shows an urgent reminder in red for 60 s; a re-remind rings again and restarts the countdown', async () => {
    const { session, page, clock } = await openReminder({
      plans: [duePlan('hot', { title: '服务器告警', importance: 5 })],
    });
    try {
      await shown(page, '服务器告警');
      const state = await popState(page);
      assert.deepEqual([state.head, state.badge, state.classes.includes('urgent')], ['紧急计划！', '紧急', true]);
      await clock.runFor(40_000);
      assert.ok(Math.abs(parseFloat((await popState(page)).bar) - 100 / 3) < 0.01);
      assert.deepEqual((await soundCalls(page)).map(([at, method]) => [at, method]),
                       [[0, 'stopSound'], [0, 'playSound'], [6500, 'playSound'], [13000, 'playSound'],
                        [19500, 'stopSound']], 'missing settings: the default ring');
      assert.deepEqual((await callsOf(page, 'playSound'))[0].args, ['Ring01', 0.7]);

      session.send({ op: 'emit', event: 're-remind', payload: null, target: 'reminder' });
      await page.waitForFunction(() => document.getElementById('pop').classList.contains('pulse'));
      assert.equal((await popState(page)).bar, '100%');
      const start = PAGE_NOW + 40_000;
      await clock.runFor(19_500);
      assert.deepEqual((await soundCalls(page, start)).slice(5).map(([at, method]) => [at, method]),
                       [[0, 'stopSound'], [0, 'playSound'], [6500, 'playSound'], [13000, 'playSound'],
                        [19500, 'stopSound']]);
      // 60 s from the re-remind, not from the first show.
      await clock.runFor(40_400);
      assert.equal((await popState(page)).classes.includes('closing'), false, 'open 59.9 s after the re-remind');
      await clock.runFor(100);
      assert.equal((await popState(page)).classes.includes('closing'), true);
      await clock.runFor(120);
      await waitForHides(session, 1);
    } finally {
      await session.stop();
    }
  });

  it("styles each importance with the theme's colours, an unknown one as 3, in both themes", async () => {
    const { session, page } = await openReminder({ plans: [duePlan('p1')] });
    try {
      await shown(page, '计划 p1');
      const rows = [
        [5, '紧急', '--urgent', '--danger-soft'], [4, '重要', '--important', '--warn-soft'],
        [3, '中等', '--medium', '--primary-soft'], [2, '一般', '--normal', '--surface-2'],
        [9, '中等', '--medium', '--primary-soft'],
      ];
      for (const theme of ['light', 'dark']) {
        await page.evaluate((value) => window.KestoTheme.apply(value, false), theme);
        for (const [importance, badge, accent, soft] of rows) {
          showReminder(session, duePlan(`i${importance}`, { importance, title: `重要性 ${importance}` }));
          await shown(page, `重要性 ${importance}`);
          const seen = await page.evaluate(({ accentToken, softToken }) => {
            const probe = (token) => {
              const element = document.createElement('div');
              element.style.background = `var(${token})`;
              document.body.append(element);
              const colour = getComputedStyle(element).backgroundColor;
              element.remove();
              return colour;
            };
            const style = (id) => getComputedStyle(document.getElementById(id));
            return {
              badge: document.getElementById('popImp').textContent,
              strip: style('popAccent').backgroundColor === probe(accentToken),
              badgeText: style('popImp').color === probe(accentToken),
              badgeBackground: style('popImp').backgroundColor === probe(softToken),
              surface: style('pop').backgroundColor === probe(accentToken === '--urgent' ? '--danger-soft' : '--surface'),
            };
          }, { accentToken: accent, softToken: soft });
          assert.deepEqual(seen, { badge, strip: true, badgeText: true, badgeBackground: true, surface: true },
                           `${theme} importance ${importance}`);
        }
      }
    } finally {
      await session.stop();
    }
  });

  it('writes early hints, repeating plans and plan texts as text', async () => {
    const { session, page } = await openReminder({ plans: [duePlan('p1')] });
    try {
      await shown(page, '计划 p1');
      const rows = [
        [{ id: 'e1', title: '交季报', importance: 4, remindAt: '2030-03-06T03:30:00.000Z', _earlyHint: true, _earlyOffsetMs: 5_400_000 },
         { head: '提前提醒', time: '距到期还有 2 小时 · 今天 11:30', actions: false,
           early: '这条只是提前提醒，不是任务；到点当天还会正常提醒一次。' }],
        [{ id: 'e2', title: '出差', remindAt: '2030-03-07T14:00:00.000Z', _earlyHint: true, _earlyOffsetMs: 129_600_000 },
         { head: '提前提醒', time: '距到期还有 1.5 天 · 明天 22:00', actions: false }],
        [{ id: 'r1', title: '站会', repeat: 'daily', remindAt: '2030-03-06T01:30:00.000Z', lastDoneAt: '2030-03-05T16:30:00.000Z' },
         { head: '计划提醒', time: '今天 09:30 · 每天', timeIcon: true, doneButton: '✓ 完成本次', doneToday: '今日已完成 ✓', actions: true, early: null }],
        [{ id: 'r2', title: '月报', repeat: 'monthly', remindAt: '2030-03-09T00:05:00.000Z', lastDoneAt: '2030-03-05T15:00:00.000Z' },
         { time: '03-09 周六 08:05 · 每月', doneButton: '✓ 完成本次', doneToday: null }],
        [{ id: 'x1', title: '<img src=x onerror=alert(1)>', content: '<b>粗</b>\n- [ ] 事项', tags: ['<i>t</i>'] },
         { time: '现在', doneButton: '✓ 已完成', content: '<b>粗</b>\n- [ ] 事项', images: 0, timeIcon: false }],
        [{ id: 'x2', title: '', content: '', remindAt: 'later' }, { title: '计划提醒', time: '--:--', content: null }],
      ];
      for (const [payload, expected] of rows) {
        const title = payload.title || '计划提醒';
        showReminder(session, payload);
        await shown(page, title);
        await page.waitForFunction((id) => window.__apiEvents.at(-1)?.payload?.id === id, payload.id);
        const state = await popState(page);
        const picked = Object.fromEntries(Object.keys(expected).map((key) => [key, state[key]]));
        assert.deepEqual(picked, expected, payload.id);
      }
      assert.deepEqual(session.pageErrors, []);
    } finally {
      await session.stop();
    }
  });

  it('acknowledges, snoozes and completes the plan shown, as plans.json then holds', async () => {
    const titles = { ack: '回复邮件', snooze: '打电话', done: '交材料' };
    const { session, page, clock } = await openReminder({
      plans: Object.entries(titles).map(([id, title]) => duePlan(id, { title })),
      settings: { snoozeMinutes: 60 },
    });
    try {
      // The three queue up; each opens 300 ms after the one before has closed.
      const handled = new Set();
      for (let round = 1; round <= 3; round += 1) {
        await page.waitForFunction((done) => {
          const title = document.getElementById('popTitle').textContent;
          return window.__apiCalls.some((call) => call.method === 'playSound') && title !== '计划提醒' && !done.includes(title);
        }, [...handled].map((id) => titles[id]));
        const title = (await popState(page)).title;
        const id = Object.keys(titles).find((key) => titles[key] === title);
        handled.add(id);
        if (id === 'ack') await page.click('#btnAck');
        if (id === 'snooze') {
          assert.equal((await popState(page)).snooze, '60');
          await page.selectOption('#snoozeSel', 'custom');
          assert.equal((await popState(page)).custom, '30', 'the custom field shows for the custom choice');
          await page.fill('#snoozeCustom', '');
          await page.click('#btnSnooze');
        }
        if (id === 'done') {
          await page.click('#btnDone');
          assert.equal((await popState(page)).completeFx, true);
          await clock.runFor(600);
        }
        await closing(page);
        await clock.runFor(120);
        await waitForHides(session, round);
      }
      const sentAt = Date.now();
      const find = (plans, id) => plans.find((plan) => plan.id === id);
      const stored = await session.waitForJson('plans.json', ({ plans }) =>
        find(plans, 'ack')?.ackAt && find(plans, 'snooze')?.snoozed === 1);
      assert.equal(find(stored.plans, 'snooze').ackAt, null);
      const moved = Date.parse(find(stored.plans, 'snooze').remindAt) - sentAt;
      assert.ok(Math.abs(moved - 30 * 60_000) < 60_000, `snoozed by ${moved} ms`);
      assert.deepEqual((await callsOf(page, 'snoozePlan')).map((call) => call.args), [['snooze', 30]]);
      const archive = await session.waitForJson('plans-archive.json', ({ plans }) => find(plans, 'done'));
      assert.equal(find(archive.plans, 'done').status, 'done');

      // Again, with 5000 minutes typed: a day at most.
      showReminder(session, find(stored.plans, 'snooze'));
      await shown(page, titles.snooze);
      await page.waitForFunction(() => window.__apiEvents.filter((event) => event.method === 'onShowReminder').length === 4);
      await page.selectOption('#snoozeSel', 'custom');
      await page.fill('#snoozeCustom', '5000');
      await page.click('#btnSnooze');
      const later = await session.waitForJson('plans.json', ({ plans }) => find(plans, 'snooze')?.snoozed === 2);
      const day = Date.parse(find(later.plans, 'snooze').remindAt) - Date.now();
      assert.ok(Math.abs(day - 1440 * 60_000) < 60_000, `snoozed by ${day} ms`);
      assert.deepEqual((await callsOf(page, 'snoozePlan')).at(-1).args, ['snooze', 1440]);
    } finally {
      await session.stop();
    }
  });

  it('does not close a newer reminder when an older action ends, nor after a reset', async () => {
    const { session, page, clock } = await openReminder({ plans: [duePlan('old', { title: '旧提醒' })] });
    try {
      await shown(page, '旧提醒');
      await page.click('#btnDone');
      assert.equal((await popState(page)).completeFx, true);
      showReminder(session, duePlan('new', { title: '新提醒' }));
      await shown(page, '新提醒');
      let state = await popState(page);
      assert.deepEqual([state.completeFx, state.bar], [false, '100%'], 'the newer reminder shows clean');
      await clock.runFor(600);
      const archive = await session.waitForJson('plans-archive.json', ({ plans }) => plans.some((plan) => plan.id === 'old'));
      assert.equal(archive.plans.find((plan) => plan.id === 'old').status, 'done');
      await clock.runFor(500);
      await settle(page);
      assert.equal((await callsOf(page, 'closeSelf')).length, 0);
      assert.ok(session.consoleLines.some((line) => line.text.includes('[reminder] 旧提醒已结束，跳过关闭新窗')));
      state = await popState(page);
      assert.equal(state.title, '新提醒');
      assert.notEqual(state.bar, '100%', "the newer reminder's countdown runs");

      // A reset while the close animation runs: nothing closes, nothing rings.
      await page.click('#btnClose');
      assert.equal((await popState(page)).classes.includes('closing'), true);
      session.send({ op: 'emit', event: 'reminder-reset', payload: null, target: 'reminder' });
      await page.waitForFunction(() => window.__apiEvents.some((event) => event.method === 'onReminderReset'));
      const plays = (await callsOf(page, 'playSound')).length;
      await clock.runFor(200);
      session.send({ op: 'emit', event: 're-remind', payload: null, target: 'reminder' });
      await page.waitForFunction(() => window.__apiEvents.some((event) => event.method === 'onReRemind'));
      await clock.runFor(30_000);
      await settle(page);
      assert.equal((await callsOf(page, 'closeSelf')).length, 0);
      assert.equal((await callsOf(page, 'playSound')).length, plays, 'a re-remind with nothing shown rings nothing');
    } finally {
      await session.stop();
    }
  });

  it('waits for the settings before the first render and reads them again for each reminder', async () => {
    const { session, page } = await openReminder({
      plans: [duePlan('p1', { title: '先到的提醒' })],
      settings: { sound: 'Ring02', volume: 0.4 },
      holdSettings: true,
    });
    try {
      await page.waitForFunction(() => window.__apiEvents.some((event) => event.method === 'onShowReminder'));
      await settle(page);
      assert.equal((await popState(page)).title, '计划提醒', 'not rendered before the settings');
      assert.equal((await callsOf(page, 'playSound')).length, 0);
      await page.evaluate(() => window.__releaseSettings());
      await shown(page, '先到的提醒');
      assert.deepEqual((await callsOf(page, 'playSound'))[0].args, ['Ring02', 0.4]);

      await page.evaluate(() => window.api.updateSettings({ sound: 'custom', volume: 1, snoozeMinutes: -1 }));
      showReminder(session, duePlan('p2', { title: '后到的提醒' }));
      await shown(page, '后到的提醒');
      assert.deepEqual((await callsOf(page, 'playSound')).at(-1).args, ['custom', 1]);
      const state = await popState(page);
      assert.deepEqual([state.snooze, state.custom], ['custom', '30']);
    } finally {
      await session.stop();
    }
  });
});
