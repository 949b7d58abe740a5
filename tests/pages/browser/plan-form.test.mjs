// The plan form and the read-only view in the main page, against the real back end, in
// Asia/Shanghai and America/Los_Angeles with the page clock pinned to a Monday morning: the
// records stored for a new plan, an edited one, a repeat change, a cleared reminder and the
// early reminders; the quick times; the picker in the form, with Escape closing it before
// the form; the validation toasts, the counters, the tick-list warning and the tag limit;
// failures that keep the form open; and the view with its way to the form. Then the view as
// the editor window mounts it, whose tick boxes write the content.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { plan } from '../fixtures/plans.mjs';
import { ShellSession, browserShellBuilt, launchChromium, runtimeWrapper, until } from './harness.mjs';
import {
  NO_EDITOR_WINDOW, RECORD_COMMANDS, RECORD_TOASTS, cardAction, nextToasts, openList, storedPlan,
  takeCommands, takeToasts, waitForStored,
} from './plans-kit.mjs';

const skip = !browserShellBuilt() && 'the browser shell is not built (set VASKEL_BUILD)';
const HOUR = 3600000;
const DAY = 24 * HOUR;

// Monday 2026-03-09 10:00 local in each zone (Los Angeles is on daylight time since the 8th).
const ZONES = {
  'Asia/Shanghai': { now: Date.UTC(2026, 2, 9, 2), offsetHours: 8 },
  'America/Los_Angeles': { now: Date.UTC(2026, 2, 9, 17), offsetHours: -7 },
};
// The stored text of a local time in March 2026 after the 8th.
const utc = (zone, day, hour, minute = 0) =>
  new Date(Date.UTC(2026, 2, day, hour - ZONES[zone].offsetHours, minute)).toISOString();

const TAGS = ['会议', '学习', '项目', '出差', '汇报', '检查', '协调', '健康', '活动', '生活', '日常']
  .map((name) => ({ name, color: '#5B7CFA' }));

// add_plan refuses a plan titled "拒收" as it would refuse data that is not an object.
const REFUSING = runtimeWrapper(`(command, args, invoke) =>
  command === 'add_plan' && args.data && args.data.title === '拒收'
    ? Promise.resolve({ ok: false, error: '计划数据格式不正确：应为对象' }) : invoke(command, args)`);

const VOLATILE = ['id', 'createdAt', 'updatedAt', 'file'];
function withoutVolatile(record) {
  const copy = { ...record };
  for (const key of VOLATILE) delete copy[key];
  return copy;
}

function seed(zone) {
  const remindAt = '2026-03-09T00:23:45.678Z';  // snoozed to the second, then acknowledged
  return [plan({
    id: 'ack', title: '晨会', content: '议程：[事项]', remindAt, repeat: 'daily', repeatAnchor: remindAt,
    repeatUntil: '', repeatCount: 10, repeatDone: 3, ackAt: '2026-03-09T00:30:00.000Z', snoozed: 2, tags: ['会议'],
    remindOffsets: [DAY], importance: 4,
  }), plan({ id: 'gone', title: '将被删除', remindAt: utc(zone, 20, 9), ackAt: utc(zone, 9, 0) })];
}

let browser;
before(async () => { if (!skip) browser = await launchChromium(); });
after(async () => { await browser?.close(); });

// ---- Driving the form ------------------------------------------------------------------------

const shown = (page, id) => until(page, (maskId) => document.getElementById(maskId).classList.contains('show'), id, `${id} shown`);
const hidden = (page, id) => until(page, (maskId) => document.getElementById(maskId).hidden, id, `${id} hidden`);

async function openNewForm(page) {
  await page.click('#hcAdd');
  await shown(page, 'planModal');
}

async function editFromCard(page, id) {
  await cardAction(page, id, 'edit').click();
  await shown(page, 'planModal');
}

function earlyChips(page) {
  return page.evaluate(() => [...document.querySelectorAll('#pEarlyOpts .early-chip')]
    .map((chip) => `${chip.textContent}${chip.classList.contains('active') ? ' *' : ''}`));
}

