// The Excel export against the real back end: the list as the list view computes it (also
// while the month view is on screen) saved through the scripted dialog and read back by
// another reader (Python's openpyxl), the library loaded only when an export runs, the empty
// list, a cancel, and "write_file_b64" refusing what the dialog did not grant.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { plan } from '../fixtures/plans.mjs';
import { ShellSession, browserShellBuilt, launchChromium, until } from './harness.mjs';

const skip = !browserShellBuilt() && 'the browser shell is not built (set VASKEL_BUILD)';
let browser;

before(async () => { if (!skip) browser = await launchChromium(); });
after(async () => { await browser?.close(); });

const ZONE = 'Asia/Shanghai';

// The workbook as openpyxl reads it: sheet names, rows, cell kinds, and the column widths in
// whole characters (a width carries the cell padding on top) with the hidden flags.
const READER = `
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book[book.sheetnames[0]]
rows = [['' if cell.value is None else cell.value for cell in row] for row in sheet.iter_rows()]
kinds = [[cell.data_type for cell in row] for row in sheet.iter_rows(min_row=2)]
columns = {letter: [int(dimension.width or 0), bool(dimension.hidden)] for letter, dimension in sheet.column_dimensions.items()}
print(json.dumps({"sheets": book.sheetnames, "rows": rows, "kinds": kinds, "columns": columns}, ensure_ascii=False))
`;
// Debian's python3, which python3-openpyxl belongs to, whatever else is first on PATH.
const readWorkbook = (path) => JSON.parse(execFileSync('/usr/bin/python3', ['-c', READER, path], { encoding: 'utf8' }));

// Today's date in Shanghai, and an instant at a wall-clock time of that day.
function shanghaiToday() {
  const date = new Date(Date.now() + 8 * 3600000);
  return { year: date.getUTCFullYear(), month: date.getUTCMonth() + 1, day: date.getUTCDate() };
}
const two = (number) => String(number).padStart(2, '0');

const TOASTS = `document.addEventListener('DOMContentLoaded', () => {
  window.__toasts = [];
  const column = document.getElementById('toasts');
  if (column) new MutationObserver((changes) => {
    for (const change of changes) for (const toast of change.addedNodes) {
      window.__toasts.push((toast.classList.contains('err') ? 'err ' : 'ok ') + toast.textContent);
    }
  }).observe(column, { childList: true });
});`;

