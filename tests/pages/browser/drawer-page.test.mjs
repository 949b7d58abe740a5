// The day drawer's page against the real back end, under a pinned page clock and zone: the
// day's cards and texts, the early reminders, the day navigation, the entry, exit and reset,
// the hooks, the reload after a change, plan actions reaching plans.json, and the desktop pet
// with its strip, frames and walk.
//
// The drawer window here is opened by the test (label dayDrawer, with the init script the
// back end gives it); the drawer commands are answered by a recorder in the page, so each
// test sees what the page asked for and can make a command fail.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { INJECTION_TITLE, plan } from '../fixtures/plans.mjs';
import { inZone, local } from '../unit/zones.mjs';
import { ShellSession, browserShellBuilt, launchChromium, runtimeWrapper, until } from './harness.mjs';

const skip = !browserShellBuilt() && 'the browser shell is not built (set VASKEL_BUILD)';
let browser;

before(async () => { if (!skip) browser = await launchChromium(); });
after(async () => { await browser?.close(); });

const MINUTE = 60000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
const SHANGHAI = 'Asia/Shanghai';
const NEW_YORK = 'America/New_York';
const ODD_ID = 'a"]\\x';
const PET_LINES = ['今天也要加油哦～', '别拖啦，搞定它就奖励自己！', '汪！该喝水休息一下啦', '一条一条来，你超棒的',
  '摸摸头，压力跑光光', '汪汪，先完成最重要的那条吧', '小小一步，也是前进'];

const sh = (...parts) => inZone(SHANGHAI, () => local(...parts));

// Wednesday 18 March 2026, 10:00 in Shanghai.
const NOW = sh(2026, 3, 18, 10);

// The drawer window's own commands, answered in the page: set_drawer_overhang grants 108 for
// a positive finite height as the back end does (window.__overhang overrides the answer,
// "fail" refuses); window.__hold = a command whose first call waits for window.__release().
const DRAWER_COMMANDS = ['close_day_drawer', 'set_drawer_overhang', 'drawer_fx_ready', 'drawer_sync_date',
  'open_plan_editor', 'win_start_drag_self'];
const RECORD_DRAWER = runtimeWrapper(`(command, args, invoke) => {
  const drawerCommands = ${JSON.stringify(DRAWER_COMMANDS)};
  const answer = () => {
    if (command === 'set_drawer_overhang') {
      if (window.__overhang === 'fail') return Promise.reject('桥不可用');
      if (window.__overhang !== undefined) return Promise.resolve(window.__overhang);
      return Promise.resolve(args.px > 0 && Number.isFinite(args.px) ? 108 : 0);
    }
    return drawerCommands.includes(command) ? Promise.resolve(null) : invoke(command, args);
  };
  if (location.pathname.endsWith('/drawer.html') && command !== 'plugin:event|listen') {
    (window.__calls = window.__calls || []).push([command, args === undefined ? null : args, Date.now()]);
  }
  if (window.__hold === command) {
    window.__hold = null;
    return new Promise((resolve) => { window.__release = () => resolve(answer()); });
  }
  return answer();
}`);

function drawerInit(date, strip) {
  return `if (location.pathname.endsWith('/drawer.html')) {
    window.__DRAWER__ = true; window.__DRAWER_DATE__ = ${JSON.stringify(date)}; window.__DRAWER_STRIP__ = ${strip};
  }`;
}

// A session with the drawer open on `date`; the page clock stands at `now`.
// With `shown` the content is on screen (the fallback's showing in place, 600 ms on).
async function withDrawer({ now = NOW, timezoneId = SHANGHAI, date = '2026-03-18', strip = 108, ready = true,
  shown = true, initScripts = [], ...options }, body) {
  const session = await ShellSession.start(browser, {
    clock: { time: now - MINUTE, pauseAt: now }, timezoneId,
    initScripts: [RECORD_DRAWER, drawerInit(date, strip), ...initScripts], viewports: { dayDrawer: { width: 248, height: 720 } },
    ...options,
  });
  try {
    const page = await session.openTestWindow('dayDrawer', 'drawer.html');
    if (ready) await page.waitForSelector('body[data-ready="drawer"]', { state: 'attached' });
    if (ready && shown) await session.context.clock.runFor(600);
    await body(session, page);
    assert.deepEqual(session.pageErrors, []);
  } finally {
    await session.stop();
  }
}

