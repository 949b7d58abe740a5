// The two report dialogs against the real back end, with the save answered through the
// browser shell's scripted dialog, and the saved monthly document opened from file:// with
// the network cut off: its figures, charts, escaping, sorting, filter and tabs. Screenshots
// of both dialogs (light and dark) and of the document go to $VASKEL_BUILD/pages-chromium/.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, it } from 'node:test';

import { HOSTILE_TITLE, REPORT_TAGS, biweeklyPlans, monthlyPlans, splitByStatus } from '../fixtures/reports.mjs';
import { repoRoot } from '../unit/page_sandbox.mjs';
import { RECORD_INVOKES, browserShellBuilt, launchChromium, runtimeWrapper, until } from './harness.mjs';
import { toastStarting, toastsOnScreen, withMainPage } from './plans-kit.mjs';

const skip = !browserShellBuilt() && 'the browser shell is not built (set VASKEL_BUILD)';
let browser;

before(async () => { if (!skip) browser = await launchChromium(); });
after(async () => { await browser?.close(); });

const ZONE = 'Asia/Shanghai';
const DAY = 86400000;
const shots = resolve(repoRoot, process.env.VASKEL_BUILD || 'build/release', 'pages-chromium');

// Instants of Shanghai wall-clock times (UTC+8 all year).
const shanghai = (year, month, day, hour = 0, minute = 0) => Date.UTC(year, month - 1, day, hour - 8, minute);
// Today's date in Shanghai, and the month before it.
function shanghaiToday() {
  const date = new Date(Date.now() + 8 * 3600000);
  return { year: date.getUTCFullYear(), month: date.getUTCMonth() + 1, day: date.getUTCDate(), weekday: date.getUTCDay() };
}
function previousMonth() {
  const { year, month } = shanghaiToday();
  return month === 1 ? { year: year - 1, month: 12 } : { year, month: month - 1 };
}
const two = (number) => String(number).padStart(2, '0');

const tags = REPORT_TAGS;
const HOSTILE = HOSTILE_TITLE;

// Last month in Shanghai.
function lastMonthsPlans() {
  const { year, month } = previousMonth();
  return monthlyPlans((day, hour, minute = 0) => shanghai(year, month, day, hour, minute));
}

const withSession = (options, body) => withMainPage(browser, { timezoneId: ZONE, ...options }, body);

async function openMonthly(page) {
  await page.click('#btnMonthlyReport');
  await page.waitForSelector('#monthlyReportModal.show');
  await until(page, () => !document.getElementById('rpGo').disabled, null, 'tags loaded');
}

const dialogState = (page, boxes, go) => page.evaluate(([boxesId, goId]) => ({
  boxes: [...document.getElementById(boxesId).querySelectorAll('input[data-tag]')]
    .map((box) => `${box.dataset.tag}${box.checked ? '*' : ''}`),
  go: [document.getElementById(goId).disabled, document.getElementById(goId).textContent],
}), [boxes, go]);

// Once the dialog's fade-in is over.
async function shoot(page, name) {
  await until(page, () => [...document.querySelectorAll('.modal-mask.show')]
    .every((mask) => getComputedStyle(mask).opacity === '1' && getComputedStyle(mask.firstElementChild).transform === 'none'),
  null, 'dialog settled');
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: join(shots, name) });
}

