// The cards' actions against the real back end, each checked in the stored files: complete
// (a plain and a repeating plan), reopen, the snooze dialog with its choices and custom
// minutes, delete with its question, edit, a failing command, and ticking items of a tick
// list with LF and CRLF endings and after a fenced block, without and with automatic
// completion. The back end's clock is the real one, so the plans are laid around now.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { plan } from '../fixtures/plans.mjs';
import { ShellSession, browserShellBuilt, launchChromium, runtimeWrapper, until } from './harness.mjs';
import {
  NO_EDITOR_WINDOW, RECORD_COMMANDS, RECORD_TOASTS, cardAction, ms, nextToasts, openList, storedPlan,
  takeCommands, takeToasts, tickBox, waitForStored,
} from './plans-kit.mjs';

const skip = !browserShellBuilt() && 'the browser shell is not built (set VASKEL_BUILD)';
const ZONE = 'Asia/Shanghai';
const MINUTE = 60000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

const FAILING = runtimeWrapper(`(command, args, invoke) => {
  if (command === 'complete_plan' && args.id === 'fail') return Promise.reject('磁盘已满');
  if (command === 'snooze_plan' && args.minutes === 7) return Promise.reject('稍后失败');
  return invoke(command, args);
}`);

const localTime = (text) => new Intl.DateTimeFormat('en-GB', { timeZone: ZONE, hour: '2-digit', minute: '2-digit' })
  .format(new Date(text));

function seed(now) {
  const anchor = Math.floor((now - HOUR) / MINUTE) * MINUTE;
  return [
    plan({ id: 'plain', title: '普通', remindAt: now + 2 * HOUR }),
    // Acknowledged, so that no reminder window comes up (and puts the main page in the background).
    plan({ id: 'daily', title: '日报', remindAt: anchor, repeat: 'daily', repeatAnchor: new Date(anchor).toISOString(),
           ackAt: new Date(anchor).toISOString() }),
    plan({ id: 'snz', title: '稍后测', remindAt: now + 3 * HOUR, snoozed: 3 }),
    plan({ id: 'del', title: '删除我', remindAt: now + 4 * HOUR }),
    plan({ id: 'fail', title: '失败的', remindAt: now + 5 * HOUR }),
    plan({ id: 'ck-lf', title: '换行', remindAt: now + 6 * HOUR, content: '- [ ] 甲\n- [ ] 乙' }),
    plan({ id: 'ck-crlf', title: '回车换行', remindAt: now + 7 * HOUR, content: '说明\r\n- [ ] 甲\r\n- [x] 乙' }),
    plan({ id: 'ck-fence', title: '围栏', remindAt: now + 8 * HOUR, content: '```\n- [ ] 代码里\n```\n- [ ] 之后\n- [ ] 再之后' }),
    plan({ id: 'ck-auto', title: '自动', remindAt: now + 9 * HOUR, content: '- [x] 一\n- [ ] 二' }),
  ];
}

const ARCHIVE = (now) => [plan({ id: 'done', title: '已完成的', status: 'done', remindAt: now - 2 * HOUR, completedAt: now - HOUR })];

let browser;
let session;
let page;

async function showAll() {
  await openList(page);
  await page.evaluate(() => [...document.querySelectorAll('#catNav .cat-card')].find((card) => card.dataset.cat === 'all').click());
}

before(async () => {
  if (skip) return;
  browser = await launchChromium();
  const now = Date.now();
  session = await ShellSession.start(browser, {
    timezoneId: ZONE, plans: seed(now), archive: ARCHIVE(now), settings: { snoozeMinutes: 60 },
    initScripts: [NO_EDITOR_WINDOW, RECORD_TOASTS, RECORD_COMMANDS, FAILING],
  });
  page = await session.mainPage();
  await showAll();
  await takeToasts(page);
  await takeCommands(page);
});
after(async () => {
  if (session) {
    assert.deepEqual(session.windowLabels(), ['main']);
    assert.deepEqual(session.pageErrors, []);
    await session.stop();
  }
  await browser?.close();
});

