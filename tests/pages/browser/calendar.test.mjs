// The month and week views against the real back end, under a pinned page clock and zone:
// the grids, plans by day with their chips and bells, the history switch and its setting,
// paging and "今天", the week's day detail and its actions, locating a plan from a bell, the
// redraw after a resize, and the "隐藏主窗口" switches up to the drawer's commands.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { INJECTION_TITLE, fiftyPlans, monthPlans, plan } from '../fixtures/plans.mjs';
import { inZone, local } from '../unit/zones.mjs';
import {
  RECORD_INVOKES, ShellSession, browserShellBuilt, launchChromium, runtimeWrapper, until,
} from './harness.mjs';

const skip = !browserShellBuilt() && 'the browser shell is not built (set VASKEL_BUILD)';
let browser;

before(async () => { if (!skip) browser = await launchChromium(); });
after(async () => { await browser?.close(); });

const MINUTE = 60000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
const SHANGHAI = 'Asia/Shanghai';
const NEW_YORK = 'America/New_York';
const CHECKLIST = '- [x] 订会议室\n- [ ] 发邀请\n- [ ] 写纪要';
// An id that would break out of any selector built from it.
const ODD_ID = 'a"]\\x';

const sh = (...parts) => inZone(SHANGHAI, () => local(...parts));
const ny = (...parts) => inZone(NEW_YORK, () => local(...parts));

// Wednesday 18 March 2026, 10:00 in Shanghai.
const NOW = sh(2026, 3, 18, 10);

// The page clock starts a minute early and is paused at `now` once the page is up.
async function withSession({ now = NOW, timezoneId = SHANGHAI, ...options }, body) {
  const session = await ShellSession.start(browser, { clock: { time: now - MINUTE }, timezoneId, ...options });
  try {
    const page = await session.mainPage();
    await session.context.clock.pauseAt(now);
    await body(session, page);
    assert.deepEqual(session.pageErrors, []);
  } finally {
    await session.stop();
  }
}

function cells(page, gridId = 'mvCells') {
  return page.evaluate((id) => [...document.getElementById(id).querySelectorAll('.mv-cell')].map((cell) => {
    const bell = cell.querySelector('.mv-bell');
    return {
      k: cell.dataset.k,
      out: cell.classList.contains('out'),
      sel: cell.classList.contains('mv-sel'),
      today: Boolean(cell.querySelector('.mv-dnum.today')),
      day: cell.querySelector('.mv-dnum').textContent,
      chips: [...cell.querySelectorAll('.mv-chip')].map((chip) => chip.dataset.id),
      more: cell.querySelector('.mv-more')?.textContent ?? '',
      bell: bell && { id: bell.dataset.bellId, title: bell.querySelector('.mv-bell-t').textContent,
                      n: bell.querySelector('.mv-bell-n')?.textContent ?? '', tooltip: bell.title },
    };
  }), gridId);
}

const cellOf = (list, key) => list.find((cell) => cell.k === key);

function texts(page, ids) {
  return page.evaluate((list) => Object.fromEntries(list.map((id) => {
    const element = document.getElementById(id);
    return [id, element.hidden ? `(hidden) ${element.textContent}` : element.textContent];
  })), ids);
}

function toastTexts(page) {
  return page.evaluate(() => [...document.querySelectorAll('#toasts .toast')]
    .map((toast) => `${toast.classList.contains('err') ? 'err' : 'ok'} ${toast.textContent}`));
}

// Puts recorders into the slots the views hand plans to (the plan form, the read-only view
// and the card's actions), so what a view asks of them is seen; window.__slotCalls.
function recordSlots(page) {
  return page.evaluate(async () => {
    const slots = await import('/js/main/slots.js');
    window.__slotCalls = [];
    for (const name of ['openPlanView', 'openPlanForm', 'onPlanAction']) {
      slots.plug(name, (...args) => {
        window.__slotCalls.push([name, ...args.map((arg) => (arg && arg.id !== undefined ? `plan ${arg.id}` : arg))]);
      });
    }
  });
}

const slotCalls = (page) => page.evaluate(() => window.__slotCalls.splice(0));