describe('monthly report dialog', { skip }, () => {
  it('offers the months and the stored exclusions, saves the choice and the document, and opens it', async () => {
    await withSession({ settings: { tags }, ...splitByStatus(lastMonthsPlans()), initScripts: [RECORD_INVOKES] },
    async (session, page) => {
      const startUp = await page.evaluate(() => window.__invokeLog.length);
      await openMonthly(page);
      const today = shanghaiToday();
      const selects = await page.evaluate(() => ['rpYear', 'rpMonth'].map((id) => {
        const select = document.getElementById(id);
        return { options: [...select.options].map((option) => option.textContent), value: select.value };
      }));
      assert.deepEqual(selects[0].options, [-5, -4, -3, -2, -1, 0, 1].map((step) => `${today.year + step} 年`));
      assert.equal(selects[0].value, String(today.year));
      assert.equal(selects[1].options.length, 12);
      assert.equal(selects[1].value, String(today.month));
      await until(page, () => document.activeElement.id === 'rpYear', null, 'the year focused');
      assert.deepEqual(await dialogState(page, 'rpTags', 'rpGo'), { boxes: ['会议', '学习', '出差', '假日*'], go: [false, '生成并保存'] });
      await shoot(page, 'report-monthly-light.png');

      const { year, month } = previousMonth();
      await page.selectOption('#rpYear', String(year));
      await page.selectOption('#rpMonth', String(month));
      await page.check('#rpTags input[data-tag="出差"]');
      const target = join(session.dataHome, `月报 ${year}.html`);
      session.send({ op: 'dialog_answer', path: target });
      await page.click('#rpGo');
      await toastStarting(page, '月报已生成并打开：');
      assert.deepEqual((await toastsOnScreen(page)).at(-1), `ok 月报已生成并打开：${target}`);
      await until(page, () => document.getElementById('monthlyReportModal').hidden, null, 'dialog closed');

      const dialog = session.lines.find((line) => line.type === 'dialog');
      assert.deepEqual([dialog.kind, dialog.title, dialog.proposed], ['save', '导出月报（网页）', `Vaskel月报_${year}-${two(month)}.html`]);
      assert.deepEqual(session.lines.filter((line) => line.type === 'open').map((line) => line.path), [target]);
      assert.deepEqual(session.readJson('settings.json').tags.map((entry) => `${entry.name}${entry.noReport ? '*' : ''}`),
                       ['会议', '学习', '出差*', '假日*']);
      const sent = await page.evaluate((from) => window.__invokeLog.slice(from).filter((name) => !name.startsWith('listen:')), startUp);
      assert.deepEqual(sent, ['list_tags', 'set_report_excluded_tags', 'get_monthly_report', 'export_report_html']);
      const saved = readFileSync(target, 'utf8');
      assert.match(saved, /^<!doctype html>/);
      assert.ok(saved.includes('不计入统计的标签：假日、出差（相关计划已排除）'));
    });
  });

  it('stays open after a cancel and tells a failing write, enabling the button again', async () => {
    await withSession({ settings: { tags } }, async (session, page) => {
      await openMonthly(page);
      await page.click('#rpGo');
      await session.waitFor((line) => line.type === 'dialog');
      await until(page, () => !document.getElementById('rpGo').disabled, null, 'enabled after the cancel');
      assert.deepEqual(await toastsOnScreen(page), []);
      assert.equal(await page.textContent('#rpGo'), '生成并保存');
      assert.equal(await page.isVisible('#monthlyReportModal'), true);

      session.send({ op: 'dialog_answer', path: join(session.dataHome, 'missing', 'r.html') });
      await page.click('#rpGo');
      await toastStarting(page, '保存失败：');
      assert.match((await toastsOnScreen(page)).at(-1), /^err 保存失败：创建临时文件失败: /);
      assert.equal(session.lines.filter((line) => line.type === 'open').length, 0);
      await until(page, () => !document.getElementById('rpGo').disabled, null, 'enabled after the failure');

      // Escape clicks the veil; so does a click beside the dialog.
      await page.keyboard.press('Escape');
      await until(page, () => document.getElementById('monthlyReportModal').hidden, null, 'closed by Escape');
      await openMonthly(page);
      await page.mouse.click(10, 10);
      await until(page, () => document.getElementById('monthlyReportModal').hidden, null, 'closed by the veil');
    });
  });

  it('shows the failures of the tags and of the figures', async () => {
    await withSession({
      settings: { tags },
      initScripts: [runtimeWrapper(`(command, args, invoke) => {
        if (command === 'list_tags') return Promise.reject('通道断开');
        if (command === 'get_monthly_report') return Promise.resolve({ ok: false, error: '年月无效' });
        return invoke(command, args);
      }`)],
    }, async (session, page) => {
      await openMonthly(page);
      assert.equal(await page.textContent('#rpTags'), '标签加载失败');
      await page.click('#rpGo');
      await toastStarting(page, '月报生成失败：');
      assert.deepEqual(await toastsOnScreen(page), ['err 月报生成失败：年月无效']);
      assert.equal(session.lines.some((line) => line.type === 'dialog'), false);
    });
  });

  it('refuses a month out of range before the size, and a document over 8 MiB before the dialog', async () => {
    await withSession({}, async (session, page) => {
      const answers = await page.evaluate(async () => {
        const limit = 8 * 1024 * 1024;
        const tooBig = 'x'.repeat(limit + 1);
        return [
          await window.api.exportReportHtml(2025, 13, tooBig),
          await window.api.exportReportHtml(2025, 3, tooBig),
          await window.api.exportReportHtml(2025, 3, 'x'.repeat(limit)),
        ];
      });
      assert.deepEqual(answers, [
        { ok: false, error: '年月无效（月份 1-12）' },
        { ok: false, error: '月报内容异常：超出体积上限' },
        { ok: false, canceled: true },
      ]);
      assert.equal(session.lines.filter((line) => line.type === 'dialog').length, 1, 'only the 8 MiB document asked');
    });
  });
});