// The commands the drawer sent since the last call, without their times.
function calls(page, names = null) {
  return page.evaluate((only) => (window.__calls || []).splice(0)
    .filter(([name]) => !only || only.includes(name)).map(([name, args]) => [name, args]), names);
}

// Runs the page clock on in small steps until `fn` holds in the page: the reload after
// "data-changed" waits 60 ms on that clock, and the event comes when it comes.
async function runUntil(page, fn, what) {
  const deadline = Date.now() + 10000;
  for (;;) {
    if (await page.evaluate(fn)) return;
    if (Date.now() > deadline) throw new Error(`${what} not reached`);
    await page.context().clock.runFor(70);
  }
}

function cards(page) {
  return page.evaluate(() => [...document.querySelectorAll('#mvDrawerList .mv-item')].map((card) => ({
    id: card.dataset.id,
    classes: [...card.classList].filter((name) => name !== 'mv-item').join(' '),
    title: card.querySelector('.mv-item-title').textContent,
    check: card.querySelector('.mv-check').title,
    bell: Boolean(card.querySelector('.mv-item-bell')),
    meta: card.querySelector('.mv-item-meta').textContent,
    tagIcons: card.querySelectorAll('.mv-tag-ic').length,
    lines: [...card.querySelectorAll('.dw-line')].map((line) => line.textContent),
    prose: card.querySelector('.dw-prose')?.title ?? null,
    ticks: card.querySelectorAll('.dw-body .ck-box[data-act="ck"]').length,
  })));
}

function drawerTexts(page) {
  return page.evaluate(() => ({
    title: mvDrawerTitle.textContent,
    sub: mvDrawerSub.textContent,
    overdueLine: mvDrawerSub.querySelector('.od')?.textContent ?? null,
    empty: document.querySelector('#mvDrawerList .mv-empty')?.innerText.replace(/\n+/g, ' | ') ?? null,
    bells: [...document.querySelectorAll('#mvDrawerList .mv-bell-item')].map((item) =>
      [item.dataset.bellId, item.querySelector('.mv-bell-title').textContent, item.querySelector('.mv-bell-off').textContent]),
    bellHead: document.querySelector('.mv-bell-group .mv-bell-head')?.textContent ?? null,
  }));
}

function fxState(page) {
  return page.evaluate(() => ({
    classes: [...document.getElementById('app').classList].filter((name) => name.startsWith('drawer-fx')).join(' '),
    opacity: document.getElementById('app').style.opacity,
  }));
}

