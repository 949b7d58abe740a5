// exportExcel of the bridge with the real spreadsheet library: the rows, the sheet, the two
// commands and their answers.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { describe, it } from 'node:test';

import { FakeRuntime, makeWindow, plain, recordingConsole, runScript } from './page_sandbox.mjs';

process.env.TZ = 'Asia/Shanghai';
const XLSX = createRequire(import.meta.url)('xlsx');

function loadBridge() {
  const runtime = new FakeRuntime();
  const window = makeWindow({ console: recordingConsole().console, btoa, XLSX });
  window.__VASKEL__ = runtime.object();
  runScript(window, 'js/shell-shim.js');
  return { window, runtime };
}

const PLANS = [
  { id: 'p1', title: '周会', content: '- [ ] 议题', summary: '', importance: 5,
    remindAt: '2026-12-21T01:30:00.000Z', repeat: 'weekly', status: 'pending',
    createdAt: '2026-12-20T16:05:00.000Z', snoozed: 2, tags: ['会议', '汇报'] },
  { id: 'p2', title: '体检', importance: 7, status: 'done', repeat: 'yearly',
    completedAt: '2026-12-01T00:00:00.000Z', remindAt: 'not a time', tags: '健康' },
];

function sheetOf(base64) {
  const book = XLSX.read(Buffer.from(base64, 'base64'), { type: 'buffer', cellStyles: true });
  assert.deepEqual(book.SheetNames, ['工作计划']);
  return book.Sheets['工作计划'];
}

describe('exportExcel', () => {
  it('writes one sheet of 13 columns in list order through the two commands', async () => {
    const { window, runtime } = loadBridge();
    runtime.answers.set('excel_pick_save', '/home/u/工作计划.xlsx');
    runtime.answers.set('write_file_b64', { ok: true });
    const answer = await window.api.exportExcel(PLANS);
    assert.deepEqual(plain(answer), { ok: true, count: 2 });

    const [pick, write] = runtime.commandCalls();
    assert.equal(pick.command, 'excel_pick_save');
    assert.match(pick.args.defaultName, /^工作计划-\d{8}\.xlsx$/);
    assert.equal(write.command, 'write_file_b64');
    assert.equal(write.args.path, '/home/u/工作计划.xlsx');

    const sheet = sheetOf(write.args.dataB64);
    const rows = XLSX.utils.sheet_to_json(sheet, { header: 1, defval: '' });
    assert.deepEqual(rows, [
      ['ID', '序号', '标题', '内容', '小结', '重要性', '提醒时间', '重复', '状态', '创建时间',
       '完成时间', '稍后次数', '标签'],
      ['p1', 1, '周会', '- [ ] 议题', '', '紧急(5)', '2026-12-21 09:30', '每周', '进行中',
       '2026-12-21 00:05', '', 2, '会议、汇报'],
      ['p2', 2, '体检', '', '', '中等(7)', '', '不重复', '已完成', '', '2026-12-01 08:00', 0, ''],
    ]);
    assert.equal(sheet.B2.t, 'n', '序号 is a number');
    assert.equal(sheet.L2.t, 'n', '稍后次数 is a number');
    assert.deepEqual(sheet['!cols'].map((column) => [column.wch, !!column.hidden]),
                     [[20, true], [6, false], [30, false], [44, false], [36, false], [12, false],
                      [18, false], [9, false], [10, false], [18, false], [18, false], [9, false],
                      [18, false]]);
  });

  it('answers cancelled, or the write answer, or a default error', async () => {
    const cases = [
      [null, undefined, { ok: false, canceled: true }, 1],
      ['/tmp/a.xlsx', { ok: false, error: '仅允许写入 .xlsx 文件' },
       { ok: false, error: '仅允许写入 .xlsx 文件' }, 2],
      ['/tmp/a.xlsx', null, { ok: false, error: '写入失败' }, 2],
    ];
    for (const [path, written, expected, calls] of cases) {
      const { window, runtime } = loadBridge();
      runtime.answers.set('excel_pick_save', path);
      runtime.answers.set('write_file_b64', written);
      assert.deepEqual(plain(await window.api.exportExcel(PLANS)), expected);
      assert.equal(runtime.commandCalls().length, calls);
    }
  });

  it('encodes a workbook larger than one 32 KiB slice intact', async () => {
    const { window, runtime } = loadBridge();
    runtime.answers.set('excel_pick_save', '/tmp/big.xlsx');
    runtime.answers.set('write_file_b64', { ok: true });
    const many = Array.from({ length: 600 }, (_, i) => ({ id: `id${i}`, title: `计划 ${i} ${'长'.repeat(40)}` }));
    assert.deepEqual(plain(await window.api.exportExcel(many)), { ok: true, count: 600 });
    const base64 = runtime.commandCalls()[1].args.dataB64;
    assert.ok(Buffer.from(base64, 'base64').length > 3 * 32768, 'spans several slices');
    const rows = XLSX.utils.sheet_to_json(sheetOf(base64));
    assert.equal(rows.length, 600);
    assert.equal(rows[599]['标题'], `计划 599 ${'长'.repeat(40)}`);
  });
});