// Waits for the card of `id` to hold an element matching `selector` (":scope.done" for the
// card itself), as the reload after "data-changed" draws it.
function cardTurns(id, selector, what) {
  return until(page, ([planId, wanted]) => {
    const card = [...document.querySelectorAll('#planList .plan-card')].find((each) => each.dataset.id === planId);
    return card && (card.matches(wanted) || card.querySelector(wanted) !== null);
  }, [id, selector], what);
}

describe('card actions', { skip }, () => {
  it('completes a plain plan into the archive and a repeating one to its next time', async () => {
    await (cardAction(page, 'plain', 'complete')).click();
    assert.deepEqual(await nextToasts(page), ['ok 已完成「普通」']);
    const plain = await waitForStored(session, 'plain', (record) => record?.status === 'done');
    assert.equal(plain.file, 'plans-archive.json');
    assert.ok(Math.abs(ms(plain.completedAt) - Date.now()) < 10000);
    await cardTurns('plain', '.done', 'plain drawn as done');

    const before = storedPlan(session, 'daily');
    await (cardAction(page, 'daily', 'complete')).click();
    const [toast] = await nextToasts(page);
    const daily = await waitForStored(session, 'daily', (record) => record?.repeatDone === 1);
    assert.equal(daily.remindAt, new Date(ms(before.remindAt) + DAY).toISOString());
    assert.deepEqual([daily.status, daily.file, typeof daily.lastDoneAt], ['pending', 'plans.json', 'string']);
    const match = /^ok 已完成本次「日报」，下次提醒：(今天|明天) (\d\d:\d\d)$/.exec(toast);
    assert.ok(match, toast);
    assert.equal(match[2], localTime(daily.remindAt));

    // Done today: the card says so and offers to take it back.
    await cardTurns('daily', '.pc-today', 'daily drawn as done today');
    const undo = cardAction(page, 'daily', 'reopen');
    assert.equal(await undo.getAttribute('title'), '撤销今日完成（60 分钟后再提醒一次）');
    const clicked = Date.now();
    await undo.click();
    assert.deepEqual(await nextToasts(page), ['ok 「日报」已重新开始']);
    const reopened = await waitForStored(session, 'daily', (record) => record?.lastDoneAt === null);
    assert.ok(ms(reopened.remindAt) >= clicked + 60 * MINUTE - 1000 && ms(reopened.remindAt) <= Date.now() + 60 * MINUTE);
    assert.deepEqual(await takeCommands(page), [
      { command: 'complete_plan', args: { id: 'plain' } }, { command: 'complete_plan', args: { id: 'daily' } },
      { command: 'reopen_plan', args: { id: 'daily' } }]);
  });

  it('reopens a done plan out of the archive after the minutes its tooltip names', async () => {
    const button = cardAction(page, 'done', 'reopen');
    assert.equal(await button.getAttribute('title'), '重新开始（60 分钟后再提醒一次）');
    const clicked = Date.now();
    await button.click();
    assert.deepEqual(await nextToasts(page), ['ok 「已完成的」已重新开始']);
    const record = await waitForStored(session, 'done', (each) => each?.status === 'pending');
    assert.deepEqual([record.file, record.completedAt, record.ackAt], ['plans.json', null, null]);
    assert.ok(ms(record.remindAt) >= clicked + 60 * MINUTE - 1000 && ms(record.remindAt) <= Date.now() + 60 * MINUTE);
    assert.deepEqual(await takeCommands(page), [{ command: 'reopen_plan', args: { id: 'done' } }]);
  });

  it('snoozes through the dialog: its first choice, the choices, custom minutes and closing', async () => {
    const dialog = () => page.evaluate(() => ({
      open: !document.getElementById('snoozeModal').hidden,
      line: document.getElementById('snoozePlanTitle').textContent,
      options: [...document.querySelectorAll('#snoozeOpts .sz-opt')].map((option) =>
        `${option.textContent}${option.classList.contains('active') ? ' *' : ''}`),
      custom: !document.getElementById('customWrap').hidden,
    }));
    const openDialog = async () => {
      await (cardAction(page, 'snz', 'snooze')).click();
      await until(page, () => document.getElementById('snoozeModal').classList.contains('show'), null, 'snooze dialog');
    };
    const closed = () => until(page, () => document.getElementById('snoozeModal').hidden, null, 'snooze dialog closed');

    await openDialog();
    assert.deepEqual(await dialog(), { open: true, line: '「稍后测」将在 60 分钟后再次提醒',
                                       options: ['30 分钟', '1 小时 *', '4 小时', '自定义'], custom: false });
    await page.click('#snoozeOpts [data-snooze="240"]');
    assert.deepEqual(await dialog(), { open: true, line: '「稍后测」将在 240 分钟后再次提醒',
                                       options: ['30 分钟', '1 小时', '4 小时 *', '自定义'], custom: false });
    await page.click('#snoozeCancel');
    await closed();
    await openDialog();
    assert.equal((await dialog()).options[1], '1 小时 *', 'the setting chooses again');
    await page.click('#snoozeModalClose');
    await closed();
    assert.deepEqual(await takeCommands(page), [], 'cancelling sends nothing');

    // Custom, with the field emptied: 30 minutes; then 5000: at most a day.
    for (const [typed, minutes, count] of [['', 30, 4], ['5000', 1440, 5]]) {
      await openDialog();
      await page.click('#snoozeOpts [data-snooze="custom"]');
      assert.deepEqual(await dialog(), { open: true, line: '「稍后测」将在自定义时长后再次提醒',
                                         options: ['30 分钟', '1 小时', '4 小时', '自定义 *'], custom: true });
      await page.fill('#snoozeCustom', typed);
      const clicked = Date.now();
      await page.click('#snoozeOk');
      assert.deepEqual(await nextToasts(page), [`ok 「稍后测」将在 ${minutes} 分钟后再次提醒`]);
      await closed();
      const record = await waitForStored(session, 'snz', (each) => each?.snoozed === count);
      assert.ok(ms(record.remindAt) >= clicked + minutes * MINUTE - 1000 &&
                ms(record.remindAt) <= Date.now() + minutes * MINUTE, `${typed}: ${record.remindAt}`);
      assert.deepEqual(await takeCommands(page), [{ command: 'snooze_plan', args: { id: 'snz', minutes } }]);
    }

    // A failing command keeps the dialog open.
    await openDialog();
    await page.click('#snoozeOpts [data-snooze="custom"]');
    await page.fill('#snoozeCustom', '7');
    await page.click('#snoozeOk');
    assert.deepEqual(await nextToasts(page), ['err 操作失败：稍后失败']);
    assert.equal((await dialog()).open, true);
    assert.equal(await page.isEnabled('#snoozeOk'), true);
    await page.click('#snoozeCancel');
    await closed();
    await takeCommands(page);
  });

  it('deletes only after the question is answered 删除, leaving a tombstone', async () => {
    const question = () => page.evaluate(() => {
      const dialog = document.querySelector('.confirm-dialog');
      return dialog && [dialog.querySelector('.modal-title').textContent, dialog.querySelector('.confirm-text').textContent,
                        ...[...dialog.querySelectorAll('button')].map((button) => button.textContent)];
    });
    await (cardAction(page, 'del', 'delete')).click();
    assert.deepEqual(await question(), ['删除计划', '确定删除「删除我」吗？此操作不可恢复。', '取消', '删除']);
    await page.click('.confirm-dialog [data-answer="no"]');
    assert.equal(await question(), null);
    assert.deepEqual(await takeCommands(page), []);
    assert.ok(storedPlan(session, 'del'));

    await (cardAction(page, 'del', 'delete')).click();
    await page.click('.confirm-dialog [data-answer="yes"]');
    assert.deepEqual(await nextToasts(page), ['ok 已删除']);
    await waitForStored(session, 'del', (record) => record === null, 'del removed');
    const tombstones = await session.waitForJson('tombstones.json', (file) => file.tombstones?.some((each) => each.id === 'del'));
    assert.ok(tombstones.tombstones.find((each) => each.id === 'del').deletedAt);
    await until(page, () => ![...document.querySelectorAll('#planList .plan-card')].some((card) => card.dataset.id === 'del'),
                null, 'card gone');
    assert.deepEqual(await takeCommands(page), [{ command: 'delete_plan', args: { id: 'del' } }]);
  });

  it('opens the plan in the form for 编辑, and reports a failing command with nothing changed', async () => {
    await (cardAction(page, 'plain', 'edit')).click();
    await until(page, () => document.getElementById('planModal').classList.contains('show'), null, 'form open');
    assert.deepEqual(await page.evaluate(() => [document.getElementById('planModalTitle').textContent,
                                                document.getElementById('pTitle').value]), ['编辑计划', '普通']);
    await page.click('#planCancel');
    await until(page, () => document.getElementById('planModal').hidden, null, 'form closed');

    const before = storedPlan(session, 'fail');
    await (cardAction(page, 'fail', 'complete')).click();
    assert.deepEqual(await nextToasts(page), ['err 操作失败：磁盘已满']);
    assert.deepEqual(storedPlan(session, 'fail'), before);
    await takeCommands(page);
  });
});