describe('drawer day', { skip }, () => {
  it('draws the day: cards in time order, their marks, countdowns, tags and previews; texts escaped', async () => {
    const plans = [
      plan({ id: 'soon', title: '半小时后', remindAt: NOW + 30 * MINUTE, importance: 5, tags: ['会议', '学习', '项目'],
             content: '第一行\n  第二行  \n第三行' }),
      plan({ id: ODD_ID, title: INJECTION_TITLE, remindAt: NOW + 90 * MINUTE, remindOffsets: [30 * MINUTE],
             repeat: 'daily', content: '- [x] 订会议室\n- [ ] 发邀请' }),
      plan({ id: 'late', title: '早上的', remindAt: NOW - 2 * HOUR }),
      plan({ id: 'done', title: '做完了', status: 'done', remindAt: NOW - HOUR }),
      plan({ id: 'far', title: '明天', remindAt: NOW + 25 * HOUR }),
    ];
    await withDrawer({ plans, settings: { mvShowHistory: true } }, async (session, page) => {
      assert.deepEqual(await drawerTexts(page), {
        title: '3 月 18 日', sub: '星期三 · 4 项计划 · 1 完成 · 1 条提前提醒 其中 1 条已逾期',
        overdueLine: ' 其中 1 条已逾期', empty: null, bells: [[ODD_ID, INJECTION_TITLE, '提前 30 分钟']],
        bellHead: '今日提醒（不是任务）',
      });
      const list = await cards(page);
      assert.deepEqual(list.map((card) => card.id), ['late', 'done', 'soon', ODD_ID]);
      const byId = Object.fromEntries(list.map((card) => [card.id, card]));
      assert.equal(byId.late.classes, 'od hi-imp');
      assert.equal(byId.late.meta, '08:00已逾期');
      assert.equal(byId.done.classes, 'done hi-imp');
      assert.equal(byId.done.check, '重新开始');
      assert.equal(byId.soon.check, '标记完成');
      assert.equal(byId.soon.meta, '10:3030 分后');
      assert.equal(byId.soon.tagIcons, 2);
      assert.deepEqual(byId.soon.lines, ['第一行', '第二行...']);
      assert.equal(byId.soon.prose, '第一行\n第二行\n第三行');
      const odd = byId[ODD_ID];
      assert.equal(odd.title, INJECTION_TITLE);
      assert.equal(odd.classes, 'has-ck hi-imp');
      assert.equal(odd.bell, true);
      assert.equal(odd.meta, '11:302 小时后每天');
      assert.equal(odd.ticks, 2);
      assert.equal(await page.evaluate(() => window.__injected), undefined);
      assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.mv-item')].map((card) =>
        [card.style.getPropertyValue('--imp'), card.querySelector('.mv-imp-dot').style.background])),
      [['var(--medium)', 'var(--medium)'], ['var(--medium)', 'var(--medium)'], ['var(--urgent)', 'var(--urgent)'],
        ['var(--medium)', 'var(--medium)']]);

      // The plan due in 25 hours is tomorrow: no countdown there.
      await page.click('.mv-navbtn[data-day="1"]');
      assert.deepEqual((await cards(page)).map((card) => [card.id, card.meta]), [['far', '11:00']]);
    });
  });

  it('says why a day is empty and lists its early reminders apart', async () => {
    const plans = [
      plan({ id: 'only', title: '已完成', status: 'done', remindAt: sh(2026, 3, 18, 9) }),
      plan({ id: 'm1', title: '周五的会', remindAt: sh(2026, 3, 20, 9), remindOffsets: [2 * DAY] }),
      plan({ id: 'm2', title: '<b>周六</b>', remindAt: sh(2026, 3, 21, 12), remindOffsets: [3 * DAY + 2 * HOUR] }),
    ];
    await withDrawer({ plans }, async (session, page) => {
      assert.deepEqual(await drawerTexts(page), {
        title: '3 月 18 日', sub: '星期三 · 0 项计划 · 1 项历史已隐藏 · 2 条提前提醒', overdueLine: null,
        empty: '当天没有未完成计划 | 已完成的历史记录被隐藏，勾上「显示历史」可见',
        bells: [['m1', '周五的会', '提前 2 天'], ['m2', '<b>周六</b>', '提前 3.1 天']],
        bellHead: '今日提醒（不是任务）',
      });
      await page.evaluate(() => window.__DRAWER_SETDATE__('2026-03-19'));
      const texts = await drawerTexts(page);
      assert.equal(texts.empty, '当天没有计划');
      assert.equal(texts.sub, '星期四 · 0 项计划');

      // A click on a reminder opens its plan in the editor window.
      await page.evaluate(() => window.__DRAWER_SETDATE__('2026-03-18'));
      await calls(page);
      await page.click('.mv-bell-item >> nth=1');
      assert.deepEqual((await calls(page, ['open_plan_editor']))[0][1].payload.plan.id, 'm2');
    });
  });

  it('steps back and forward by calendar days, tells the main page, and comes back to today', async () => {
    await withDrawer({ date: '2026-03-01', timezoneId: NEW_YORK, now: inZone(NEW_YORK, () => local(2026, 3, 9, 10)) },
      async (session, page) => {
        await calls(page);
        const step = async (day) => {
          await page.click(`.mv-navbtn[data-day="${day}"]`);
          return page.evaluate(() => mvDrawerTitle.textContent);
        };
        assert.equal(await step(-1), '2 月 28 日');
        assert.deepEqual(await calls(page), [['drawer_sync_date', { date: '2026-02-28' }]]);
        assert.equal(await step(1), '3 月 1 日');
        assert.equal(await step(0), '3 月 9 日');
        // Across the spring change (8 March in New York) a day is still a day.
        assert.equal(await step(-1), '3 月 8 日');
        assert.equal(await step(-1), '3 月 7 日');
        assert.deepEqual((await calls(page)).map(([, args]) => args.date),
          ['2026-03-01', '2026-03-09', '2026-03-08', '2026-03-07']);
      });
  });

  it('reaches plans.json: completing, reopening and ticking; opening and adding through the editor window', async () => {
    const plans = [
      plan({ id: 'a', title: '写周报', remindAt: NOW + HOUR }),
      plan({ id: 'b', title: '清单', remindAt: NOW + 2 * HOUR, content: '- [ ] 一\n- [ ] 二' }),
    ];
    await withDrawer({ plans, settings: { mvShowHistory: true } }, async (session, page) => {
      const card = (id) => `#mvDrawerList .mv-item[data-id="${id}"]`;
      await page.click(`${card('a')} .mv-check`);
      // A done plan moves to the archive; reopened, it is back among the plans.
      await session.waitForJson('plans-archive.json', (file) => file.plans.some((p) => p.id === 'a' && p.status === 'done'));
      await runUntil(page, () => document.querySelector('.mv-item[data-id="a"]')?.classList.contains('done'), 'a done');
      await page.click(`${card('a')} .mv-check`);
      await session.waitForJson('plans.json', (file) => file.plans.some((p) => p.id === 'a' && p.status === 'pending'));

      await page.click(`${card('b')} .ck-box[data-idx="1"]`);
      await session.waitForJson('plans.json', (file) => file.plans.some((p) => p.id === 'b' && p.content === '- [ ] 一\n- [x] 二'));
      await until(page, () => document.querySelectorAll('.mv-item[data-id="b"] .ck-box.on').length === 1, null, 'tick drawn');

      await calls(page);
      await page.click(`${card('a')} .mv-item-title`);
      await page.click('#mvDrawerAdd');
      const opened = await calls(page, ['open_plan_editor']);
      assert.equal(opened[0][1].payload.plan.id, 'a');
      assert.deepEqual(opened[1][1].payload, { plan: null, remindAt: '2026-03-18T10:00' });
      await page.click('.mv-navbtn[data-day="1"]');
      await page.click('#mvDrawerAdd');
      assert.deepEqual((await calls(page, ['open_plan_editor']))[0][1].payload, { plan: null, remindAt: '2026-03-19T09:00' });
      // Nothing of the main page's dialogs opens here.
      assert.equal(await page.evaluate(() => document.querySelector('.modal-mask.show')), null);
    });
  });

  it('reloads after a change but keeps the history switch it read at start', async () => {
    const plans = [plan({ id: 'a', title: '甲', status: 'done', remindAt: NOW })];
    await withDrawer({ plans }, async (session, page) => {
      const main = await session.mainPage();
      await main.evaluate(() => window.api.addPlan({ title: '新的', remindAt: '2026-03-18T15:00' }));
      await main.evaluate(() => window.api.updateSettings({ mvShowHistory: true }));
      assert.ok(await page.evaluate(() => document.querySelector('#mvDrawerList .mv-empty')));
      await runUntil(page, () => document.querySelectorAll('#mvDrawerList .mv-item').length === 1, 'the new plan');
      assert.deepEqual((await cards(page)).map((card) => card.title), ['新的']);
    });
  });
});