// The saved document in a context of its own, from its file, with every request that is not
// for that file refused and recorded.
async function openSaved(path, viewport = { width: 1100, height: 900 }) {
  const context = await browser.newContext({ timezoneId: ZONE, viewport, offline: true });
  const requests = [];
  const url = pathToFileURL(path).href;
  await context.route('**/*', (route) => {
    const requested = route.request().url();
    if (requested === url) return route.continue();
    requests.push(requested);
    return route.abort();
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(url);
  return { context, page, requests, errors };
}

const tableRows = (page) => page.evaluate(() => [...document.querySelectorAll('#rpTbody tr')]
  .map((row) => [...row.cells].map((cell) => cell.textContent)));

// Last month's report as the dialog saves it, 出差 left out besides 假日; kept beside the
// screenshots (the desktop suite opens it in WebKitGTK).
const savedReport = join(shots, 'monthly-report.html');
async function saveLastMonthsReport() {
  await withSession({ settings: { tags }, ...splitByStatus(lastMonthsPlans()) },
  async (session, page) => {
    await openMonthly(page);
    const { year, month } = previousMonth();
    await page.selectOption('#rpYear', String(year));
    await page.selectOption('#rpMonth', String(month));
    await page.check('#rpTags input[data-tag="出差"]');
    mkdirSync(shots, { recursive: true });
    session.send({ op: 'dialog_answer', path: savedReport });
    await page.click('#rpGo');
    await toastStarting(page, '月报已生成并打开：');
  });
}

describe('the saved monthly document', { skip }, () => {
  before(async () => { if (!skip) await saveLastMonthsReport(); });

  it('shows its figures, charts and table from file:// with no network, data as text', async () => {
    const { context, page, requests, errors } = await openSaved(savedReport);
    try {
      const figures = await page.evaluate(() => [...document.querySelectorAll('.fig')]
        .map((figure) => [...figure.children].map((child) => child.textContent).join(' | ')));
      assert.deepEqual(figures, [
        '3 | 本月完成 | 按时 1 · 逾期 1',
        '1 | 按时完成 | 占完成总数 33.3%',
        '1 | 逾期完成 | 完成日期晚于提醒日期',
        '1 | 未完待办 | 本月到期未完成 · 已逾期 1',
        '33.3% | 逾期完成率 | 逾期完成 / 完成总数',
        '50.0% | 子项完成率 | 勾选 1/2 · 1 条含清单',
      ]);
      const charts = await page.evaluate(() => ({
        ring: [...document.querySelectorAll('svg.ring circle.seg title')].map((title) => title.textContent),
        middle: document.querySelector('svg.ring .ring-total').textContent,
        importance: [...document.querySelectorAll('.charts .card:nth-child(2) svg.bars title')].map((title) => title.textContent),
        tags: [...document.querySelectorAll('section.card:not(.charts *) svg.bars title')].map((title) => title.textContent),
        logo: document.querySelector('img.logo').naturalWidth,
      }));
      assert.deepEqual(charts, {
        ring: ['按时完成：1 条（33.3%）', '逾期完成：1 条（33.3%）', '无期限：1 条（33.3%）'],
        middle: '3',
        importance: ['一般：1 条', '中等：1 条', '重要：1 条', '紧急：0 条'],
        tags: ['会议：2 条', '学习：1 条'],
        logo: 96,
      });
      // The hostile title is a title: no image made, no script run.
      const rows = await tableRows(page);
      assert.deepEqual(rows.map((row) => row[0]), ['复盘', HOSTILE, 'Alpha 周报']);
      const { month } = previousMonth();
      assert.deepEqual(rows[2].slice(1), ['学习会议', '讨论 Budget', '重要', `${two(month)}-03 09:00`, `${two(month)}-04 00:05`, '逾期完成']);
      assert.deepEqual(rows[0].slice(1), ['—', '', '一般', '—', `${two(month)}-10 15:00`, '无期限']);
      assert.equal(await page.evaluate(() => document.querySelectorAll('img').length), 1);
      assert.equal(await page.evaluate(() => window.__hit), undefined);
      assert.equal(await page.textContent('#rpCount'), '3 条');
      mkdirSync(shots, { recursive: true });
      await page.screenshot({ path: join(shots, 'monthly-report.png'), fullPage: true });
      assert.deepEqual(requests, []);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  it('sorts with its carets, filters and switches tabs', async () => {
    const { context, page, requests, errors } = await openSaved(savedReport);
    try {
      const heading = (key) => `.rp-table th[data-k="${key}"]`;
      const caret = () => page.evaluate(() => [...document.querySelectorAll('.rp-table th')]
        .map((th) => `${th.dataset.k}${th.classList.contains('sorted') ? '*' : ''}:${th.querySelector('.arr path')?.getAttribute('d') ?? ''}`)
        .filter((text) => !text.endsWith(':')));
      await page.click(heading('result'));
      assert.deepEqual((await tableRows(page)).map((row) => row[6]), ['按时完成', '逾期完成', '无期限']);
      assert.deepEqual(await caret(), ['result*:M6.4 14.6 12 9l5.6 5.6']);
      await page.click(heading('result'));
      assert.deepEqual((await tableRows(page)).map((row) => row[6]), ['无期限', '逾期完成', '按时完成']);
      assert.deepEqual(await caret(), ['result*:M6.4 9.4 12 15l5.6-5.6']);
      await page.click(heading('importance'));
      assert.deepEqual((await tableRows(page)).map((row) => row[3]), ['一般', '中等', '重要']);
      assert.deepEqual(await caret(), ['importance*:M6.4 14.6 12 9l5.6 5.6']);

      await page.fill('#rpSearch', ' BUDGET ');
      assert.deepEqual((await tableRows(page)).map((row) => row[0]), ['Alpha 周报']);
      assert.equal(await page.textContent('#rpCount'), '1 条');
      await page.fill('#rpSearch', '会议');
      assert.deepEqual((await tableRows(page)).map((row) => row[0]), [HOSTILE, 'Alpha 周报']);
      await page.fill('#rpSearch', '一');  // only in the content's tick list
      assert.deepEqual(await tableRows(page), [['没有记录']]);
      assert.equal(await page.textContent('#rpCount'), '0 条');
      await page.fill('#rpSearch', '');

      await page.click('.rp-tab[data-tab="pend"]');
      assert.deepEqual(await caret(), [], 'a tab clears the sort');
      const pending = await tableRows(page);
      assert.deepEqual(pending.map((row) => [row[0], row[3], row.at(-1)]), [['beta 计划', '紧急', '已逾期']]);
      assert.equal(pending[0].length, 6, 'no completion column');
      assert.equal(await page.isVisible('.rp-table th.col-done'), false);
      assert.equal(await page.evaluate(() => document.querySelector('.rp-tab.active').dataset.tab), 'pend');
      await page.click('.rp-tab[data-tab="done"]');
      assert.equal(await page.isVisible('.rp-table th.col-done'), true);
      assert.equal((await tableRows(page)).length, 3);
      assert.deepEqual(requests, []);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

// This week's Monday in Shanghai, as [year, month, day] shifted by `days`.
function mondayPlus(days) {
  const today = shanghaiToday();
  const sinceMonday = (today.weekday + 6) % 7;
  const date = new Date(Date.UTC(today.year, today.month - 1, today.day - sinceMonday + days));
  return [date.getUTCFullYear(), date.getUTCMonth() + 1, date.getUTCDate()];
}
const dayText = ([year, month, day]) => `${year}-${two(month)}-${two(day)}`;

function thisWeeksPlans() {
  return biweeklyPlans((days, hour) => shanghai(...mondayPlus(days), hour));
}

// Records the arguments of every get_biweekly_report in window.__biweekly.
const RECORD_BIWEEKLY = runtimeWrapper(`(command, args, invoke) => {
  if (command === 'get_biweekly_report') (window.__biweekly = window.__biweekly || []).push(args.excluded);
  return invoke(command, args);
}`);

async function openBiweekly(page) {
  await page.click('#btnBiweeklyReport');
  await page.waitForSelector('#biweeklyReportModal.show');
  await until(page, () => !document.getElementById('bwGo').disabled, null, 'tags loaded');
}

describe('biweekly report dialog', { skip }, () => {
  it('shows the periods and counts, follows the boxes after a quiet 180 ms, and saves the document', async () => {
    await withSession({ clock: true, settings: { tags }, ...splitByStatus(thisWeeksPlans()), initScripts: [RECORD_BIWEEKLY] },
    async (session, page) => {
      await openBiweekly(page);
      const periods = await page.evaluate(() => [...document.querySelectorAll('#bwPeriods .bw-period')].map((line) => line.textContent));
      assert.deepEqual(periods, [
        `上两周：${dayText(mondayPlus(-14))} ~ ${dayText(mondayPlus(-1))}`,
        `本周：${dayText(mondayPlus(0))} ~ ${dayText(mondayPlus(6))}`,
        `下双周（本周+下周）：${dayText(mondayPlus(0))} ~ ${dayText(mondayPlus(13))}`,
      ]);
      const counts = () => page.textContent('#bwCounts');
      assert.equal(await counts(), '一、重点跟踪事项 1 条；二、上双周工作完成情况 2 条（已完成 1 / 未完成 1）；三、下双周工作计划 1 条。');
      const fileName = `双周例会汇报材料_${dayText(mondayPlus(-14)).replaceAll('-', '')}-${dayText(mondayPlus(-1)).replaceAll('-', '')}.docx`;
      assert.equal(await page.textContent('#bwFile'), fileName);
      // Without a stored choice the tags marked for the monthly report are taken.
      assert.deepEqual(await dialogState(page, 'bwTags', 'bwGo'), { boxes: ['会议', '学习', '出差', '假日*'], go: [false, '生成并保存'] });
      await shoot(page, 'report-biweekly-light.png');

      // Two quick ticks ask once, 180 ms after the second; nothing is stored meanwhile.
      await session.context.clock.pauseAt(Date.now() + 1000);
      const asked = () => page.evaluate(() => window.__biweekly.length);
      assert.equal(await asked(), 1);
      await page.check('#bwTags input[data-tag="学习"]');
      await session.context.clock.runFor(100);
      await page.check('#bwTags input[data-tag="出差"]');
      await session.context.clock.runFor(179);
      assert.equal(await asked(), 1);
      await session.context.clock.runFor(1);
      await until(page, () => window.__biweekly.length === 2, null, 'counts asked');
      assert.deepEqual(await page.evaluate(() => window.__biweekly), [null, ['学习', '出差', '假日']]);
      await until(page, (text) => document.getElementById('bwCounts').textContent === text,
                  '一、重点跟踪事项 1 条；二、上双周工作完成情况 0 条（已完成 0 / 未完成 0）；三、下双周工作计划 0 条。', 'counts');
      assert.equal(session.readJson('settings.json').biweeklyExcludedTags, undefined);
      await session.context.clock.resume();

      const target = join(session.dataHome, '双周报.docx');
      session.send({ op: 'dialog_answer', path: target });
      await page.click('#bwGo');
      await toastStarting(page, '双周报已生成并打开：');
      assert.deepEqual((await toastsOnScreen(page)).at(-1), `ok 双周报已生成并打开：${target}`);
      const dialog = session.lines.find((line) => line.type === 'dialog');
      assert.deepEqual([dialog.title, dialog.proposed], ['导出双周报（Word）', fileName]);
      assert.deepEqual(session.lines.filter((line) => line.type === 'open').map((line) => line.path), [target]);
      assert.equal(readFileSync(target).subarray(0, 4).toString('latin1'), 'PK\u0003\u0004');
      const settings = session.readJson('settings.json');
      assert.deepEqual(settings.biweeklyExcludedTags, ['学习', '出差', '假日']);
      assert.deepEqual(settings.tags.map((entry) => entry.noReport), [false, false, false, true], 'the monthly choice stays');
      await until(page, () => document.getElementById('biweeklyReportModal').hidden, null, 'dialog closed');

      // The stored choice is the next opening's default.
      await openBiweekly(page);
      assert.deepEqual((await dialogState(page, 'bwTags', 'bwGo')).boxes, ['会议', '学习*', '出差*', '假日*']);
    });
  });

  it('opens nothing when the figures cannot be read, and stays open after a cancel', async () => {
    await withSession({
      settings: { tags },
      initScripts: [runtimeWrapper(`(command, args, invoke) => {
        if (command === 'get_biweekly_report' && !window.__failedOnce) {
          window.__failedOnce = true;
          return Promise.reject('通道断开');
        }
        return invoke(command, args);
      }`)],
    }, async (session, page) => {
      await page.click('#btnBiweeklyReport');
      await toastStarting(page, '双周报数据读取失败');
      assert.equal(await page.evaluate(() => document.getElementById('biweeklyReportModal').hidden), true);
      await openBiweekly(page);
      await page.click('#bwGo');
      await session.waitFor((line) => line.type === 'dialog');
      await until(page, () => !document.getElementById('bwGo').disabled, null, 'enabled after the cancel');
      assert.equal(await page.isVisible('#biweeklyReportModal'), true);
      assert.deepEqual(await toastsOnScreen(page), ['err 双周报数据读取失败']);
      // The boxes as loaded were sent and stored, though the save was cancelled.
      assert.deepEqual(session.readJson('settings.json').biweeklyExcludedTags, ['假日']);
    });
  });
});

describe('report dialogs in the dark theme', { skip }, () => {
  it('are photographed', async () => {
    await withSession({ settings: { tags, theme: 'dark' }, ...splitByStatus(thisWeeksPlans()) },
    async (session, page) => {
      await openMonthly(page);
      await shoot(page, 'report-monthly-dark.png');
      await page.keyboard.press('Escape');
      await until(page, () => document.getElementById('monthlyReportModal').hidden, null, 'closed');
      await openBiweekly(page);
      await shoot(page, 'report-biweekly-dark.png');
    });
  });
});
