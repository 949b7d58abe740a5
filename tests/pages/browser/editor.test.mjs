// The plan editor window against the real back end: the main page asks for it, the back end
// makes it once and hands later payloads to the loaded page (no reload), the page fits its
// card and shows itself (1,500 ms at the latest), hides 620 ms after a save unless a new
// payload came meanwhile, asks before throwing away typed changes, and the main page falls
// back to its own dialogs when the window cannot be asked for.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { plan } from '../fixtures/plans.mjs';
import { RECORD_COMMANDS, NO_EDITOR_WINDOW, RECORD_TOASTS, openList } from './plans-kit.mjs';
import { ShellSession, browserShellBuilt, launchChromium, runtimeWrapper, until } from './harness.mjs';

const skip = browserShellBuilt() ? false : 'the browser shell is not built';
const NOW = Date.UTC(2026, 2, 12, 2, 0);  // Thursday 2026-03-12 10:00 in Shanghai
const EDITOR = 'planEditor';

let browser;
before(async () => { if (!skip) browser = await launchChromium(); });
after(async () => { await browser?.close(); });

const seeded = [
  plan({ id: 'a', title: '周会纪要', content: '- [ ] 订会议室\n- [ ] 发通知', remindAt: NOW + 3600000 }),
  plan({ id: 'b', title: '季度复盘', remindAt: NOW + 7200000 }),
];

async function start(extra = {}) {
  const session = await ShellSession.start(browser, {
    timezoneId: 'Asia/Shanghai', clock: { time: NOW }, plans: seeded,
    initScripts: [RECORD_COMMANDS, RECORD_TOASTS], ...extra,
  });
  const main = await session.mainPage();
  await openList(main);
  return { session, main };
}

// The commands a page sent since the last take, by name only.
function sentNames(page) {
  return page.evaluate(() => (window.__commands || []).splice(0).map((entry) => entry.command));
}

// The window operations the back end announced for the editor so far.
function editorOps(session) {
  return session.lines.filter((line) => line.type === 'op' && line.label === EDITOR).map((line) => line.op);
}

function cardShown(page, id) {
  return until(page, (mask) => {
    const element = document.getElementById(mask);
    return element && !element.hidden && element.classList.contains('show') &&
      !document.body.classList.contains('editor-pre');
  }, id, `${id} shown`);
}

// The read-only view of a stored plan, as the calendar views ask for it. Not awaited in the
// page: under a paused clock the test moves time itself.
function openView(main, id) {
  return main.evaluate((planId) => {
    window.api.listPlans().then((plans) => window.api.openPlanEditor({ plan: plans.find((each) => each.id === planId) }));
  }, id);
}