describe('Excel export', { skip }, () => {
  it('saves the list in its order as a workbook that another reader reads back', async () => {
    const { year, month, day } = shanghaiToday();
    const at = (hour, minute) => Date.UTC(year, month - 1, day, hour - 8, minute);
    const dayText = `${year}-${two(month)}-${two(day)}`;
    const plans = [
      plan({ id: 'p-late', title: '周会', content: '- [ ] 议题', summary: '准时', importance: 5, remindAt: at(23, 30),
             repeat: 'weekly', snoozed: 2, tags: ['会议', '汇报'], createdAt: Date.UTC(2024, 0, 2, 1, 5) }),
      plan({ id: 'p-early', title: '<b>早报</b>', importance: 2, remindAt: at(0, 15), repeat: 'monthly' }),
      plan({ id: 'p-next-year', title: '明年', remindAt: Date.UTC(year + 1, 0, 5) }),
    ];
    const archive = [plan({ id: 'p-done', title: '已办', status: 'done', importance: 4, remindAt: at(8, 0), completedAt: at(9, 45), repeat: 'daily' })];
    const session = await ShellSession.start(browser, { timezoneId: ZONE, plans, archive, initScripts: [TOASTS] });
    try {
      const page = await session.mainPage();
      if (await page.$('.overdue-notice')) await page.keyboard.press('Escape');
      const loaded = () => page.evaluate(() => [typeof window.XLSX, document.querySelectorAll('script[src="vendor/xlsx.full.min.js"]').length]);
      assert.deepEqual(await loaded(), ['undefined', 0], 'not loaded before an export');

      // Cancelled: nothing is told and nothing written.
      await page.click('#btnExport');
      const dialog = await session.waitFor((line) => line.type === 'dialog');
      assert.deepEqual([dialog.kind, dialog.title, dialog.proposed], ['save', '导出 Excel', `工作计划-${year}${two(month)}${two(day)}.xlsx`]);
      assert.deepEqual(await loaded(), ['object', 1]);

      // The month view is on screen; the export takes today's list in the list's order.
      const target = join(session.dataHome, '工作计划.xlsx');
      session.send({ op: 'dialog_answer', path: target });
      await page.click('#btnExport');
      await until(page, () => window.__toasts.length > 0, null, 'the toast');
      assert.deepEqual(await page.evaluate(() => window.__toasts), ['ok 已导出 3 条计划到 Excel'], 'the cancel told nothing');
      assert.deepEqual(await loaded(), ['object', 1], 'loaded once');

      const book = readWorkbook(target);
      assert.deepEqual(book.sheets, ['工作计划']);
      assert.deepEqual(book.rows, [
        ['ID', '序号', '标题', '内容', '小结', '重要性', '提醒时间', '重复', '状态', '创建时间', '完成时间', '稍后次数', '标签'],
        ['p-early', 1, '<b>早报</b>', null, null, '一般(2)', `${dayText} 00:15`, '每月', '进行中', '2024-01-02 09:00', null, 0, null],
        ['p-done', 2, '已办', null, null, '重要(4)', `${dayText} 08:00`, '每天', '已完成', '2024-01-02 09:00', `${dayText} 09:45`, 0, null],
        ['p-late', 3, '周会', '- [ ] 议题', '准时', '紧急(5)', `${dayText} 23:30`, '每周', '进行中', '2024-01-02 09:05', null, 2, '会议、汇报'],
      ].map((row) => row.map((value) => (value === null ? '' : value))));
      // Numbers as numbers, the rest as text.
      for (const kinds of book.kinds) assert.deepEqual([kinds[1], kinds[11], kinds[2], kinds[6]], ['n', 'n', 's', 's']);
      assert.deepEqual(book.columns.A, [20, true], 'the ID column is there, hidden');
      assert.deepEqual(['B', 'C', 'D', 'M'].map((letter) => book.columns[letter]), [[6, false], [30, false], [44, false], [18, false]]);

      // The write takes only the path the last dialog returned, and only once.
      const written = readFileSync(target);
      const refusals = await page.evaluate(async (path) => {
        const write = (target) => window.__VASKEL__.invoke('write_file_b64', { path: target, dataB64: 'UEsDBA==' });
        return [await write(path), await write('/tmp/vaskel-elsewhere.xlsx'), await write('工作计划.xlsx'), await write('/tmp/a.xls')];
      }, target);
      assert.deepEqual(refusals, [
        { ok: false, error: '非法的文件路径' }, { ok: false, error: '非法的文件路径' },
        { ok: false, error: '非法的文件路径' }, { ok: false, error: '仅允许写入 .xlsx 文件' },
      ]);
      assert.deepEqual(readFileSync(target), written);
      assert.equal(existsSync('/tmp/vaskel-elsewhere.xlsx'), false);

      // An empty list: told, and no dialog.
      await page.click('.view-switch .vs-btn[data-view="list"]');
      await page.fill('#fKeyword', '没有这样的计划');
      await page.click('#btnQuery');
      await until(page, () => document.getElementById('planList').textContent.includes('没有符合条件的计划'), null, 'the empty list');
      const dialogs = session.lines.filter((line) => line.type === 'dialog').length;
      await page.click('#btnExport');
      await until(page, () => window.__toasts.length > 1, null, 'the empty toast');
      assert.equal((await page.evaluate(() => window.__toasts)).at(-1), 'err 当前没有可导出的计划');
      assert.equal(session.lines.filter((line) => line.type === 'dialog').length, dialogs);
      assert.deepEqual(session.pageErrors, []);
    } finally {
      await session.stop();
    }
  });

  it('tells a library that cannot be loaded, tries it again next time, and tells a failing write', async () => {
    const session = await ShellSession.start(browser, {
      timezoneId: ZONE,
      plans: [plan({ remindAt: Date.now() + 3600000 })],
      initScripts: [TOASTS],
    });
    try {
      const page = await session.mainPage();
      await page.route('**/vendor/xlsx.full.min.js', (route) => route.abort());
      await page.click('#btnExport');
      await until(page, () => window.__toasts.length > 0, null, 'the toast');
      assert.deepEqual(await page.evaluate(() => [window.__toasts, document.querySelectorAll('script[src="vendor/xlsx.full.min.js"]').length]),
                       [['err 导出失败：SheetJS 加载失败'], 0]);
      assert.equal(session.lines.some((line) => line.type === 'dialog'), false);

      await page.unroute('**/vendor/xlsx.full.min.js');
      session.send({ op: 'dialog_answer', path: join(session.dataHome, 'gone', 'a.xlsx') });
      await page.click('#btnExport');
      await until(page, () => window.__toasts.length > 1, null, 'the second toast');
      assert.match((await page.evaluate(() => window.__toasts))[1], /^err 导出失败：创建临时文件失败: /);
      assert.deepEqual(session.pageErrors, []);
    } finally {
      await session.stop();
    }
  });
});