describe('drawer entry, exit and hooks', { skip }, () => {
  const emit = (session, event) => session.send({ op: 'emit', event, target: 'dayDrawer', payload: null });
  // A click from the page itself: the content may be sliding or off screen.
  const press = (page, selector) => page.evaluate((each) => document.querySelector(each).click(), selector);

  it('slides in on "drawer-shown", or shows in place after 600 ms when it never comes', async () => {
    await withDrawer({ shown: false }, async (session, page) => {
      assert.deepEqual(await fxState(page), { classes: '', opacity: '' });
      await page.context().clock.runFor(650);
      assert.deepEqual(await fxState(page), { classes: '', opacity: '1' });
      emit(session, 'drawer-shown');
      await until(page, () => document.getElementById('app').classList.contains('drawer-fx-in'), null, 'entry');
      assert.ok((await calls(page)).some(([name]) => name === 'drawer_fx_ready'));
    });
    await withDrawer({ shown: false }, async (session, page) => {
      emit(session, 'drawer-shown');
      await until(page, () => document.getElementById('app').classList.contains('drawer-fx-in'), null, 'entry');
      await page.context().clock.runFor(650);
      assert.deepEqual(await fxState(page), { classes: 'drawer-fx-in', opacity: '' });
    });
  });

  it('closes once, 190 ms after the first of two clicks, unless shown again meanwhile', async () => {
    await withDrawer({}, async (session, page) => {
      await calls(page);
      await press(page, '#mvDrawerClose');
      await press(page, '#mvDrawerClose');
      assert.equal((await fxState(page)).classes, 'drawer-fx-out');
      await page.context().clock.runFor(189);
      assert.deepEqual(await calls(page, ['close_day_drawer']), []);
      await page.context().clock.runFor(2);
      assert.deepEqual(await calls(page, ['close_day_drawer']), [['close_day_drawer', null]]);
      await page.context().clock.runFor(1000);
      assert.deepEqual(await calls(page, ['close_day_drawer']), []);

      // The reset hook: back to the invisible start, "显示主窗口" unticked, the strip asked again.
      await press(page, '#mvDrawerOnly');
      await page.evaluate(() => window.__DRAWER_RESET__());
      assert.deepEqual(await fxState(page), { classes: '', opacity: '' });
      assert.equal(await page.isChecked('#mvDrawerOnly'), false);
      await page.context().clock.runFor(1000);
      assert.deepEqual(await calls(page, ['close_day_drawer', 'set_drawer_overhang']), [['set_drawer_overhang', { px: 108 }]]);

      emit(session, 'drawer-shown');
      await until(page, () => document.getElementById('app').classList.contains('drawer-fx-in'), null, 'entry');
      await press(page, '#mvDrawerClose');
      await page.context().clock.runFor(100);
      emit(session, 'drawer-shown');
      await until(page, () => document.getElementById('app').classList.contains('drawer-fx-in'), null, 'entry again');
      await page.context().clock.runFor(500);
      assert.deepEqual(await calls(page, ['close_day_drawer']), []);

      // "drawer-hide": the exit only; the back end hides the window itself.
      emit(session, 'drawer-hide');
      await until(page, () => document.getElementById('app').classList.contains('drawer-fx-out'), null, 'exit');
      await page.context().clock.runFor(500);
      assert.deepEqual(await calls(page, ['close_day_drawer']), []);
      await page.evaluate(() => window.__DRAWER_SYNC_HIDDEN__(false));
      assert.deepEqual(await fxState(page), { classes: '', opacity: '' });
    });
  });

  it('closes at once with reduced motion, and from "显示主窗口"', async () => {
    await withDrawer({}, async (session, page) => {
      await page.emulateMedia({ reducedMotion: 'reduce' });
      await calls(page);
      await press(page, '#mvDrawerClose');
      assert.deepEqual(await calls(page, ['close_day_drawer']), [['close_day_drawer', null]]);
      await page.emulateMedia({ reducedMotion: 'no-preference' });
      await page.evaluate(() => window.__DRAWER_RESET__());
      await press(page, '#mvDrawerOnly');
      await page.context().clock.runFor(200);
      assert.deepEqual(await calls(page, ['close_day_drawer']), [['close_day_drawer', null]]);
    });
  });

  it('moves to a day of the right form only; a date set during start-up is kept', async () => {
    await withDrawer({}, async (session, page) => {
      const title = () => page.evaluate(() => mvDrawerTitle.textContent);
      for (const [value, shown] of [['2026-03-20', '3 月 20 日'], [20260321, '3 月 20 日'], ['2026-3-21', '3 月 20 日'],
        ['2026-13-01', '1 月 1 日']]) {
        await page.evaluate((day) => window.__DRAWER_SETDATE__(day), value);
        assert.equal(await title(), shown, String(value));
      }
    });
    // The hooks are there before start-up has its data; the hook's date wins over the init script's.
    await withDrawer({ ready: false, initScripts: ["if (location.pathname.endsWith('/drawer.html')) window.__hold = 'list_plans';"] }, async (session, page) => {
      await until(page, () => typeof window.__release === 'function', null, 'list_plans asked');
      await page.evaluate(() => window.__DRAWER_SETDATE__('2026-04-02'));
      await page.evaluate(() => window.__release());
      await page.waitForSelector('body[data-ready="drawer"]', { state: 'attached' });
      assert.equal(await page.evaluate(() => mvDrawerTitle.textContent), '4 月 2 日');
    });
  });

  it('drags the window from its head but not from its buttons', async () => {
    await withDrawer({}, async (session, page) => {
      await calls(page);
      await page.dispatchEvent('.mv-drawer-head', 'mousedown', { button: 0 });
      await page.dispatchEvent('#mvDrawerClose', 'mousedown', { button: 0 });
      await page.dispatchEvent('.mv-drawer-head', 'mousedown', { button: 2 });
      assert.deepEqual(await calls(page, ['win_start_drag_self']), [['win_start_drag_self', null]]);
      assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.mv-drawer-head')).cursor), 'move');
    });
  });
});