function formState(page) {
  return page.evaluate(() => {
    const value = (id) => document.getElementById(id).value;
    return {
      heading: document.getElementById('planModalTitle').textContent,
      title: value('pTitle'), remindAt: value('pRemindAt'), repeat: value('pRepeat'),
      until: value('pRepeatUntil'), count: value('pRepeatCount'),
      limits: !document.getElementById('pRepeatLimitRow').hidden,
      importance: [...document.querySelectorAll('#pImportance .imp-chip.active')].map((chip) => chip.textContent),
      tags: [...document.querySelectorAll('#pTagPool .pf-tag.sel')].map((tag) => tag.textContent),
      warning: !document.getElementById('ckWarn').hidden,
    };
  });
}

async function quick(page, label) {
  await page.evaluate((text) => [...document.querySelectorAll('#quickTimes .qt-btn')]
    .find((button) => button.textContent === text).click(), label);
  return page.inputValue('#pRemindAt');
}

async function pickDay(page, fieldId, day) {
  await page.click(`#${fieldId}`);
  await page.click(`.tarn-picker .tarn-pk-grid [data-day="${day}"]`);
}

async function pickDateTime(page, day, hour, minute) {
  await pickDay(page, 'pRemindAt', day);
  await page.fill('#tarnHour', String(hour));
  await page.fill('#tarnMin', String(minute));
  await page.click('.tarn-picker [data-pk="ok"]');
  return page.inputValue('#pRemindAt');
}

// Waits until the reload has drawn the card of `id` with `text` in it.
function cardShows(page, id, text) {
  return until(page, ([planId, wanted]) => [...document.querySelectorAll('#planList .plan-card')]
    .some((card) => card.dataset.id === planId && card.textContent.includes(wanted)), [id, text], `card ${id} shows ${text}`);
}

async function chooseTag(page, name) {
  await page.evaluate((tag) => [...document.querySelectorAll('#pTagPool .pf-tag')]
    .find((button) => button.dataset.tag === tag).click(), name);
}

// The commands of that name sent since the last take.
async function sentCommands(page, name) {
  return (await takeCommands(page)).filter((entry) => entry.command === name);
}

async function save(page) {
  await page.click('#planSave');
  return nextToasts(page);
}

async function sessionFor(zone, extra = {}) {
  const session = await ShellSession.start(browser, {
    timezoneId: zone, clock: { time: ZONES[zone].now }, plans: seed(zone), settings: { tags: TAGS },
    // The recorder first: it sees every command, also those the other wrappers answer.
    initScripts: [RECORD_COMMANDS, NO_EDITOR_WINDOW, RECORD_TOASTS, REFUSING], ...extra,
  });
  await session.context.clock.setFixedTime(ZONES[zone].now);
  const page = await session.mainPage();
  await openList(page);
  await page.evaluate(() => [...document.querySelectorAll('#catNav .cat-card')].find((card) => card.dataset.cat === 'all').click());
  await takeToasts(page);
  return { session, page };
}

