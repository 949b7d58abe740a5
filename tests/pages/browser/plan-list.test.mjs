// The list view against the real back end, in Asia/Shanghai with the page clock pinned to a
// Wednesday morning: the period titles and empty boxes, today's overdue groups and their
// folds, every filter of the query bar with the keyword's wait, the sort table, and what a
// card shows.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { INJECTION_TITLE, plan } from '../fixtures/plans.mjs';
import { ShellSession, browserShellBuilt, launchChromium, until } from './harness.mjs';
import { NO_EDITOR_WINDOW, RECORD_TOASTS, cardIds, listOutline, openList } from './plans-kit.mjs';

const skip = !browserShellBuilt() && 'the browser shell is not built (set VASKEL_BUILD)';
const ZONE = 'Asia/Shanghai';
const HOUR = 3600000;
const DAY = 24 * HOUR;
// 2026-03-11 10:00 in Shanghai, a Wednesday.
const NOW = Date.UTC(2026, 2, 11, 2);
// A local time of the pinned day, `days` from it.
const at = (days, hour, minute = 0) => NOW + days * DAY + (hour - 10) * HOUR + minute * 60000;

const CHECKLIST = '- [ ] 订会议室\n- [x] 发通知\n- [ ] 准备材料\n- [ ] 打印\n- [ ] 签到表';

function seed() {
  const plans = [];
  // Twelve overdue: eight of the last seven days, four older.
  plans.push(plan({ id: 'od0', title: '今早逾期', remindAt: at(0, 8) }));
  for (const days of [1, 2, 3, 4, 5, 6, 7]) plans.push(plan({ id: `od${days}`, title: `逾期${days}`, remindAt: at(-days, 9) }));
  for (const days of [8, 9, 30, 400]) plans.push(plan({ id: `old${days}`, title: `更早${days}`, remindAt: at(-days, 9) }));
  plans.push(
    plan({ id: 't-ck', title: '周会准备', remindAt: at(0, 18), importance: 5, content: CHECKLIST, tags: ['会议'],
           remindOffsets: [86400000, 1800000], repeat: 'daily', repeatUntil: '2026-06-30', repeatCount: 5,
           repeatDone: 2, lastDoneAt: new Date(at(0, 8, 30)).toISOString(), completedAt: at(0, 8, 30), createdAt: at(-3, 9) }),
    plan({ id: 't-done', title: '已交周报', status: 'done', remindAt: at(0, 9), completedAt: at(0, 9, 5),
           createdAt: at(-1, 14), importance: 2 }),
    plan({ id: 't-none', title: '打电话', content: '打电话给客户', summary: '已约好周五', remindAt: '',
           createdAt: at(0, 8), importance: 4 }),
    plan({ id: 't-inject', title: INJECTION_TITLE, remindAt: at(0, 20), snoozed: 2, createdAt: at(-1, 9) }),
    plan({ id: 'y-done', title: '昨天做完', status: 'done', remindAt: at(-1, 15), completedAt: at(-1, 15) }),
    plan({ id: 'week-fri', title: '周五评审', remindAt: at(2, 9), tags: ['项目'], importance: 4, createdAt: at(-5, 9) }),
    plan({ id: 'month-20', title: '月中复盘', remindAt: at(9, 9), tags: ['项目'], importance: 4, createdAt: at(-4, 9) }),
    plan({ id: 'year-jun', title: '半年总结', remindAt: at(82, 9), tags: ['项目'], importance: 5, createdAt: at(-6, 9) }),
    plan({ id: 'next-year', title: '明年计划', remindAt: at(300, 9), createdAt: at(-2, 9) }),
    plan({ id: 'no-time', title: '随手记', remindAt: '', tags: ['项目'], importance: 2, createdAt: at(-400, 9) }),
  );
  return plans;
}

const TAGS = [{ name: '会议', color: '#5B7CFA' }, { name: '项目', color: '#EC4899' }];

let browser;
let session;
let page;

before(async () => {
  if (skip) return;
  browser = await launchChromium();
  session = await ShellSession.start(browser, {
    timezoneId: ZONE, clock: { time: NOW }, plans: seed(), settings: { tags: TAGS },
    initScripts: [NO_EDITOR_WINDOW, RECORD_TOASTS],
  });
  await session.context.clock.setFixedTime(NOW);
  page = await session.mainPage();
  await openList(page);
});
after(async () => {
  if (session) {
    assert.deepEqual(session.pageErrors, []);
    await session.stop();
  }
  await browser?.close();
});