describe('desktop pet', { skip }, () => {
  function petState(page) {
    return page.evaluate(() => ({
      on: document.body.classList.contains('pet-on'),
      strip: document.documentElement.style.getPropertyValue('--pet-strip'),
      shown: getComputedStyle(document.getElementById('pet')).display !== 'none',
      sources: [...document.querySelectorAll('#pet img')].filter((image) => image.getAttribute('src')).length,
      body: Math.round(document.getElementById('mvDrawer').getBoundingClientRect().height),
    }));
  }

  it('stands on a 108 px strip while the setting is on and the back end grants it', async () => {
    await withDrawer({}, async (session, page) => {
      await until(page, () => document.body.classList.contains('pet-on'), null, 'pet on');
      assert.deepEqual(await petState(page), { on: true, strip: '108px', shown: true, sources: 5, body: 720 - 108 });
      assert.deepEqual(await calls(page, ['set_drawer_overhang']), [['set_drawer_overhang', { px: 108 }]]);
      assert.equal(await page.evaluate(() => getComputedStyle(mvDrawer).paddingTop), '30px');
    });
    for (const [settings, overhang] of [[{ petEnabled: false }, undefined], [{}, 'fail'], [{}, 0], [{}, '108']]) {
      const what = `${JSON.stringify(settings)} ${overhang}`;
      await withDrawer({ settings, strip: 0, initScripts: [`window.__overhang = ${JSON.stringify(overhang)};`] },
        async (session, page) => {
          await until(page, () => (window.__calls || []).some(([name]) => name === 'set_drawer_overhang'), null, 'asked');
          await page.context().clock.runFor(50);
          assert.deepEqual(await petState(page), { on: false, strip: '0px', shown: false, sources: 0, body: 720 }, what);
          const asked = (await calls(page, ['set_drawer_overhang']))[0][1].px;
          assert.equal(asked, settings.petEnabled === false ? 0 : 108, what);
        });
    }
  });

  it('follows "petEnabled" after a change, without a reload of the page', async () => {
    await withDrawer({}, async (session, page) => {
      await until(page, () => document.body.classList.contains('pet-on'), null, 'pet on');
      const main = await session.mainPage();
      await main.evaluate(() => window.api.updateSettings({ petEnabled: false }));
      await runUntil(page, () => !document.body.classList.contains('pet-on'), 'pet off');
      assert.equal((await petState(page)).strip, '0px');
      await main.evaluate(() => window.api.updateSettings({ petEnabled: true }));
      await runUntil(page, () => document.body.classList.contains('pet-on'), 'pet back');
      assert.deepEqual((await calls(page, ['set_drawer_overhang'])).map(([, args]) => args.px), [108, 0, 108]);
    });
  });

  it('sleeps, wakes and blinks on the idle loop\'s times', async () => {
    await withDrawer({}, async (session, page) => {
      await until(page, () => document.body.classList.contains('pet-on'), null, 'pet on');
      const frame = () => page.evaluate(() => {
        const pet = document.getElementById('pet');
        const shown = [...pet.querySelectorAll('.pet-img.show')].map((image) => image.dataset.frame).join();
        return `${shown}${pet.classList.contains('sleeping') ? ' sleeping' : ''}${pet.classList.contains('blinking') ? ' blinking' : ''}`;
      });
      assert.equal(await frame(), 'sleep sleeping');
      const clock = page.context().clock;
      await clock.runFor(56990 - 600);
      assert.equal(await frame(), 'sleep sleeping');
      await clock.runFor(20);
      assert.equal(await frame(), 'awake');
      await clock.runFor(2200);
      assert.equal(await frame(), 'awake blinking');
      await clock.runFor(130);
      assert.equal(await frame(), 'awake');
      await clock.runFor(260 + 130 + 260 + 130 + 260 + 900);
      assert.equal(await frame(), 'sleep sleeping');
    });
  });

  it('walks after a click, says a line, lies down, and ignores clicks meanwhile', async () => {
    await withDrawer({ initScripts: ['Math.random = () => 0.99;'] }, async (session, page) => {
      await until(page, () => document.body.classList.contains('pet-on'), null, 'pet on');
      const clock = page.context().clock;
      const look = () => page.evaluate(() => {
        const pet = document.getElementById('pet');
        const walk = pet.querySelector('.pet-img[data-frame="walk"]');
        return {
          shown: [...pet.querySelectorAll('.pet-img.show')].map((image) => image.dataset.frame).join(),
          x: pet.style.getPropertyValue('--pet-x'),
          sprite: walk.getAttribute('src'),
          flip: walk.style.getPropertyValue('--pet-flip'),
          walking: pet.classList.contains('walking'),
          bubble: pet.querySelector('.pet-bubble').classList.contains('show') ? pet.querySelector('.pet-bubble').textContent : '',
        };
      });
      await page.click('#pet');
      assert.deepEqual(await look(), { shown: 'stand', x: '', sprite: 'assets/pet_side.png', flip: '', walking: true, bubble: '' });
      await clock.runFor(340 + 200 + 130 * 4 + 10); // to the right; at the wall after 5 steps of 13 px
      await page.click('#pet'); // ignored
      assert.deepEqual(await look(), { shown: 'walk', x: '65px', sprite: 'assets/pet_walk_a.png', flip: '1', walking: true, bubble: '' });
      await clock.runFor(130 + 480 + 10);
      assert.equal((await look()).sprite, 'assets/pet_turn.png');
      await clock.runFor(300 + 130 * 4);
      assert.deepEqual(await look(), { shown: 'walk', x: '0px', sprite: 'assets/pet_walk_a.png', flip: '-1', walking: true, bubble: '' });
      await clock.runFor(130 + 360 + 300);
      assert.deepEqual(await look(), { shown: 'stand', x: '0px', sprite: 'assets/pet_side.png', flip: '-1', walking: true,
                                       bubble: PET_LINES[6] });
      await clock.runFor(1400 + 520);
      assert.deepEqual(await look(), { shown: 'sleep', x: '0px', sprite: 'assets/pet_side.png', flip: '-1', walking: false,
                                       bubble: PET_LINES[6] });
      await clock.runFor(2600);
      assert.equal((await look()).bubble, '');
    });
  });
});