for (const zone of Object.keys(ZONES)) {
  describe(`the plan form in ${zone}`, { skip }, () => {
    let session;
    let page;
    before(async () => { ({ session, page } = await sessionFor(zone)); });
    after(async () => {
      if (!session) return;
      assert.deepEqual(session.pageErrors, []);
      await session.stop();
    });

    it('stores a new plan as the form shows it, with early reminders, repeat limits and tags', async () => {
      await openNewForm(page);
      assert.deepEqual(await formState(page), {
        heading: '新建计划', title: '', remindAt: '', repeat: 'none', until: '', count: '', limits: false,
        importance: ['中等'], tags: [], warning: false,
      });
      await until(page, () => document.activeElement.id === 'pTitle', null, 'the title focused');
      await page.fill('#pTitle', '  周会 ');
      await page.fill('#pContent', '- [ ] 订会议室\n- [ ] 发通知\n');
      await page.click('#pImportance [data-imp="4"]');
      assert.equal(await quick(page, '下周一 09:00'), '2026-03-16T09:00');
      await page.click('#pEarlyOpts [data-early="1800000"]');
      await page.click('#pEarlyOpts [data-early="custom"]');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'pEarlyDays');
      await page.fill('#pEarlyDays', '2');
      await page.click('#pEarlyAdd');
      assert.deepEqual(await earlyChips(page), ['无', '30 分钟 *', '1 天', '3 天', '自定义', '2 天× *']);
      await page.selectOption('#pRepeat', 'weekly');
      await pickDay(page, 'pRepeatUntil', 31);
      await page.fill('#pRepeatCount', '5');
      await chooseTag(page, '会议');
      assert.deepEqual(await formState(page), {
        heading: '新建计划', title: '  周会 ', remindAt: '2026-03-16T09:00', repeat: 'weekly', until: '2026-03-31',
        count: '5', limits: true, importance: ['重要'], tags: ['会议'], warning: false,
      });
      assert.deepEqual(await save(page), ['ok 计划已创建']);
      await hidden(page, 'planModal');
      const [sent] = await sentCommands(page, 'add_plan');
      const remindAt = utc(zone, 16, 9);
      assert.deepEqual(sent, { command: 'add_plan', args: { data: {
        title: '周会', content: '- [ ] 订会议室\n- [ ] 发通知', summary: '', importance: 4, remindAt, repeat: 'weekly',
        repeatUntil: '2026-03-31', repeatCount: 5, tags: ['会议'], remindOffsets: [1800000, 2 * DAY], repeatDone: 0,
      } } });
      const id = await until(page, () => [...document.querySelectorAll('#planList .plan-card')]
        .find((card) => card.querySelector('.pc-title').textContent === '周会')?.dataset.id, null, 'card of the new plan');
      const stored = await waitForStored(session, id, Boolean);
      assert.deepEqual(withoutVolatile(stored), {
        title: '周会', content: '- [ ] 订会议室\n- [ ] 发通知', summary: '', importance: 4, remindAt,
        repeat: 'weekly', repeatAnchor: remindAt, repeatUntil: '2026-03-31', repeatCount: 5, repeatDone: 0,
        status: 'pending', completedAt: null, lastDoneAt: null, ackAt: null, snoozed: 0, tags: ['会议'],
        remindOffsets: [1800000, 2 * DAY],
      });
      assert.equal(await page.evaluate((planId) => [...document.querySelectorAll('#planList .plan-card')]
        .find((card) => card.dataset.id === planId).querySelector('.pc-early').textContent, id), '提前 30 分钟 等 2 档');
    });

    it('sends no repeat for a plan without a remind time', async () => {
      await openNewForm(page);
      await page.fill('#pTitle', '随手记');
      await page.selectOption('#pRepeat', 'daily');
      assert.equal((await formState(page)).limits, false, 'no end condition without a remind time');
      assert.deepEqual(await save(page), ['ok 计划已创建']);
      const [sent] = await sentCommands(page, 'add_plan');
      assert.deepEqual([sent.args.data.remindAt, sent.args.data.repeat, sent.args.data.repeatUntil, sent.args.data.repeatCount],
                       [null, 'none', '', 0]);
    });

    it('keeps an acknowledged reminder through a title edit, restarts the count on a new rule, and moves or clears it', async () => {
      const keys = ['title', 'remindAt', 'repeatAnchor', 'ackAt', 'snoozed', 'repeat', 'repeatCount', 'repeatDone', 'repeatUntil'];
      const pick = (record) => Object.fromEntries(keys.map((key) => [key, record[key]]));
      const original = pick(storedPlan(session, 'ack'));

      await editFromCard(page, 'ack');
      assert.deepEqual(await formState(page), {
        heading: '编辑计划', title: '晨会',
        remindAt: zone === 'Asia/Shanghai' ? '2026-03-09T08:23' : '2026-03-08T17:23',
        repeat: 'daily', until: '', count: '10', limits: true, importance: ['重要'], tags: ['会议'], warning: true,
      });
      assert.deepEqual(await earlyChips(page), ['无', '30 分钟', '1 天 *', '3 天', '自定义']);
      await page.fill('#pTitle', '晨会（改）');
      assert.deepEqual(await save(page), ['ok 计划已更新']);
      await hidden(page, 'planModal');
      let record = await waitForStored(session, 'ack', (each) => each?.title === '晨会（改）');
      assert.deepEqual(pick(record), { ...original, title: '晨会（改）' });
      assert.ok(!('remindAt' in (await sentCommands(page, 'update_plan'))[0].args.patch));

      await cardShows(page, 'ack', '晨会（改）');
      await editFromCard(page, 'ack');
      await page.selectOption('#pRepeat', 'weekly');
      await save(page);
      record = await waitForStored(session, 'ack', (each) => each?.repeat === 'weekly');
      assert.deepEqual(pick(record), { ...original, title: '晨会（改）', repeat: 'weekly', repeatDone: 0 });

      await cardShows(page, 'ack', '每周');
      await editFromCard(page, 'ack');
      assert.equal(await pickDateTime(page, 10, 9, 15), '2026-03-10T09:15');
      await save(page);
      const moved = utc(zone, 10, 9, 15);
      record = await waitForStored(session, 'ack', (each) => each?.remindAt === moved);
      assert.deepEqual(pick(record), { ...original, title: '晨会（改）', repeat: 'weekly', repeatDone: 0,
                                       remindAt: moved, repeatAnchor: moved, ackAt: null, snoozed: 0 });

      await cardShows(page, 'ack', '09:15');
      await editFromCard(page, 'ack');
      await page.click('#pRemindAt');
      await page.click('.tarn-picker [data-pk="clear"]');
      assert.deepEqual([(await formState(page)).remindAt, (await formState(page)).limits], ['', false]);
      await save(page);
      record = await waitForStored(session, 'ack', (each) => each?.remindAt === null);
      assert.deepEqual(pick(record), { ...original, title: '晨会（改）', remindAt: null, repeatAnchor: record.repeatAnchor,
                                       ackAt: null, snoozed: 0, repeat: 'none', repeatCount: 0, repeatDone: 0 });
    });

    it('picks a remind time in the form, across the spring change, and Escape closes the picker first', async () => {
      await openNewForm(page);
      await page.fill('#pTitle', '夏令时');
      await page.click('#pRemindAt');
      const popup = await page.evaluate(() => {
        const box = document.querySelector('.tarn-picker');
        return [box.querySelector('.tarn-pk-title').textContent,
                [...box.querySelectorAll('.tarn-pk-week span')].map((cell) => cell.textContent).join(''),
                box.querySelectorAll('.tarn-pk-grid .tarn-pk-empty').length,
                box.querySelector('.tarn-pk-today').textContent];
      });
      assert.deepEqual(popup, ['2026 年 3月', '日一二三四五六', 0, '9']);
      await page.keyboard.press('Escape');
      assert.equal(await page.evaluate(() => document.querySelector('.tarn-picker').hidden), true);
      assert.equal(await page.evaluate(() => document.getElementById('planModal').hidden), false, 'the form stays');
      assert.equal(await pickDateTime(page, 8, 2, 30), '2026-03-08T02:30');
      await page.selectOption('#pRepeat', 'daily');
      assert.equal((await formState(page)).limits, true);
      assert.deepEqual(await save(page), ['ok 计划已创建']);
      const [sent] = await sentCommands(page, 'add_plan');
      // 02:30 does not exist in Los Angeles that day: it reads as 03:30 daylight time.
      assert.equal(sent.args.data.remindAt,
                   zone === 'Asia/Shanghai' ? '2026-03-07T18:30:00.000Z' : '2026-03-08T10:30:00.000Z');

      // Escape with the picker open: the picker, then the form.
      await openNewForm(page);
      await page.click('#pRemindAt');
      await page.keyboard.press('Escape');
      assert.deepEqual(await page.evaluate(() => [document.querySelector('.tarn-picker').hidden,
                                                  document.getElementById('planModal').classList.contains('show')]),
                       [true, true]);
      await page.keyboard.press('Escape');
      await hidden(page, 'planModal');
      assert.deepEqual(await sentCommands(page, 'add_plan'), []);
    });
  });
}