async function tickAndStore(id, index, content) {
  await tickBox(page, id, index).click();
  return waitForStored(session, id, (record) => record?.content === content, `${id} ticked`);
}

describe('ticking a card', { skip }, () => {
  it('toggles the item it names, keeping LF and CRLF endings and skipping fenced items', async () => {
    assert.equal((await tickAndStore('ck-lf', 0, '- [x] 甲\n- [ ] 乙')).status, 'pending');
    // Every item ticked, automatic completion off: the plan stays open.
    assert.equal((await tickAndStore('ck-lf', 1, '- [x] 甲\n- [x] 乙')).status, 'pending');
    await tickAndStore('ck-crlf', 0, '说明\r\n- [x] 甲\r\n- [x] 乙');
    // The keyboard ticks a focused box as well, and the box keeps the focus through the
    // drawings that follow (the answer's, then the reload's).
    await tickBox(page, 'ck-crlf', 1).focus();
    await page.keyboard.press('Space');
    await waitForStored(session, 'ck-crlf', (record) => record?.content === '说明\r\n- [x] 甲\r\n- [ ] 乙', 'space');
    await until(page, () => {
      const box = document.activeElement;
      return box.classList.contains('ck-box') && box.dataset.idx === '1' && !box.classList.contains('on') &&
        box.closest('.plan-card').dataset.id === 'ck-crlf';
    }, null, 'the focus stays on the box');
    await page.keyboard.press('Enter');
    await waitForStored(session, 'ck-crlf', (record) => record?.content === '说明\r\n- [x] 甲\r\n- [x] 乙', 'enter');
    assert.equal(await page.evaluate(() => [...document.querySelectorAll('#planList .plan-card')]
      .find((card) => card.dataset.id === 'ck-fence').querySelectorAll('.ck-box').length), 2);
    await tickAndStore('ck-fence', 0, '```\n- [ ] 代码里\n```\n- [x] 之后\n- [ ] 再之后');
    assert.deepEqual(await takeToasts(page), []);
    assert.deepEqual((await takeCommands(page)).map((entry) => entry.command),
                     ['update_plan', 'update_plan', 'update_plan', 'update_plan', 'update_plan', 'update_plan']);
  });

  it('with automatic completion on, completes the plan whose last open item is ticked', async () => {
    await session.restart({ files: { 'settings.json': JSON.stringify({ ckAutoComplete: true }) } });
    page = await session.mainPage();
    await showAll();
    await takeToasts(page);
    const record = await tickAndStore('ck-auto', 1, '- [x] 一\n- [x] 二');
    assert.deepEqual(await nextToasts(page), ['ok 「自动」子项全部勾完，已自动完成']);
    const done = await waitForStored(session, 'ck-auto', (each) => each?.status === 'done');
    assert.deepEqual([done.file, done.content], ['plans-archive.json', record.content]);
    await cardTurns('ck-auto', '.done', 'drawn as done');
    // Unticking a done plan's item completes nothing.
    await tickAndStore('ck-auto', 0, '- [ ] 一\n- [x] 二');
    assert.deepEqual(await takeToasts(page), []);
  });
});