describe('the plan editor window', { skip, timeout: 180000 }, () => {
  it('opens a new plan, fits and shows itself, and takes the next payload without a reload', async () => {
    const { session, main } = await start();
    try {
      await main.click('#hcAdd');
      const editor = await session.page(EDITOR);
      await cardShown(editor, 'planModal');
      assert.deepEqual(await editor.evaluate(() => [document.body.classList.contains('editor-float'),
        document.getElementById('planModalTitle').textContent, window.__EDITOR_PAYLOAD__]),
      [true, '新建计划', { plan: null, remindAt: '' }]);
      // The main page opened nothing of its own.
      assert.equal(await main.evaluate(() => document.getElementById('planModal').hidden), true);
      const fits = await editor.evaluate(() => window.__commands.filter((entry) => entry.command === 'win_fit_editor'));
      assert.ok(fits.length >= 1);
      assert.ok(fits[0].args.width >= 360 && fits[0].args.height >= 240, JSON.stringify(fits[0]));
      const cardHeight = await editor.evaluate(() => document.querySelector('#planModal .modal').style.height);
      assert.equal(cardHeight, `${fits.at(-1).args.height}px`);
      const ops = editorOps(session);
      assert.ok(ops.includes('show'));
      assert.ok(ops.some((op) => op.startsWith('set_size ')), ops.join());

      await editor.evaluate(() => { window.__sameDocument = true; });
      await openView(main, 'a');
      await cardShown(editor, 'planViewModal');
      assert.deepEqual(await editor.evaluate(() => [window.__sameDocument, document.getElementById('pvTitle').textContent,
        document.getElementById('planModal').hidden]), [true, '周会纪要', true]);
      assert.equal(session.lines.filter((line) => line.type === 'window' && line.label === EDITOR).length, 1);

      // 编辑计划 turns the view into the form on the same plan and fits again.
      await sentNames(editor);
      await editor.click('#pvEdit');
      await cardShown(editor, 'planModal');
      assert.equal(await editor.inputValue('#pTitle'), '周会纪要');
      await until(editor, () => (window.__commands || []).filter((entry) => entry.command === 'win_fit_editor').length >= 2,
        null, 'two fits after 编辑计划');
      assert.deepEqual(session.pageErrors, []);
    } finally {
      await session.stop();
    }
  });

  it('ticks an item in the view, stores it and fits again', async () => {
    const { session, main } = await start();
    try {
      await openView(main, 'a');
      const editor = await session.page(EDITOR);
      await cardShown(editor, 'planViewModal');
      await sentNames(editor);
      await editor.click('#pvContent .ck-box[data-idx="0"]');
      await session.waitForJson('plans.json', (file) => file.plans.find((each) => each.id === 'a').content.startsWith('- [x]'));
      await until(editor, () => (window.__commands || []).some((entry) => entry.command === 'win_fit_editor'), null, 'fit');
      const names = await sentNames(editor);
      assert.equal(names[0], 'update_plan');
    } finally {
      await session.stop();
    }
  });

  it('asks before closing a form with typed changes; the view and an untouched form never ask', async () => {
    const { session, main } = await start();
    try {
      await openView(main, 'b');
      const editor = await session.page(EDITOR);
      await cardShown(editor, 'planViewModal');
      await editor.click('#pvClose');
      await session.waitFor((line) => line.type === 'op' && line.label === EDITOR && line.op === 'hide', 'hidden');
      assert.equal(await editor.evaluate(() => document.querySelector('.confirm-text')), null);

      await main.click('#hcAdd');
      await cardShown(editor, 'planModal');
      await editor.fill('#pTitle', '写周报');
      const hides = () => editorOps(session).filter((op) => op === 'hide').length;
      await editor.click('#planCancel');
      await until(editor, () => document.querySelector('.confirm-text'), null, 'question');
      assert.deepEqual(await editor.evaluate(() => [...document.querySelectorAll('.confirm-dialog .modal-title, .confirm-text, .confirm-dialog [data-answer="yes"]')]
        .map((node) => node.textContent)),
      ['放弃未保存的内容？', '这张计划卡片有还没保存的修改，现在关闭会全部丢失。', '放弃并关闭']);
      const before = hides();
      await editor.click('.confirm-dialog [data-answer="no"]');
      await until(editor, () => !document.querySelector('.confirm-text'), null, 'question gone');
      assert.equal(hides(), before);
      assert.equal(await editor.inputValue('#pTitle'), '写周报');

      await editor.click('#planModalClose');
      await until(editor, () => document.querySelector('.confirm-text'), null, 'question again');
      await editor.click('.confirm-dialog [data-answer="yes"]');
      await session.waitFor(() => hides() > before, 'hidden after 放弃并关闭');
      assert.equal(session.storedPlans().length, 2);
    } finally {
      await session.stop();
    }
  });

  it('falls back to the main page\'s own dialog when the window cannot be asked for', async () => {
    const { session, main } = await start({ initScripts: [RECORD_COMMANDS, NO_EDITOR_WINDOW, RECORD_TOASTS] });
    try {
      await main.click('#planList .plan-card[data-id="a"] .pc-actions [data-act="edit"]');
      await until(main, () => document.getElementById('planModal').classList.contains('show'), null, 'in-page form');
      assert.equal(await main.inputValue('#pTitle'), '周会纪要');
      assert.ok(session.consoleLines.some((line) => line.label === 'main' &&
        line.text.startsWith('[openPlanCard] 打开独立编辑窗失败，回退内嵌卡片')));
      assert.equal(session.windowLabels().includes(EDITOR), false);
    } finally {
      await session.stop();
    }
  });
});

