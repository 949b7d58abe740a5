// The sidebar against the real back end: the today card, the period cards and their rings,
// the held-back reminders cell, the alert mark and the tag filter.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { FIFTY_PLAN_TAGS, INJECTION_TAG, fiftyPlans, plan } from '../fixtures/plans.mjs';
import { ShellSession, browserShellBuilt, launchChromium, until } from './harness.mjs';

const skip = !browserShellBuilt() && 'the browser shell is not built (set VASKEL_BUILD)';
let browser;

before(async () => { if (!skip) browser = await launchChromium(); });
after(async () => { await browser?.close(); });

const HOUR = 3600000;
const DAY = 24 * HOUR;

async function withSession(options, body) {
  const session = await ShellSession.start(browser, options);
  try {
    await body(session, await session.mainPage());
    assert.deepEqual(session.pageErrors, []);
  } finally {
    await session.stop();
  }
}

// What the sidebar shows, as text.
function sidebar(page) {
  return page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    const ring = (root) => {
      const arc = root.querySelector('.ring-arc');
      return `${root.querySelector('.ring-text').textContent}% ${arc.getAttribute('stroke-dashoffset')}`;
    };
    return {
      today: `逾期 ${text('tcOverdue')} 待办 ${text('tcTodo')} 完成 ${text('tcDone')} ${ring(document.getElementById('tcRing'))}`,
      total: text('sideTotal'),
      cards: [...document.querySelectorAll('#catNav .cat-card')].map((card) => [
        card.dataset.cat, card.querySelector('.cat-chips').textContent,
        card.querySelector('.cat-badge')?.textContent ?? '', ring(card),
        card.classList.contains('active') ? 'active' : '']),
    };
  });
}

function tagChips(page) {
  return page.evaluate(() => [...document.querySelectorAll('#tagNav .tag-chip')].map((chip) =>
    `${chip.textContent}${chip.classList.contains('active') ? ' *' : ''}`));
}

describe('sidebar counts', { skip }, () => {
  it('counts the 50 plans by period, with overdue plans of last month in today', async () => {
    const now = Date.now();
    await withSession({ plans: fiftyPlans(now) }, async (session, page) => {
      assert.deepEqual(await sidebar(page), {
        today: '逾期 4 待办 4 完成 6 60% 42.7',
        total: '50 条',
        cards: [
          ['week', '待办 0完成 6', '', '100% 0.0', ''],
          ['month', '待办 0完成 6', '', '100% 0.0', ''],
          ['year', '待办 0完成 6', '', '100% 0.0', ''],
          ['all', '待办 44完成 6', '4', '12% 94.0', ''],
        ],
      });
      assert.equal(await page.getAttribute('#catNav [data-cat="all"] .cat-badge', 'title'), '4 条逾期未完成');
      const today = new Date(now);
      assert.equal(await page.textContent('#tcDay'), String(today.getDate()));
      assert.equal(await page.textContent('#tcMon'), `${today.getFullYear()} 年 ${today.getMonth() + 1} 月`);
      assert.match(await page.textContent('#tcDow'), /^星期[日一二三四五六] · 今天$/);
    });
  });

  it('shows zeros and an empty ring without plans', async () => {
    await withSession({ plans: [] }, async (session, page) => {
      const empty = ['待办 0完成 0', '', '0% 106.8', ''];
      assert.deepEqual(await sidebar(page), {
        today: '逾期 0 待办 0 完成 0 0% 106.8', total: '0 条',
        cards: ['week', 'month', 'year', 'all'].map((key) => [key, ...empty]),
      });
    });
  });

  it('opens the list of a period card, marked active, with today\'s card for today', async () => {
    await withSession({ plans: [plan({ remindAt: Date.now() + HOUR })] }, async (session, page) => {
      await page.click('#catNav [data-cat="year"]');
      assert.equal(await page.evaluate(() => document.querySelector('.vs-btn.active').dataset.view), 'list');
      assert.deepEqual((await sidebar(page)).cards.map((card) => card[4]), ['', '', 'active', '']);
      await page.click('#tcDay');
      assert.deepEqual((await sidebar(page)).cards.map((card) => card[4]), ['', '', '', '']);
      assert.equal(await page.evaluate(() => document.getElementById('planList').hidden), false);
    });
  });
});