describe('the plan form in Asia/Shanghai: checks, counters, quick times and failures', { skip }, () => {
  const zone = 'Asia/Shanghai';
  let session;
  let page;
  before(async () => { ({ session, page } = await sessionFor(zone)); });
  after(async () => {
    if (!session) return;
    assert.deepEqual(session.pageErrors, []);
    await session.stop();
  });

  it('refuses a missing title and an unreadable remind time, focusing the field', async () => {
    await openNewForm(page);
    for (const title of ['', '   ']) {
      await page.fill('#pTitle', title);
      await page.focus('#pSummary');
      assert.deepEqual(await save(page), ['err 请填写计划标题']);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'pTitle');
    }
    await page.fill('#pTitle', '标题');
    await page.evaluate(() => { document.getElementById('pRemindAt').value = '2026-02-30T09:00'; });
    assert.deepEqual(await save(page), ['err 提醒时间格式不正确，请重新选择']);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'pRemindAt');
    assert.equal(await page.isEnabled('#planSave'), true);
    assert.deepEqual(await sentCommands(page, 'add_plan'), []);
    await page.click('#planCancel');
    await hidden(page, 'planModal');
  });

  it('counts characters to 8000, warns of a list written the wrong way, and limits the tags to ten', async () => {
    await openNewForm(page);
    const counter = () => page.evaluate(() => {
      const node = document.getElementById('pContentCount');
      return `${node.textContent}${node.classList.contains('near') ? ' near' : ''}${node.classList.contains('full') ? ' full' : ''}`;
    });
    assert.equal(await counter(), '0 / 8000');
    await page.fill('#pContent', 'a'.repeat(7199));
    assert.equal(await counter(), '7199 / 8000');
    await page.focus('#pContent');
    await page.keyboard.press('End');
    await page.keyboard.type('b');
    assert.equal(await counter(), '7200 / 8000 near');
    await page.fill('#pContent', 'a'.repeat(7999));
    await page.keyboard.type('bc');
    assert.equal(await counter(), '8000 / 8000 full');
    await page.fill('#pSummary', '小结');
    assert.equal(await page.textContent('#pSummaryCount'), '2 / 8000');

    const warned = async (content) => {
      await page.fill('#pContent', content);
      return (await formState(page)).warning;
    };
    assert.equal(await warned('打电话 [事项]'), true);
    assert.equal(await warned('- [ ] 打电话\n[事项]'), false, 'a real item silences it');
    assert.equal(await warned('见 [1] 与 [x] 和 [ ]'), false);
    assert.equal(await page.evaluate(() => document.getElementById('ckWarn').textContent),
                 '检测到你用了 [事项]？勾选清单需每行以 - [ ]  开头，才会变成可勾选方框。');

    for (const tag of TAGS.slice(0, 10)) await chooseTag(page, tag.name);
    await chooseTag(page, '日常');
    assert.deepEqual(await nextToasts(page), ['err 最多选择 10 个标签']);
    assert.equal((await formState(page)).tags.length, 10);
    await chooseTag(page, '会议');
    await chooseTag(page, '日常');
    assert.deepEqual((await formState(page)).tags, TAGS.slice(1).map((tag) => tag.name));

    // Two days twice make one offset; 400 days are refused.
    for (const days of ['2', '2', '400']) {
      await page.click('#pEarlyOpts [data-early="custom"]');
      await page.fill('#pEarlyDays', days);
      await page.keyboard.press('Enter');
    }
    assert.deepEqual(await nextToasts(page), ['err 请输入 1 ~ 365 之间的天数']);
    assert.deepEqual(await earlyChips(page), ['无', '30 分钟', '1 天', '3 天', '自定义 *', '2 天× *']);
    await page.click('#pEarlyOpts [data-early="none"]');
    assert.deepEqual(await earlyChips(page), ['无 *', '30 分钟', '1 天', '3 天', '自定义 *']);
    await page.click('#planModalClose');
    await hidden(page, 'planModal');
    assert.deepEqual(await sentCommands(page, 'add_plan'), []);
  });

  it('sets the quick times from the pinned clock, next Monday from a Monday and from a Sunday', async () => {
    const clock = session.context.clock;
    await openNewForm(page);
    assert.equal(await quick(page, '1 小时后'), '2026-03-09T11:00');
    assert.equal(await quick(page, '明天 09:00'), '2026-03-10T09:00');
    assert.equal(await quick(page, '计划时间24小时后'), '2026-03-11T09:00');
    await page.click('#pRemindAt');
    await page.click('.tarn-picker [data-pk="clear"]');
    assert.equal(await quick(page, '计划时间24小时后'), '2026-03-10T10:00');
    assert.equal(await quick(page, '下周一 09:00'), '2026-03-16T09:00');
    await clock.setFixedTime(Date.UTC(2026, 2, 15, 2));  // Sunday the 15th, 10:00
    assert.equal(await quick(page, '下周一 09:00'), '2026-03-16T09:00');
    await clock.setFixedTime(ZONES[zone].now);
    await page.click('#planCancel');
    await hidden(page, 'planModal');
  });

  it('keeps the form open with its content when the plan is gone or the back end refuses it', async () => {
    await editFromCard(page, 'gone');
    assert.equal(await page.evaluate(() => window.api.deletePlan('gone')), true);
    await page.fill('#pTitle', '改了也没用');
    assert.deepEqual(await save(page), ['err 保存失败：计划已不存在（可能已被删除）']);
    assert.deepEqual([(await formState(page)).title, await page.isEnabled('#planSave'),
                      await page.evaluate(() => document.getElementById('planModal').hidden)], ['改了也没用', true, false]);
    await page.click('#planCancel');
    await hidden(page, 'planModal');
    assert.equal(storedPlan(session, 'gone'), null);

    await openNewForm(page);
    await page.fill('#pTitle', '拒收');
    assert.deepEqual(await save(page), ['err 创建失败：计划数据格式不正确：应为对象']);
    assert.deepEqual([await page.inputValue('#pTitle'), await page.isEnabled('#planSave')], ['拒收', true]);
    await page.click('#planCancel');
    await hidden(page, 'planModal');
  });

  it('shows a plan read-only, and its 编辑计划 opens the freshest copy in the form', async () => {
    const content = '- [ ] 一\n- [x] 二\n- [ ] 三\n- [ ] 四\n- [ ] 五';
    const added = await page.evaluate((text) => window.api.addPlan({
      title: '只读', content: text, summary: '顺利', remindAt: '2026-03-09T06:00:00.000Z', importance: 5,
      repeat: 'monthly', repeatUntil: '2026-12-31', repeatCount: 6, remindOffsets: [3600000, 86400000],
      tags: ['会议', '学习'],
    }), content);
    const view = () => page.evaluate(() => ({
      title: document.getElementById('pvTitle').textContent,
      meta: [...document.querySelectorAll('#pvMeta .pv-row')].map((row) =>
        `${row.querySelector('dt').textContent}: ${[...row.querySelector('dd').childNodes].map((node) => node.textContent.trim()).filter(Boolean).join(' ')}`),
      items: [...document.querySelectorAll('#pvContent .ck-item')].map((item) => item.textContent),
      live: document.querySelectorAll('#pvContent [data-act="ck"]').length,
      content: document.getElementById('pvContentSec').hidden ? null : document.getElementById('pvContent').textContent,
      summary: document.getElementById('pvSummarySec').hidden ? null : document.getElementById('pvSummary').textContent,
    }));
    const openView = async (record) => {
      await page.evaluate(async (each) => (await import('./js/plan-form/plan-view.js')).openPlanView(each), record);
      await shown(page, 'planViewModal');
    };
    await openView(added);
    assert.deepEqual(await view(), {
      title: '只读',
      meta: ['提醒时间: 2026-03-09 14:00', '提前提醒: 1 小时 1 天', '重要程度: 紧急', '重复: 每月 · 至 12-31 · 最多 6 次（已 0）',
             '状态: 待办', '标签: 会议 学习'],
      items: ['一', '✓二', '三', '四', '五'], live: 0,
      content: '一✓二三四五', summary: '顺利',
    });
    // A click on the veil closes it, as Escape does.
    await page.mouse.click(5, 400);
    await hidden(page, 'planViewModal');

    await openView({ id: 'bare', title: '', content: '  打电话  ', summary: '', status: 'done' });
    assert.deepEqual(await view(), {
      title: '（无标题）',
      meta: ['提醒时间: 未设置提醒', '提前提醒: 无', '重要程度: 中等', '重复: 不重复', '状态: 完成', '标签: 无'],
      items: [], live: 0, content: '打电话', summary: null,
    });
    await page.keyboard.press('Escape');
    await hidden(page, 'planViewModal');

    // The stored plan changes behind the view: 编辑计划 takes the reloaded copy.
    await openView(added);
    await page.evaluate((id) => window.api.updatePlan(id, { title: '只读（新）' }), added.id);
    await until(page, (id) => document.querySelector('#planList') &&
      [...document.querySelectorAll('#planList .plan-card')].some((card) => card.dataset.id === id &&
        card.querySelector('.pc-title').textContent === '只读（新）'), added.id, 'reloaded');
    await page.click('#pvEdit');
    await shown(page, 'planModal');
    assert.equal(await page.evaluate(() => document.getElementById('planViewModal').classList.contains('show')), false);
    assert.deepEqual([(await formState(page)).heading, (await formState(page)).title], ['编辑计划', '只读（新）']);
    await page.click('#planCancel');
    await hidden(page, 'planModal');
  });

  it('asks the editor window first and falls back to the page dialog when it cannot', async () => {
    await takeCommands(page);
    await openNewForm(page);
    const lines = session.consoleLines.filter((line) => line.text.startsWith('[openPlanCard]')).map((line) => line.text);
    assert.ok(lines.length > 0 && lines.every((text) => text.startsWith('[openPlanCard] 打开独立编辑窗失败，回退内嵌卡片')), lines.join('\n'));
    const asked = await sentCommands(page, 'open_plan_editor');
    assert.deepEqual(asked, [{ command: 'open_plan_editor', args: { payload: { plan: null, remindAt: '' } } }]);
    await page.click('#planCancel');
    await hidden(page, 'planModal');
  });
});