const text = (id) => page.evaluate((elementId) => document.getElementById(elementId).textContent, id);
const emptyBox = () => page.evaluate(() => {
  const box = document.querySelector('#planList .list-empty');
  return box && [box.querySelector('.list-empty-title').textContent, box.querySelector('.list-empty-hint').textContent];
});

async function chooseCategory(category) {
  await page.evaluate((key) => [...document.querySelectorAll('#catNav .cat-card')]
    .find((card) => card.dataset.cat === key).click(), category);
}

async function query(controls) {
  for (const [id, value] of Object.entries(controls)) {
    await page.evaluate(([fieldId, v]) => { document.getElementById(fieldId).value = v; }, [id, value]);
  }
  await page.click('#btnQuery');
}

describe('the list view', { skip }, () => {
  it('titles each period and says why a list is empty', async () => {
    assert.equal(await text('catTitle'), '今日计划');
    await page.click('#hcPrev');
    assert.equal(await text('catTitle'), '昨日计划');
    // Only that day's plans: the overdue plans of other days stay in today's list.
    assert.deepEqual(await listOutline(page), ['od1', 'y-done']);
    await page.click('#hcNext');
    await page.click('#hcNext');
    assert.equal(await text('catTitle'), '明日计划');
    assert.deepEqual(await emptyBox(), ['暂无计划', '点击右上角「新建计划」开始管理你的工作计划']);
    const periods = [['week', '本周计划', ['y-done', 't-done', 't-ck', 't-inject', 'week-fri', 't-none']],
                     ['month', '本月计划', null], ['year', '年度计划', null], ['all', '全部计划', null]];
    for (const [key, title, ids] of periods) {
      await chooseCategory(key);
      assert.equal(await text('catTitle'), title);
      if (ids) assert.deepEqual((await cardIds(page)).filter((id) => !/^od|^old/.test(id)), ids);
    }
    assert.equal((await cardIds(page)).length, 22);
    await query({ fKeyword: '没有这个词' });
    assert.deepEqual(await emptyBox(), ['没有符合条件的计划', '试试调整查询条件或点击「重置」']);
    await page.click('#btnReset');
    assert.equal((await cardIds(page)).length, 22);
  });

  it("folds today's overdue plans and keeps the folds until a period is chosen", async () => {
    await page.click('#hcToday');
    const rest = ['# 今天 4 条', 't-done', 't-ck', 't-inject', 't-none'];
    const recent = ['od7', 'od6', 'od5', 'od4', 'od3', 'od2', 'od1', 'od0'];
    const older = ['old400', 'old30', 'old9', 'old8'];
    const folded = ['# 逾期未完成 12 条 点击展开', '~ 积压较多已折叠；展开后近 7 天与更早逾期分别成组。', ...rest];
    assert.deepEqual(await listOutline(page), folded);
    await page.click('#planList [data-fold="overdue"]');
    assert.deepEqual(await listOutline(page),
                     ['# 逾期未完成 12 条 收起', ...recent, '# 更早逾期 4 条 点击展开', ...rest]);
    await page.click('#planList [data-fold="old"]');
    const open = ['# 逾期未完成 12 条 收起', ...recent, '# 更早逾期 4 条 收起', ...older, ...rest];
    assert.deepEqual(await listOutline(page), open);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#planList [data-fold]')]
      .map((head) => head.getAttribute('aria-expanded'))), ['true', 'true']);

    // A reload after "data-changed" draws the list again with the same folds.
    await page.evaluate(() => { window.__redrawn = document.querySelector('#planList .plan-card'); });
    session.send({ op: 'emit', event: 'data-changed', payload: null });
    await until(page, () => document.querySelector('#planList .plan-card') !== window.__redrawn, null, 'reloaded');
    assert.deepEqual(await listOutline(page), open);

    // Yesterday and back keeps them; the today card folds them again.
    await page.click('#hcPrev');
    await page.click('#hcToday');
    assert.deepEqual(await listOutline(page), open);
    await page.click('#today-card');
    assert.deepEqual(await listOutline(page), folded);
    await page.click('#planList [data-fold="overdue"]');
    await chooseCategory('all');
    await page.click('#hcToday');
    assert.deepEqual(await listOutline(page), folded);
  });

  it('applies every control only through 查询, and 重置 clears them all with the tag filter', async () => {
    await chooseCategory('all');
    const all = (await cardIds(page)).length;
    await page.selectOption('#fStatus', 'done');
    assert.equal((await cardIds(page)).length, all, 'a control alone changes nothing');
    await page.click('#btnQuery');
    assert.deepEqual((await cardIds(page)).sort(), ['t-done', 'y-done']);
    await query({ fStatus: 'pending', fImportance: '4' });
    assert.deepEqual(await cardIds(page), ['week-fri', 'month-20', 't-none']);
    await query({ fStatus: '', fImportance: '' });

    // The day bounds through the picker: from the 11th to the 13th, whole local days.
    await page.click('#fFrom');
    await page.click('.tarn-picker .tarn-pk-grid [data-day="11"]');
    await page.click('#fTo');
    await page.click('.tarn-picker .tarn-pk-grid [data-day="13"]');
    assert.deepEqual([await page.inputValue('#fFrom'), await page.inputValue('#fTo')], ['2026-03-11', '2026-03-13']);
    await page.click('#btnQuery');
    assert.deepEqual(await cardIds(page), ['od0', 't-done', 't-ck', 't-inject', 'week-fri']);
    await query({ fTo: '' });
    assert.deepEqual(await cardIds(page), ['od0', 't-done', 't-ck', 't-inject', 'week-fri', 'month-20', 'year-jun', 'next-year']);

    // The tag filter of the sidebar narrows together with the query bar.
    await page.evaluate(() => [...document.querySelectorAll('#tagNav .tag-chip')].find((chip) => chip.dataset.tag === '项目').click());
    assert.deepEqual(await cardIds(page), ['week-fri', 'month-20', 'year-jun']);
    await page.click('#btnReset');
    assert.deepEqual(await page.evaluate(() => ['fStatus', 'fImportance', 'fFrom', 'fTo', 'fSort', 'fKeyword']
      .map((id) => document.getElementById(id).value)), ['', '', '', '', 'time-asc', '']);
    assert.equal((await cardIds(page)).length, all);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#tagNav .tag-chip.active').length), 0);
  });

  it('orders by each row of the sort table', async () => {
    await chooseCategory('all');
    await page.evaluate(() => [...document.querySelectorAll('#tagNav .tag-chip')].find((chip) => chip.dataset.tag === '项目').click());
    const rows = [
      ['time-asc', ['week-fri', 'month-20', 'year-jun', 'no-time']],
      ['time-desc', ['no-time', 'year-jun', 'month-20', 'week-fri']],
      ['imp-desc', ['year-jun', 'week-fri', 'month-20', 'no-time']],
      ['created-desc', ['month-20', 'week-fri', 'year-jun', 'no-time']],
    ];
    for (const [sort, ids] of rows) {
      await query({ fSort: sort });
      assert.deepEqual(await cardIds(page), ids, sort);
    }
    await page.click('#btnReset');
  });

  it('filters as the keyword is typed, 180 ms after the last key, and at once on Enter', async () => {
    await chooseCategory('all');
    const clock = session.context.clock;
    await clock.pauseAt(NOW + 1000);
    try {
      const count = () => page.evaluate(() => document.querySelectorAll('#planList .plan-card').length);
      const all = await count();
      await page.focus('#fKeyword');
      await page.keyboard.type('周');
      await clock.runFor(170);
      assert.equal(await count(), all, 'still waiting');
      await page.keyboard.type('会');
      await clock.runFor(170);
      assert.equal(await count(), all, 'each key restarts the wait');
      await clock.runFor(10);
      await until(page, () => document.querySelectorAll('#planList .plan-card').length === 1, null, 'filtered');
      assert.deepEqual(await cardIds(page), ['t-ck']);

      // Enter runs the query with the other controls too, without the wait.
      await page.fill('#fKeyword', '');
      await clock.runFor(180);
      await page.selectOption('#fStatus', 'done');
      await page.keyboard.type('报');
      await page.keyboard.press('Enter');
      assert.deepEqual(await cardIds(page), ['t-done']);
      // A match in the content counts as well as one in the title.
      await query({ fStatus: '', fKeyword: ' 客户 ' });
      assert.deepEqual(await cardIds(page), ['t-none']);
    } finally {
      await clock.resume();
      await clock.setFixedTime(NOW);
    }
    await page.click('#btnReset');
  });

  it('draws each card with its marks, content, times, tags and actions', async () => {
    await chooseCategory('all');
    const card = (id) => page.evaluate((planId) => {
      const node = [...document.querySelectorAll('#planList .plan-card')].find((each) => each.dataset.id === planId);
      const squash = (element) => (element ? element.textContent.replace(/\s+/g, ' ').trim() : null);
      return {
        classes: node.className,
        imp: node.style.getPropertyValue('--imp').trim(),
        title: [node.querySelector('.pc-title').textContent, node.querySelector('.pc-title').title],
        marks: [...node.querySelectorAll('.pc-head > span:not(.pc-title)')].map((mark) =>
          (mark.title ? `${squash(mark)} [${mark.title}]` : squash(mark))),
        lines: [...node.querySelectorAll('.pc-line')].map((line) => `${line.textContent} [${line.title}]`),
        items: [...node.querySelectorAll('.ck-item')].map((item) => `${item.querySelector('.ck-box').classList.contains('on') ? 'x' : ' '} ${item.textContent.replace('✓', '')}${item.classList.contains('ck-extra') ? ' (folded)' : ''}`),
        more: squash(node.querySelector('.ck-more')),
        meta: [...node.querySelector('.pc-meta').children].map((part) => part.textContent.trim()).join(' '),
        when: node.querySelector('.pc-when').title,
        actions: [...node.querySelectorAll('.pc-actions button')].map((button) =>
          `${button.dataset.act} ${squash(button)}${button.title ? ` [${button.title}]` : ''}`),
      };
    }, id);

    assert.deepEqual(await card('t-ck'), {
      classes: 'plan-card has-ck',
      imp: 'var(--urgent)',
      title: ['周会准备', '周会准备'],
      marks: ['紧急', '清单 1/5 [内容勾选清单 1/5]', '每天 · 至 06-30 · 最多 5 次（已 2）', '今日完成 ✓',
              '提前 30 分钟 等 2 档 [提前提醒：30 分钟、1 天]'],
      lines: [],
      items: ['  订会议室', 'x 发通知', '  准备材料', '  打印 (folded)', '  签到表 (folded)'],
      more: '+2 项',
      meta: '今天 18:00 · 创建于 2026-03-08 09:00 会议 · 最近完成于 2026-03-11 08:30',
      when: '2026-03-11 18:00',
      actions: ['complete ✓ 完成 [标记完成]', 'snooze 稍后 [稍后提醒]', 'reopen 重开 [撤销今日完成（30 分钟后再提醒一次）]',
                'edit 编辑', 'delete 删除'],
    });
    assert.deepEqual(await card('t-done'), {
      classes: 'plan-card done', imp: 'var(--normal)', title: ['已交周报', '已交周报'],
      marks: ['一般', '✓ 完成'], lines: [], items: [], more: null,
      meta: '今天 09:00 · 创建于 2026-03-10 14:00 · 完成于 2026-03-11 09:05',
      when: '2026-03-11 09:00',
      actions: ['reopen 重启 [重新开始（30 分钟后再提醒一次）]', 'edit 编辑', 'delete 删除'],
    });
    const none = await card('t-none');
    assert.deepEqual([none.lines, none.meta, none.when],
                     [['内容：打电话给客户 [打电话给客户]', '小结：已约好周五 [已约好周五]'], '未设置提醒 · 创建于 2026-03-11 08:00', '']);
    const late = await card('od2');
    assert.deepEqual([late.classes, late.marks], ['plan-card overdue', ['中等', '逾期 2 天']]);
    assert.deepEqual((await card('od0')).marks, ['中等', '已逾期']);
    assert.deepEqual((await card('od1')).marks, ['中等', '昨天到期']);
    const injected = await card('t-inject');
    assert.deepEqual([injected.title[0], injected.marks], [INJECTION_TITLE, ['中等', '稍后×2']]);
    assert.equal(await page.evaluate(() => document.querySelectorAll('#planList img').length + (window.__injected ? 1 : 0)), 0);

    // The fold is style alone: its label shows the rest and goes.
    const shown = () => page.evaluate(() => {
      const node = [...document.querySelectorAll('#planList .plan-card')].find((each) => each.dataset.id === 't-ck');
      return [[...node.querySelectorAll('.ck-item')].filter((item) => item.offsetParent !== null).length,
              node.querySelector('.ck-more').offsetParent !== null];
    });
    assert.deepEqual(await shown(), [3, true]);
    await page.evaluate(() => [...document.querySelectorAll('#planList .plan-card')]
      .find((each) => each.dataset.id === 't-ck').querySelector('.ck-more').click());
    assert.deepEqual(await shown(), [5, false]);
  });
});