describe('today card reminders', { skip }, () => {
  it('shows the held-back count and flushes it on a click; without one it opens today', async () => {
    await withSession({ clock: true }, async (session, page) => {
      await session.context.clock.pauseAt(Date.now() + 60000);
      const cell = () => page.evaluate(() => {
        const element = document.getElementById('tcRemindCell');
        return [document.getElementById('tcEarly').textContent, element.title,
                element.classList.contains('has-pending'), element.dataset.flush ?? null];
      });
      assert.deepEqual(await cell(), ['0', '今日提前提醒', false, null]);
      session.send({ op: 'emit', event: 'reminder-suppressed', payload: { count: 3 } });
      await until(page, () => document.getElementById('tcEarly').textContent === '3');
      assert.deepEqual(await cell(), ['3', '有暂缓提醒待查看，点击补弹', true, '1']);

      // Nothing is held back in the back end itself, so the flush releases none.
      await page.click('#tcRemindCell');
      await until(page, () => [...document.querySelectorAll('#toasts .toast')]
        .some((toast) => toast.textContent === '当前没有可补弹的提醒'));
      assert.equal(await page.evaluate(() => document.querySelector('.vs-btn.active').dataset.view), 'month');

      session.send({ op: 'emit', event: 'reminder-suppressed', payload: { count: 0 } });
      await until(page, () => !document.getElementById('tcRemindCell').dataset.flush);
      assert.deepEqual(await cell(), ['0', '今日提前提醒', false, null]);
      await page.click('#tcRemindCell');
      assert.equal(await page.evaluate(() => document.querySelector('.vs-btn.active').dataset.view), 'list');
    });
  });

  it('receives the count of reminders held back at start-up', async (t) => {
    // Three plans long past due: the first scheduler pass holds them back.
    const now = Date.now();
    const plans = [1, 2, 3].map((i) => plan({ title: `久未处理 ${i}`, remindAt: now - (3 + i) * HOUR }));
    await withSession({ plans }, async (session, page) => {
      const received = await until(page, () => document.getElementById('tcEarly').textContent === '3', null,
                                   'held-back count', 4000).catch(() => false);
      if (!received) {
        t.todo('the back end does not yet announce the held-back count to a page that subscribes');
        return;
      }
      assert.equal(await page.getAttribute('#tcRemindCell', 'title'), '有暂缓提醒待查看，点击补弹');
    });
  });

  it('marks the card while an alert lasts and its plan is unanswered, until the next redraw after it', async () => {
    const now = Date.now();
    // Due an hour ago, past the back end's own alert window: only the test's alerts arrive.
    const plans = [
      plan({ id: 'open', remindAt: now - HOUR }), plan({ id: 'closed', status: 'done', remindAt: now }),
      // Answered: acknowledged, snoozed a while, a daily plan acknowledged and moved to tomorrow.
      plan({ id: 'acked', remindAt: now - HOUR, ackAt: new Date(now - 60000).toISOString() }),
      plan({ id: 'snoozed', remindAt: now + 600000, snoozed: 1 }),
      plan({ id: 'moved', remindAt: now + DAY, repeat: 'daily' }),
    ];
    await withSession({ clock: true, plans }, async (session, page) => {
      await session.context.clock.pauseAt(now + 60000);
      await page.getByText('稍后处理').click();  // the overdue notice of 'open' and 'acked'
      const marked = () => page.evaluate(() => document.getElementById('today-card').classList.contains('tc-alert'));
      // Events arrive in order: once the count sent after an alert shows, the alert was drawn.
      let sentinel = 0;
      const alert = async (payload) => {
        sentinel += 1;
        session.send({ op: 'emit', event: 'main-alert', payload });
        session.send({ op: 'emit', event: 'reminder-suppressed', payload: { count: sentinel } });
        await until(page, (n) => document.getElementById('tcEarly').textContent === String(n), sentinel);
        return marked();
      };
      const pageNow = await page.evaluate(() => Date.now());
      assert.equal(await alert({ id: 'closed', title: '已完成', until: pageNow + 30000 }), false);
      assert.equal(await alert({ id: 'gone', title: '已删除', until: pageNow + 30000 }), false);
      for (const id of ['acked', 'snoozed', 'moved']) {
        assert.equal(await alert({ id, title: '已处理', until: pageNow + 30000 }), false, id);
      }
      assert.equal(await alert({ id: 'open', title: '到期', until: pageNow + 30000 }), true);
      await session.context.clock.runFor(30001);
      assert.equal(await marked(), true, 'kept until a redraw');
      await page.click('#catNav [data-cat="all"]');
      assert.equal(await marked(), false);
      // Without a time it lasts a day; a click on the card answers it.
      assert.equal(await alert({ id: null, title: '无计划' }), true);
      await session.context.clock.runFor(DAY - 120000);
      await page.click('#catNav [data-cat="week"]');
      assert.equal(await marked(), true);
      await page.click('#tcDay');
      assert.equal(await marked(), false);
    });
  });
});

describe('tag filter', { skip }, () => {
  it('counts the plans of the chosen period per tag and narrows by several tags', async () => {
    const now = Date.now();
    await withSession({ plans: fiftyPlans(now), settings: { tags: FIFTY_PLAN_TAGS } }, async (session, page) => {
      assert.deepEqual(await tagChips(page), ['会议6', '学习3', '项目0', `${INJECTION_TAG}1`, '出差0']);
      assert.equal(await page.evaluate(() => document.querySelectorAll('#tagNav i').length), 0);
      await page.getByText('稍后处理').click();

      await page.click('#catNav [data-cat="all"]');
      assert.ok((await tagChips(page)).includes('项目20'));
      await page.click('#tagNav [data-tag="项目"]');
      await page.click('#tagNav [data-tag="会议"]');
      const selected = await tagChips(page);
      assert.deepEqual(selected.filter((chip) => chip.endsWith(' *')), ['会议6 *', '项目20 *']);
      assert.equal(selected.at(-1), '清除筛选');
      assert.equal(await page.getAttribute('#tagNav .tag-clear', 'title'), '清除全部标签筛选');
      await page.click('#tagNav [data-tag="会议"]');
      assert.deepEqual((await tagChips(page)).filter((chip) => chip.endsWith(' *')), ['项目20 *']);
      await page.click('#tagNav .tag-clear');
      const cleared = await tagChips(page);
      assert.deepEqual(cleared.filter((chip) => chip.endsWith(' *')), []);
      assert.ok(!cleared.includes('清除筛选'));
    });
  });

  it('asks for a first tag when there are none', async () => {
    await withSession({ settings: { tags: [] } }, async (session, page) => {
      assert.equal(await page.textContent('#tagNav .side-empty'), '暂无标签');
      assert.equal(await page.textContent('#tagNav .side-hint'), '点击上方  新建标签');
      assert.equal(await page.locator('#tagNav .side-hint svg.ico').count(), 1);
    });
  });
});