describe('the plan editor window\'s timers', { skip, timeout: 180000 }, () => {
  it('shows a page whose start-up hangs after 1,500 ms', async () => {
    const HANGING = runtimeWrapper(`(command, args, invoke) =>
      document.body && document.body.classList.contains('editor-float') && command === 'get_settings'
        ? new Promise(() => {}) : invoke(command, args)`);
    const { session, main } = await start({
      clock: { time: NOW, pauseAt: NOW }, initScripts: [RECORD_COMMANDS, RECORD_TOASTS, HANGING],
    });
    try {
      await main.click('#hcAdd');
      const editor = await session.page(EDITOR);
      await until(editor, () => document.body.classList.contains('editor-pre'), null, 'measuring');
      await session.context.clock.runFor(1400);
      assert.equal(await editor.evaluate(() => document.body.classList.contains('editor-pre')), true);
      assert.deepEqual((await sentNames(editor)).filter((name) => name === 'win_show_self'), []);
      await session.context.clock.runFor(100);
      await until(editor, () => !document.body.classList.contains('editor-pre'), null, 'shown at 1,500 ms');
      assert.deepEqual((await sentNames(editor)).filter((name) => name === 'win_show_self'), ['win_show_self']);
    } finally {
      await session.stop();
    }
  });

  it('hides 620 ms after a save, unless a new request came in between', async () => {
    const { session, main } = await start({ clock: { time: NOW, pauseAt: NOW } });
    try {
      await main.click('#hcAdd');
      const editor = await session.page(EDITOR);
      await session.context.clock.runFor(2000);
      await cardShown(editor, 'planModal');
      await editor.fill('#pTitle', '交周报');
      await sentNames(editor);
      await editor.click('#planSave');
      await session.waitForJson('plans.json', (file) => file.plans.some((each) => each.title === '交周报'));
      await until(editor, () => (window.__commands || []).some((entry) => entry.command === 'add_plan'), null, 'saved');
      assert.equal(await editor.evaluate(() => document.getElementById('planSave').disabled), true);
      await session.context.clock.runFor(600);
      assert.equal((await sentNames(editor)).includes('win_close_self'), false);
      await session.context.clock.runFor(20);
      await until(editor, () => (window.__commands || []).some((entry) => entry.command === 'win_close_self'), null, 'hidden');

      // Saved again, and the main page asks for another plan 300 ms later: the window stays.
      await main.click('#hcAdd');
      await session.context.clock.runFor(1000);
      await cardShown(editor, 'planModal');
      await editor.fill('#pTitle', '订机票');
      await editor.click('#planSave');
      await session.waitForJson('plans.json', (file) => file.plans.some((each) => each.title === '订机票'));
      await session.context.clock.runFor(300);
      await sentNames(editor);
      // The request reaches the editor through the back end in real time while the page's
      // clock stands still: wait for it before the clock passes the 620 ms.
      await editor.evaluate(() => {
        const reopen = window.__EDITOR_REOPEN__;
        window.__reopened = 0;
        window.__EDITOR_REOPEN__ = (payload) => { window.__reopened += 1; return reopen(payload); };
      });
      await openView(main, 'b');
      await until(editor, () => window.__reopened > 0, null, 'the request for plan b');
      await session.context.clock.runFor(1000);
      await cardShown(editor, 'planViewModal');
      assert.equal((await sentNames(editor)).includes('win_close_self'), false);
      assert.equal(await editor.textContent('#pvTitle'), '季度复盘');
      assert.equal(await editor.evaluate(() => document.getElementById('planSave').disabled), false);
    } finally {
      await session.stop();
    }
  });
});