describe('the read-only view as the editor window mounts it', { skip }, () => {
  let session;
  let page;
  const CONTENT = '准备\r\n```\r\n- [ ] 代码里\r\n```\r\n- [ ] 甲\r\n- [x] 乙';
  before(async () => {
    session = await ShellSession.start(browser, {
      timezoneId: 'America/Los_Angeles', settings: { ckAutoComplete: true, tags: TAGS.slice(0, 2) },
      plans: [plan({ id: 'ck', title: '清单', content: CONTENT }), plan({ id: 'ck-gone', title: '会消失', content: '- [ ] 一' })],
      initScripts: [RECORD_TOASTS],
    });
    page = await session.openTestWindow('planEditorTest', 'plan-editor-test.html');
    await page.evaluate(() => window.__card.ready);
  });
  after(async () => {
    if (!session) return;
    assert.deepEqual(session.pageErrors, []);
    await session.stop();
  });

  const items = () => page.evaluate(() => [...document.querySelectorAll('#pvContent .ck-item')]
    .map((item) => `${item.querySelector('.ck-box').classList.contains('on') ? 'x' : ' '} ${item.querySelector('.ck-text').textContent}`));
  const status = () => page.evaluate(() => [...document.querySelectorAll('#pvMeta .pv-row')]
    .find((row) => row.querySelector('dt').textContent === '状态').querySelector('dd').textContent);
  const viewBox = (index) => page.locator(`#pvContent .ck-box[data-act="ck"][data-idx="${index}"]`);

  it('ticks in the view, keeping CRLF, skipping the fence, and completes the plan at the last item', async () => {
    const stored = storedPlan(session, 'ck');
    await page.evaluate((record) => window.__card.view(record), stored);
    await shown(page, 'planViewModal');
    assert.deepEqual(await items(), ['  甲', 'x 乙']);
    // The fence's own first line is not shown; what it holds is plain text.
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#pvContent .ck-prose')].map((line) => line.textContent)),
                     ['准备', '- [ ] 代码里', '```']);
    await viewBox(1).click();
    await waitForStored(session, 'ck', (record) => record.content === '准备\r\n```\r\n- [ ] 代码里\r\n```\r\n- [ ] 甲\r\n- [ ] 乙');
    await until(page, () => window.__host.fits === 1, null, 'fitted after the tick');
    assert.deepEqual(await items(), ['  甲', '  乙']);
    await viewBox(0).click();
    await waitForStored(session, 'ck', (record) => record?.content?.endsWith('- [x] 甲\r\n- [ ] 乙'));
    await viewBox(1).click();
    assert.deepEqual(await nextToasts(page), ['ok 「清单」子项全部勾完，已自动完成']);
    const done = await waitForStored(session, 'ck', (record) => record?.status === 'done');
    assert.equal(done.content, '准备\r\n```\r\n- [ ] 代码里\r\n```\r\n- [x] 甲\r\n- [x] 乙');
    assert.deepEqual([await items(), await status()], [['x 甲', 'x 乙'], '完成']);
  });

  it('does not complete with automatic completion off, and leaves the view as it was when the plan is gone', async () => {
    await page.evaluate(() => window.api.updateSettings({ ckAutoComplete: false }));
    await page.evaluate((record) => window.__card.view(record), storedPlan(session, 'ck-gone'));
    await viewBox(0).click();
    const record = await waitForStored(session, 'ck-gone', (each) => each.content === '- [x] 一');
    assert.equal(record.status, 'pending');
    await until(page, () => document.querySelector('#pvContent .ck-box.on') !== null, null, 'the view drawn again');
    assert.deepEqual([await items(), await status()], [['x 一'], '待办']);
    assert.deepEqual(await page.evaluate(() => window.__toasts.splice(0)), []);

    await page.evaluate(() => window.api.deletePlan('ck-gone'));
    await viewBox(0).click();
    assert.deepEqual(await nextToasts(page), ['err 勾选失败：计划已不存在（可能已被删除）']);
    assert.deepEqual(await items(), ['x 一']);
    await page.click('#pvClose');
    await hidden(page, 'planViewModal');
    assert.deepEqual(await page.evaluate(() => window.__host.closed), ['view']);
  });

  it('marks the form as changed by typing, the picker, the chips and the tags, and clean when it opens', async () => {
    const dirtyAfter = async (act) => {
      await page.evaluate(() => window.__card.form({ id: 'x', title: '旧', tags: [], importance: 3 }));
      await shown(page, 'planModal');
      const before = await page.evaluate(() => window.__card.dirty());
      await act();
      return [before, await page.evaluate(() => window.__card.dirty())];
    };
    const rows = [
      ['typing', () => page.fill('#pSummary', '新')],
      ['the picker', async () => { await page.click('#pRemindAt'); await page.click('.tarn-picker [data-pk="clear"]'); }],
      ['an importance chip', () => page.click('#pImportance [data-imp="5"]')],
      ['an early reminder', () => page.click('#pEarlyOpts [data-early="86400000"]')],
      ['a quick time', () => page.click('#quickTimes [data-qt="hour"]')],
      ['the repeat rule', () => page.selectOption('#pRepeat', 'daily')],
      ['a tag', () => chooseTag(page, '学习')],
    ];
    for (const [what, act] of rows) assert.deepEqual(await dirtyAfter(act), [false, true], what);
    await page.evaluate(() => document.getElementById('planModalClose').click());
    assert.deepEqual(await page.evaluate(() => window.__host.closed), ['view', 'form']);
  });

  it('keeps the save button disabled after a save, for the window to hide itself', async () => {
    await page.evaluate(() => window.__card.form(null));
    await shown(page, 'planModal');
    await page.fill('#pTitle', '编辑窗里新建');
    await page.click('#planSave');
    assert.deepEqual(await nextToasts(page), ['ok 计划已创建']);
    assert.deepEqual(await page.evaluate(() => window.__host.saved.map((each) => each.created)), [true]);
    assert.equal(await page.isEnabled('#planSave'), false);
  });
});