// Waits for the reload that follows the back end's "data-changed": the paused page clock is
// moved on by the reload's 60 ms until `fn` holds in the page.
async function afterReload(session, page, fn, arg, what) {
  const deadline = Date.now() + 10000;
  for (;;) {
    await session.context.clock.runFor(60);
    if (await page.evaluate(fn, arg)) return;
    if (Date.now() > deadline) throw new Error(`${what} not reached after the reload`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// A day's chips in the month grid when it has `count` plans, for the grid's height now.
function expectedChips(page, count) {
  return page.evaluate((n) => {
    const grid = document.getElementById('mvCells');
    const rows = grid.querySelectorAll('.mv-cell').length / 7;
    const capacity = Math.min(6, Math.max(3, Math.floor((grid.clientHeight / rows - 1 - 28) / 16)));
    return { chips: Math.min(n, capacity), more: n > capacity ? `+${n - capacity}` : '' };
  }, count);
}

// The plans of the month tests, in Shanghai.
function marchPlans() {
  const busy = Array.from({ length: 7 }, (_, i) => plan({ id: `busy-${i}`, remindAt: sh(2026, 3, 25, 8 + i) }));
  return [
    plan({ id: ODD_ID, title: INJECTION_TITLE, importance: 5, content: CHECKLIST,
           remindAt: sh(2026, 3, 18, 11), remindOffsets: [DAY + 2 * HOUR] }),
    plan({ id: 'done-today', title: '晨会', status: 'done', remindAt: sh(2026, 3, 18, 8) }),
    plan({ id: 'done-february', title: '二月总结', status: 'done', remindAt: sh(2026, 2, 27, 9) }),
    plan({ id: 'by-created', title: '无提醒', remindAt: '', createdAt: sh(2026, 3, 5, 11) }),
    plan({ id: 'nowhere', title: '无日期', remindAt: 'soon', createdAt: 'long ago' }),
    plan({ id: 'review', title: '评审会', remindAt: sh(2026, 3, 20, 10), remindOffsets: [DAY, 2 * DAY, 3 * DAY] }),
    plan({ id: 'acked', title: '已确认', remindAt: sh(2026, 3, 22, 10), remindOffsets: [DAY], ackAt: sh(2026, 3, 1) }),
    ...busy,
  ];
}

describe('month view', { skip }, () => {
  it('draws the month from Monday with its plans by day, bells and hidden history', async () => {
    await withSession({ plans: marchPlans() }, async (session, page) => {
      assert.deepEqual(await texts(page, ['mvNum', 'mvEn', 'mvTitle', 'mvHint']), {
        mvNum: '3', mvEn: 'MARCH 2026', mvTitle: '(hidden) 2026 年 3 月', mvHint: '本月隐藏 1 项历史',
      });
      const grid = await cells(page);
      assert.equal(grid.length, 42);
      assert.deepEqual([grid[0].k, grid[41].k], ['2026-02-23', '2026-04-05']);
      assert.deepEqual(grid.filter((cell) => cell.out).map((cell) => cell.k),
                       ['2026-02-23', '2026-02-24', '2026-02-25', '2026-02-26', '2026-02-27', '2026-02-28',
                        '2026-04-01', '2026-04-02', '2026-04-03', '2026-04-04', '2026-04-05']);
      assert.deepEqual(grid.filter((cell) => cell.today).map((cell) => cell.k), ['2026-03-18']);
      assert.equal(grid.some((cell) => cell.sel), false);
      assert.equal(cellOf(grid, '2026-03-01').day, '1');

      // Done plans wait for "显示历史"; a plan without remindAt stands on its createdAt; one
      // without a readable date is nowhere.
      const chips = Object.fromEntries(grid.filter((cell) => cell.chips.length).map((cell) => [cell.k, cell.chips]));
      const busy = await expectedChips(page, 7);
      assert.deepEqual(chips, {
        '2026-03-05': ['by-created'],
        '2026-03-18': [ODD_ID],
        '2026-03-20': ['review'],
        '2026-03-22': ['acked'],
        '2026-03-25': Array.from({ length: busy.chips }, (_, i) => `busy-${i}`),
      });
      assert.equal(cellOf(grid, '2026-03-25').more, busy.more);
      assert.equal(grid.filter((cell) => cell.more).length, busy.more ? 1 : 0);

      // The chip: data as text, its tick count, its importance colour.
      const chip = await page.evaluate((id) => {
        const element = [...document.querySelectorAll('#mvCells .mv-chip')].find((each) => each.dataset.id === id);
        return { classes: element.className, title: element.querySelector('.mv-chip-t').textContent,
                 tooltip: element.querySelector('.mv-chip-t').title, mark: element.querySelector('.ck-mini').textContent,
                 bar: element.querySelector('.mv-bar').style.background };
      }, ODD_ID);
      assert.deepEqual(chip, { classes: 'mv-chip has-ck', title: INJECTION_TITLE, tooltip: INJECTION_TITLE,
                               mark: '1/3', bar: 'var(--urgent)' });
      assert.equal(await page.locator('#monthView img').count(), 0);
      assert.equal(await page.evaluate(() => window.__injected), undefined);

      // Bells: the day's earliest mark, a count, the tooltips; none for an acknowledged plan.
      const bells = Object.fromEntries(grid.filter((cell) => cell.bell).map((cell) => [cell.k, cell.bell]));
      assert.deepEqual(bells, {
        '2026-03-17': { id: ODD_ID, title: INJECTION_TITLE, n: '2', tooltip: `今日 2 条提前提醒 · ${INJECTION_TITLE} 等` },
        '2026-03-18': { id: 'review', title: '评审会', n: '', tooltip: '提前 2 天提醒 · 评审会' },
        '2026-03-19': { id: 'review', title: '评审会', n: '', tooltip: '提前 1 天提醒 · 评审会' },
      });
      // The today card counts today's marks while no reminder is held back. The back end runs
      // on the real clock, which may find these March plans long overdue and hold them back,
      // and it tells a page that subscribes how many; here the page is told none are.
      session.send({ op: 'emit', event: 'reminder-suppressed', payload: { count: 0 } });
      await afterReload(session, page, () => document.getElementById('tcEarly').textContent === '1', null,
                        "today's mark count on the card");
    });
  });

  it('shows history at once, stores the choice and keeps it after a restart', async () => {
    await withSession({ plans: marchPlans() }, async (session, page) => {
      assert.equal(await page.isChecked('#mvHist'), false);
      await page.check('#mvHist');
      const grid = await cells(page);
      assert.deepEqual(cellOf(grid, '2026-03-18').chips, ['done-today', ODD_ID]);
      assert.deepEqual(cellOf(grid, '2026-02-27').chips, ['done-february']);
      assert.equal(await page.isHidden('#mvHint'), true);
      const done = await page.evaluate(() => [...document.querySelectorAll('#mvCells .mv-chip.done')].map((chip) => chip.dataset.id));
      assert.deepEqual(done, ['done-february', 'done-today']);
      await session.waitForJson('settings.json', (settings) => settings.mvShowHistory === true);

      await session.restart();
      const again = await session.mainPage();
      assert.equal(await again.isChecked('#mvHist'), true);
      assert.deepEqual(cellOf(await cells(again), '2026-03-18').chips, ['done-today', ODD_ID]);
      await again.uncheck('#mvHist');
      assert.equal(await again.textContent('#mvHint'), '本月隐藏 1 项历史');
      await session.waitForJson('settings.json', (settings) => settings.mvShowHistory === false);
    });
  });

  it('counts the 50 plans\' history of this month only', async () => {
    const now = Date.now();
    await withSession({ now, timezoneId: null, plans: fiftyPlans(now) }, async (session, page) => {
      await page.keyboard.press('Escape');  // the overdue notice
      const today = await page.evaluate(() => document.querySelector('#mvCells .mv-dnum.today').closest('.mv-cell').dataset.k);
      assert.equal(await page.textContent('#mvHint'), '本月隐藏 6 项历史');
      assert.deepEqual((await cells(page)).flatMap((cell) => cell.chips), []);
      await page.check('#mvHist');
      const shown = await cells(page);
      assert.deepEqual(shown.filter((cell) => cell.chips.length).map((cell) => cell.k), [today]);
      const capacity = (await expectedChips(page, 6)).chips;
      assert.equal(cellOf(shown, today).chips.length, capacity);
    });
  });

  it('pages by month across the year, to a February of four rows, and back to today', async () => {
    await withSession({ plans: [] }, async (session, page) => {
      const header = async () => [await page.textContent('#mvNum'), await page.textContent('#mvEn'),
                                  (await cells(page)).length];
      assert.deepEqual(await page.evaluate(() => ['hcPrev', 'hcNext', 'hcToday'].map((id) => document.getElementById(id).title)),
                       ['上个月', '下个月', '回到本月']);
      await page.click('#hcToday');
      assert.deepEqual((await cells(page)).filter((cell) => cell.sel).map((cell) => cell.k), ['2026-03-18']);
      await page.click('#hcNext');
      assert.equal((await cells(page)).some((cell) => cell.sel), false);
      await page.click('#hcPrev');
      assert.deepEqual(await header(), ['3', 'MARCH 2026', 42]);
      assert.equal((await cells(page)).some((cell) => cell.sel), false, 'paging away dropped the selection');
      for (let i = 0; i < 9; i += 1) await page.click('#hcNext');
      assert.deepEqual(await header(), ['12', 'DECEMBER 2026', 35]);
      await page.click('#hcNext');
      assert.deepEqual(await header(), ['1', 'JANUARY 2027', 35]);
      await page.click('#hcNext');
      assert.deepEqual(await header(), ['2', 'FEBRUARY 2027', 28]);
      const february = await cells(page);
      assert.deepEqual([february[0].k, february[27].k, february.some((cell) => cell.out)], ['2027-02-01', '2027-02-28', false]);
      assert.equal(await page.textContent('#mvTitle'), '2027 年 2 月');
      await page.click('#hcToday');
      assert.deepEqual(await header(), ['3', 'MARCH 2026', 42]);
    });
  });

  it('follows the drawer\'s day from "drawer-date"', async () => {
    await withSession({ plans: [] }, async (session, page) => {
      session.send({ op: 'emit', event: 'drawer-date', payload: { date: '2026-5-2' } });
      session.send({ op: 'emit', event: 'drawer-date', payload: { date: '2026-05-02' } });
      await until(page, () => document.getElementById('mvNum').textContent === '5', null, 'May');
      assert.deepEqual((await cells(page)).filter((cell) => cell.sel).map((cell) => cell.k), ['2026-05-02']);
      await page.click('.vs-btn[data-view="week"]');
      assert.equal(await page.textContent('#wvDetailTitle'), '5 月 2 日 · 星期六');
    });
  });

  it('fits the chips to the window\'s height 150 ms after the last resize', async () => {
    await withSession({ plans: marchPlans() }, async (session, page) => {
      const busy = async () => {
        const cell = cellOf(await cells(page), '2026-03-25');
        return [cell.chips.length, cell.more];
      };
      const at820 = await expectedChips(page, 7);
      assert.deepEqual(await busy(), [at820.chips, at820.more]);
      await page.evaluate(() => {
        window.__resizes = 0;
        window.addEventListener('resize', () => { window.__resizes += 1; });
      });
      const resize = async (height) => {
        const seen = await page.evaluate(() => window.__resizes);
        await page.setViewportSize({ width: 1280, height });
        await until(page, (n) => window.__resizes > n, seen, `resized to ${height}`);
      };
      await resize(1080);
      await session.context.clock.runFor(149);
      assert.deepEqual(await busy(), [at820.chips, at820.more], 'not yet');
      await session.context.clock.runFor(1);
      const tall = await expectedChips(page, 7);
      assert.deepEqual(await busy(), [tall.chips, tall.more]);
      assert.equal(tall.chips, 6);
      await resize(700);
      await session.context.clock.runFor(100);
      await resize(660);
      await session.context.clock.runFor(149);
      assert.deepEqual(await busy(), [6, '+1'], 'the wait starts again with each resize');
      await session.context.clock.runFor(1);
      assert.deepEqual(await busy(), [3, '+4']);
    });
  });
});

describe('week view', { skip }, () => {
  // Thursday 20 March holds the detail's plans; the 19th has nine.
  function weekPlans() {
    return [
      ...Array.from({ length: 9 }, (_, i) => plan({ id: `nine-${i}`, remindAt: sh(2026, 3, 19, 8 + i) })),
      plan({ id: 'first', title: '周报 <b>草稿</b>', importance: 4, remindAt: sh(2026, 3, 20, 9, 5),
             content: '先列提纲\n- [ ] 收集数据\n```\n- [ ] 围栏里\n```\n- [x] 发给组长', summary: '已发',
             tags: ['会议', '学习', '项目'], repeat: 'weekly', repeatUntil: '2026-06-30', repeatCount: 8,
             repeatDone: 3, remindOffsets: [HOUR] }),
      plan({ id: 'second', title: '复盘', status: 'done', remindAt: sh(2026, 3, 20, 11), importance: 5 }),
      plan({ id: 'third', title: '', remindAt: '', createdAt: sh(2026, 3, 20, 15) }),
      plan({ id: 'only-done', title: '已办', status: 'done', remindAt: sh(2026, 3, 21, 9) }),
    ];
  }

  it('opens the week of a month cell with that day\'s detail, and goes back with the day', async () => {
    await withSession({ plans: weekPlans() }, async (session, page) => {
      await page.click('#mvCells .mv-cell[data-k="2026-03-20"]');
      assert.equal(await page.isVisible('#weekView'), true);
      assert.equal(await page.isHidden('#monthView'), true);
      assert.deepEqual(await texts(page, ['wvNum', 'wvEn', 'wvTitle', 'wvDetailTitle', 'wvDetailSub', 'wvHint']), {
        wvNum: '3', wvEn: 'MARCH 2026', wvTitle: '(hidden) 2026 年 3 月 16 日 - 3 月 22 日',
        wvDetailTitle: '3 月 20 日 · 星期五', wvDetailSub: '2 项计划 · 1 项历史已隐藏', wvHint: '本周隐藏 2 项历史',
      });
      const week = await cells(page, 'wvCells');
      assert.deepEqual(week.map((cell) => cell.k), ['2026-03-16', '2026-03-17', '2026-03-18', '2026-03-19',
                                                    '2026-03-20', '2026-03-21', '2026-03-22']);
      assert.deepEqual(week.filter((cell) => cell.sel).map((cell) => cell.k), ['2026-03-20']);
      assert.equal(week.some((cell) => cell.out), false);
      const nine = cellOf(week, '2026-03-19');
      assert.deepEqual([nine.chips.length, nine.more], [8, '+1']);
      assert.deepEqual(cellOf(week, '2026-03-20').bell, { id: 'first', title: '周报 <b>草稿</b>', n: '', tooltip: '提前 1 小时提醒 · 周报 <b>草稿</b>' });
      assert.equal(await page.evaluate(() => document.querySelector('.vs-btn.active').dataset.view), 'week');
      assert.deepEqual(await page.evaluate(() => ['hcPrev', 'hcNext', 'hcToday'].map((id) => document.getElementById(id).title)),
                       ['上一周', '下一周', '回到本周']);

      // A click in the week moves the selection without drawing the grid again.
      await page.evaluate(() => { document.querySelector('#wvCells .mv-cell').dataset.mark = 'kept'; });
      await page.click('#wvCells .mv-cell[data-k="2026-03-21"] .mv-dnum');
      assert.deepEqual((await cells(page, 'wvCells')).filter((cell) => cell.sel).map((cell) => cell.k), ['2026-03-21']);
      assert.equal(await page.evaluate(() => document.querySelector('#wvCells .mv-cell').dataset.mark), 'kept');
      assert.deepEqual(await texts(page, ['wvDetailTitle', 'wvDetailSub', 'wvDetailList']), {
        wvDetailTitle: '3 月 21 日 · 星期六', wvDetailSub: '0 项计划 · 1 项历史已隐藏',
        wvDetailList: '当天没有未完成计划，勾上「显示历史」可查看已完成记录',
      });
      await page.click('#wvCells .mv-cell[data-k="2026-03-22"]');
      assert.equal(await page.textContent('#wvDetailList'), '当天没有计划，点右上角「＋ 新建计划」添加');

      await page.click('.vs-btn[data-view="month"]');
      assert.deepEqual((await cells(page)).filter((cell) => cell.sel).map((cell) => cell.k), ['2026-03-22']);
    });
  });

  it('lists the day\'s plans in two columns with their ticks, times, tags and repeat', async () => {
    await withSession({ plans: weekPlans(), settings: { mvShowHistory: true, tags: [{ name: '会议', color: '#5B7CFA' }] } }, async (session, page) => {
      await page.click('#mvCells .mv-cell[data-k="2026-03-20"]');
      assert.equal(await page.textContent('#wvDetailSub'), '3 项计划 · 1 完成');
      const items = await page.evaluate(() => [...document.querySelectorAll('#wvDetailList .wv-col')].map((column) =>
        [...column.querySelectorAll('.wv-item')].map((item) => ({
          id: item.dataset.id,
          classes: item.className,
          imp: item.style.getPropertyValue('--imp').trim(),
          tooltip: item.title,
          check: [item.querySelector('.mv-check').textContent, item.querySelector('.mv-check').title],
          title: item.querySelector('.wv-title').textContent,
          mark: item.querySelector('.wv-top .ck-mini')?.textContent ?? '',
          tagIcons: [...item.querySelectorAll('.wv-meta .wv-tag-ic')].map((icon) => icon.title),
          meta: [...item.querySelectorAll('.wv-meta .wv-time, .wv-meta .wv-tag')].map((part) => part.textContent),
          body: item.querySelector('.wv-body')?.textContent ?? null,
          ticks: [...item.querySelectorAll('.wv-ck .ck-box')].map((box) => `${box.dataset.idx}${box.classList.contains('on') ? 'x' : ''} ${box.nextElementSibling.textContent}`),
          summary: item.querySelector('.wv-sum')?.textContent ?? null,
        }))));
      assert.deepEqual(items, [
        [{
          id: 'first', classes: 'wv-item has-ck hi-imp', imp: 'var(--important)',
          tooltip: '周报 <b>草稿</b>\n先列提纲\n- [ ] 收集数据\n```\n- [ ] 围栏里\n```\n- [x] 发给组长\n小结：已发',
          check: ['', '标记完成'], title: '周报 <b>草稿</b>', mark: '1/2', tagIcons: ['会议', '学习'],
          meta: ['09:05', '每周', '至 06-30 · 最多 8 次（已 3）'],
          body: '内容：先列提纲 - [ ] 围栏里 ```', ticks: ['0 收集数据', '1x 发给组长'], summary: '小结：已发',
        }, {
          id: 'third', classes: 'wv-item hi-imp', imp: 'var(--medium)', tooltip: '', check: ['', '标记完成'],
          title: '', mark: '', tagIcons: [], meta: ['未设置提醒'], body: '（无内容）', ticks: [], summary: null,
        }],
        [{
          id: 'second', classes: 'wv-item done hi-imp', imp: 'var(--urgent)', tooltip: '复盘', check: ['✓', '重新开始'],
          title: '复盘', mark: '', tagIcons: [], meta: ['11:00'], body: '（无内容）', ticks: [], summary: null,
        }],
      ]);
      assert.equal(await page.locator('#wvDetailList b, #wvCells b').count(), 0);
    });
  });

  it('hands ticks, views and new plans to the plan components, and completes from the round check', async () => {
    await withSession({
      plans: weekPlans(),
      settings: { mvShowHistory: true },
      initScripts: [runtimeWrapper(`(command, args, invoke) =>
        command === 'complete_plan' && window.__failComplete ? Promise.reject('磁盘已满') : invoke(command, args)`)],
    }, async (session, page) => {
      await recordSlots(page);
      await page.click('#mvCells .mv-cell[data-k="2026-03-20"]');
      const item = (id) => `#wvDetailList .wv-item[data-id="${id}"]`;
      await page.click(`${item('first')} .ck-box[data-idx="1"]`);
      await page.click(`${item('first')} .wv-meta`);
      await page.click('#wvDetailAdd');
      assert.deepEqual(await slotCalls(page), [
        ['onPlanAction', 'first', 'ck', 1],
        ['openPlanView', 'plan first'],
        ['openPlanForm', null, { remindAt: '2026-03-20T09:00' }],
      ]);
      await page.click('#wvCells .mv-cell[data-k="2026-03-18"]');
      await page.focus('#wvDetailAdd');
      await page.keyboard.press('Enter');
      assert.deepEqual(await slotCalls(page), [['openPlanForm', null, { remindAt: '2026-03-18T10:00' }]]);

      // The round check completes and reopens through the back end; the reload redraws.
      await page.click('#wvCells .mv-cell[data-k="2026-03-20"]');
      await page.click(`${item('third')} .mv-check`);
      await session.waitForJson('plans-archive.json', (file) => file.plans.some((each) => each.id === 'third' && each.status === 'done'));
      await afterReload(session, page, (selector) => document.querySelector(selector)?.textContent === '✓',
                        `${item('third')} .mv-check`, 'drawn done');
      await page.click(`${item('third')} .mv-check`);
      await session.waitForJson('plans.json', (file) => file.plans.some((each) => each.id === 'third' && each.status === 'pending'));
      assert.deepEqual(await slotCalls(page), []);

      await page.evaluate(() => { window.__failComplete = true; });
      await page.click(`${item('first')} .mv-check`);
      await until(page, () => document.querySelector('#toasts .toast.err'), null, 'failure toast');
      assert.deepEqual((await toastTexts(page)).filter((text) => text.startsWith('err')), ['err 操作失败：磁盘已满']);
    });
  });

  it('keeps whole days across New York\'s autumn change and pages on past it', async () => {
    const plans = [
      plan({ id: 'first-0130', remindAt: '2024-11-03T05:30:00.000Z' }),   // 01:30 EDT
      plan({ id: 'second-0130', remindAt: '2024-11-03T06:30:00.000Z' }),  // 01:30 EST
      plan({ id: 'late', remindAt: '2024-11-04T04:59:00.000Z' }),         // 23:59 EST
      plan({ id: 'monday', remindAt: '2024-11-04T05:30:00.000Z' }),       // 00:30 Monday
    ];
    await withSession({ now: ny(2024, 11, 1, 12), timezoneId: NEW_YORK, plans }, async (session, page) => {
      // The Monday before the change, from the month's first row: its week shows October.
      await page.click('#mvCells .mv-cell[data-k="2024-10-28"]');
      const week = await cells(page, 'wvCells');
      assert.deepEqual(week.map((cell) => [cell.k, cell.chips]), [
        ['2024-10-28', []], ['2024-10-29', []], ['2024-10-30', []], ['2024-10-31', []],
        ['2024-11-01', []], ['2024-11-02', []], ['2024-11-03', ['first-0130', 'second-0130', 'late']],
      ]);
      assert.deepEqual(await texts(page, ['wvNum', 'wvEn', 'wvTitle', 'wvDetailTitle']), {
        wvNum: '10', wvEn: 'OCTOBER 2024', wvTitle: '(hidden) 2024 年 10 月 28 日 - 11 月 3 日',
        wvDetailTitle: '10 月 28 日 · 星期一',
      });
      assert.deepEqual(week.filter((cell) => cell.today).map((cell) => cell.k), ['2024-11-01']);
      await page.click('#wvCells .mv-cell[data-k="2024-11-03"]');
      const columns = await page.evaluate(() => [...document.querySelectorAll('#wvDetailList .wv-col')].map((column) =>
        [...column.querySelectorAll('.wv-item')].map((item) => `${item.dataset.id} ${item.querySelector('.wv-time').textContent}`)));
      assert.deepEqual(columns, [['first-0130 01:30', 'late 23:59'], ['second-0130 01:30']]);

      // Forward from the week that holds the selection: the next week (a day of 25 hours
      // lies between), the selection gone, the detail back on today.
      await page.click('#hcNext');
      const next = await cells(page, 'wvCells');
      assert.deepEqual([next[0].k, next[6].k], ['2024-11-04', '2024-11-10']);
      assert.deepEqual(cellOf(next, '2024-11-04').chips, ['monday']);
      assert.equal(next.some((cell) => cell.sel), false);
      assert.deepEqual(await texts(page, ['wvNum', 'wvEn', 'wvDetailTitle']),
                       { wvNum: '11', wvEn: 'NOVEMBER 2024', wvDetailTitle: '11 月 1 日 · 星期五' });
      await page.click('#hcPrev');
      await page.click('#hcPrev');
      assert.equal((await cells(page, 'wvCells'))[0].k, '2024-10-21');
      await page.click('#hcToday');
      const back = await cells(page, 'wvCells');
      assert.deepEqual([back[0].k, back.filter((cell) => cell.sel).map((cell) => cell.k)], ['2024-10-28', ['2024-11-01']]);
    });
  });
});

describe('bells', { skip }, () => {
  it('flash the bell and the plan\'s chips, open the plan, and name a plan that has gone', async () => {
    await withSession({ plans: marchPlans() }, async (session, page) => {
      await recordSlots(page);
      const flashed = () => page.evaluate(() => [...document.querySelectorAll('.locate-flash')]
        .map((element) => `${element.className.replace(' locate-flash', '')} ${element.dataset.id ?? element.dataset.bellId}`));
      await page.click('#mvCells .mv-cell[data-k="2026-03-17"] .mv-bell');
      assert.equal(await page.evaluate(() => document.querySelector('.vs-btn.active').dataset.view), 'month');
      assert.deepEqual(await flashed(), ['mv-bell ' + ODD_ID, 'mv-chip has-ck ' + ODD_ID]);
      assert.deepEqual(await slotCalls(page), [['openPlanView', `plan ${ODD_ID}`]]);
      await session.context.clock.runFor(1599);
      assert.equal((await flashed()).length, 2);
      await session.context.clock.runFor(1);
      assert.deepEqual(await flashed(), []);

      // In the week: the week's chip and the month's, which is drawn but hidden.
      await page.click('#mvCells .mv-cell[data-k="2026-03-16"]');
      await page.click('#wvCells .mv-cell[data-k="2026-03-19"] .mv-bell');
      assert.deepEqual(await flashed(), ['mv-chip review', 'mv-bell review', 'mv-chip review']);
      assert.deepEqual(await slotCalls(page), [['openPlanView', 'plan review']]);

      // A plan deleted before the reload came: the bell is still drawn.
      await page.evaluate(async () => {
        const { pageState } = await import('/js/main/state.js');
        pageState.plans = pageState.plans.filter((each) => each.id !== 'review');
      });
      await session.context.clock.runFor(1600);
      await page.click('#wvCells .mv-cell[data-k="2026-03-19"] .mv-bell');
      assert.deepEqual(await toastTexts(page), ['err 该计划已不存在']);
      assert.deepEqual(await flashed(), []);
      assert.deepEqual(await slotCalls(page), []);
    });
  });
});

describe('隐藏主窗口', { skip }, () => {
  it('tells the user when the drawer cannot be opened and leaves both switches off', async () => {
    const REFUSED = runtimeWrapper(`(command, args, invoke) =>
      command === 'open_day_drawer' ? Promise.reject('显示抽屉窗口失败：窗口已关闭') : invoke(command, args)`);
    await withSession({ plans: [], initScripts: [RECORD_INVOKES, REFUSED] }, async (session, page) => {
      assert.equal(await page.isVisible('label.mv-hide-main:has(#mvHideMain)'), true);
      await page.click('#mvHideMain');
      await until(page, () => document.querySelector('#toasts .toast.err'), null, 'failure toast');
      assert.deepEqual(await toastTexts(page), ['err 隐藏主窗口失败：显示抽屉窗口失败：窗口已关闭']);
      assert.deepEqual(await page.evaluate(() => [mvHideMain.checked, wvHideMain.checked]), [false, false]);
      const log = await page.evaluate(() => window.__invokeLog);
      assert.ok(log.includes('open_day_drawer'));
      assert.ok(!log.includes('set_main_hidden'));
    });
  });

  it('opens the selected day with the pet wish, hides main, and unticks when main is back', async () => {
    const DRAWER = runtimeWrapper(`(command, args, invoke) => {
      if (!['open_day_drawer', 'set_main_hidden', 'close_day_drawer'].includes(command)) return invoke(command, args);
      (window.__drawerCalls = window.__drawerCalls || []).push([command, args]);
      return window.__refuse === command ? Promise.reject('主窗口不存在') : Promise.resolve(null);
    }`);
    await withSession({ plans: [], settings: { petEnabled: false }, initScripts: [DRAWER] }, async (session, page) => {
      const boxes = () => page.evaluate(() => [mvHideMain.checked, wvHideMain.checked]);
      const calls = () => page.evaluate(() => (window.__drawerCalls || []).splice(0));
      await page.click('.vs-btn[data-view="week"]');
      await page.click('#wvCells .mv-cell[data-k="2026-03-20"]');
      await page.check('#wvHideMain');
      await until(page, () => (window.__drawerCalls || []).length === 2, null, 'both commands');
      assert.deepEqual(await calls(), [['open_day_drawer', { date: '2026-03-20', pet: false }],
                                       ['set_main_hidden', { hidden: true }]]);
      assert.deepEqual(await boxes(), [true, true]);
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      assert.deepEqual(await boxes(), [false, false]);

      await page.evaluate(() => window.__WV_SYNC_HIDDEN__(1));
      assert.deepEqual(await boxes(), [true, true]);
      await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
      assert.deepEqual(await boxes(), [false, false]);

      await page.check('#wvHideMain');
      await until(page, () => (window.__drawerCalls || []).length === 2, null, 'opened again');
      await calls();
      await page.uncheck('#wvHideMain');
      await until(page, () => (window.__drawerCalls || []).length === 1, null, 'closed');
      assert.deepEqual(await calls(), [['close_day_drawer', undefined]]);
      assert.deepEqual(await boxes(), [false, false]);
      assert.deepEqual(await toastTexts(page), []);

      // A refusal of the second step resets both switches too.
      await page.evaluate(() => { window.__refuse = 'set_main_hidden'; });
      await page.click('.vs-btn[data-view="month"]');
      await page.click('#mvHideMain');
      await until(page, () => document.querySelector('#toasts .toast.err'), null, 'failure toast');
      assert.deepEqual((await calls()).map(([name]) => name), ['open_day_drawer', 'set_main_hidden']);
      assert.deepEqual(await boxes(), [false, false]);
      assert.deepEqual(await toastTexts(page), ['err 隐藏主窗口失败：主窗口不存在']);
    });
  });

  it('opens today without a selection, with the pet on by default', async () => {
    const DRAWER = runtimeWrapper(`(command, args, invoke) => {
      if (command !== 'open_day_drawer' && command !== 'set_main_hidden') return invoke(command, args);
      (window.__drawerCalls = window.__drawerCalls || []).push([command, args]);
      return Promise.resolve(null);
    }`);
    await withSession({ plans: [], initScripts: [DRAWER] }, async (session, page) => {
      await page.check('#mvHideMain');
      await until(page, () => (window.__drawerCalls || []).length === 2, null, 'both commands');
      assert.deepEqual(await page.evaluate(() => window.__drawerCalls[0]), ['open_day_drawer', { date: '2026-03-18', pet: true }]);
    });
  });

  it('is not offered where the bridge cannot open the drawer', async () => {
    const NO_DRAWER = `(() => {
      let held;
      Object.defineProperty(window, 'api', { configurable: true, get: () => held,
        set: (value) => { held = { ...value }; delete held.openDayDrawer; } });
    })();`;
    await withSession({ plans: [], initScripts: [NO_DRAWER] }, async (session, page) => {
      assert.equal(await page.locator('label.mv-hide-main:visible').count(), 0);
      assert.equal(await page.locator('label.mv-switch:visible').count(), 1);
    });
  });
});

describe('a month of 50 plans', { skip }, () => {
  it('shows every plan of the month on its day, data as text', async () => {
    const plans = inZone(SHANGHAI, () => monthPlans(NOW));
    await withSession({ plans, settings: { mvShowHistory: true } }, async (session, page) => {
      await page.keyboard.press('Escape');
      const grid = await cells(page);
      const inMonth = grid.filter((cell) => !cell.out);
      assert.equal(inMonth.length, 31);
      const shown = inMonth.reduce((sum, cell) => sum + cell.chips.length + Number(cell.more.slice(1) || 0), 0);
      assert.equal(shown, 50);
      assert.ok(inMonth.every((cell) => cell.chips.length > 0));
      assert.equal(await page.locator('#monthView img').count(), 0);
      assert.equal(await page.evaluate(() => window.__injected), undefined);
    });
  });
});
