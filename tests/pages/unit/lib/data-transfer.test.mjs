// The JSON export's names, choices and ranges (in two zones), the import's summary toast and
// the backup list's rows.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import {
  backupRows, exportFileName, exportMonthChoices, exportRange, exportYearChoices, importSummary, rangeHasPlans,
  restoreQuestion,
} from '../../../../pages/js/lib/data-transfer.js';
import { inZone } from '../zones.mjs';

it('proposes the file names of every export', () => {
  const today = new Date(2025, 0, 5, 23, 30);
  assert.equal(exportFileName(today), 'Vaskel数据-20250105.json');
  assert.equal(exportFileName(today, { days: 7 }), 'Vaskel数据-20250105-近7天.json');
  assert.equal(exportFileName(today, { days: 30 }), 'Vaskel数据-20250105-近30天.json');
  assert.equal(exportFileName(today, { granularity: 'month', year: 2024, month: 3 }), 'Vaskel数据-20250105-2024年03月.json');
  assert.equal(exportFileName(today, { granularity: 'year', year: 2024, month: 3 }), 'Vaskel数据-20250105-2024年.json');
});

it('offers 26 years from five ahead down to twenty back, and twelve two-digit months', () => {
  const today = new Date(2025, 5, 15);
  const years = exportYearChoices(today);
  assert.equal(years.length, 26);
  assert.deepEqual([years[0].label, years[25].label], ['2030 年', '2005 年']);
  assert.deepEqual(years.filter((choice) => choice.selected).map((choice) => choice.value), [2025]);
  const months = exportMonthChoices(today);
  assert.deepEqual(months.map((choice) => choice.label).slice(0, 2), ['01 月', '02 月']);
  assert.deepEqual(months.map((choice) => choice.value).slice(-1), [12]);
  assert.deepEqual(months.filter((choice) => choice.selected).map((choice) => choice.value), [6]);
});

it('spans the local month or year, both ends included, in every zone', () => {
  const cases = [
    ['Asia/Shanghai', 'month', 2025, 6, '2025-05-31T16:00:00.000Z', '2025-06-30T15:59:59.999Z'],
    ['Asia/Shanghai', 'year', 2024, 1, '2023-12-31T16:00:00.000Z', '2024-12-31T15:59:59.999Z'],
    ['Asia/Shanghai', 'month', 2024, 2, '2024-01-31T16:00:00.000Z', '2024-02-29T15:59:59.999Z'],
    // March in New York begins in winter time and ends in summer time.
    ['America/New_York', 'month', 2025, 3, '2025-03-01T05:00:00.000Z', '2025-04-01T03:59:59.999Z'],
    ['America/New_York', 'year', 1970, 12, '1970-01-01T05:00:00.000Z', '1971-01-01T04:59:59.999Z'],
  ];
  for (const [zone, granularity, year, month, from, to] of cases) {
    inZone(zone, () => {
      const range = exportRange(granularity, year, month);
      assert.deepEqual([new Date(range.from).toISOString(), new Date(range.to).toISOString()], [from, to],
                       `${zone} ${granularity} ${year}-${month}`);
    });
  }
  for (const [year, month] of [[1969, 1], [10000, 1], [2025, 0], [2025, 13], [2025.5, 1], [NaN, 1], [2025, NaN]]) {
    assert.equal(exportRange('month', year, month), null, `${year}-${month}`);
  }
});

it('finds a plan in the range only by an instant inside it', () => {
  const range = { from: 1000, to: 2000 };
  const at = (plan) => plan.at;
  assert.equal(rangeHasPlans([{ at: 999 }, { at: 2001 }, { at: NaN }], range, at), false);
  assert.equal(rangeHasPlans([{ at: NaN }, { at: 1000 }], range, at), true);
  assert.equal(rangeHasPlans([{ at: 2000 }], range, at), true);
  assert.equal(rangeHasPlans([], range, at), false);
});

it('sums up an import with only the counters that are not zero', () => {
  const answer = (counters) => ({ ok: true, added: 0, updated: 0, kept: 0, skipped: 0, revivedSuppressed: 0, tombDeleted: 0, ...counters });
  assert.equal(importSummary(answer({ added: 3 })), '导入完成：新增 3 条，更新 0 条');
  assert.equal(importSummary(answer({ added: 1, updated: 2, kept: 4, skipped: 5 })),
               '导入完成：新增 1 条，更新 2 条，保留本地 4 条（本地更新），跳过 5 条无效');
  assert.equal(importSummary(answer({ revivedSuppressed: 2 })), '导入完成：新增 0 条，更新 0 条，拦截 2 条已删数据（未复活）');
  assert.equal(importSummary(answer({ tombDeleted: 1 })), '导入完成：新增 0 条，更新 0 条，按对方记录删除 1 条');
  assert.equal(importSummary(answer({ kept: 1, revivedSuppressed: 2, tombDeleted: 3 })),
               '导入完成：新增 0 条，更新 0 条，保留本地 1 条（本地更新），拦截 2 条已删数据（未复活），按对方记录删除 3 条');
});

it('lists the backups as the back end answered them, skipping entries without a name', () => {
  assert.deepEqual(backupRows([
    { name: '20250314-093005', at: '2025-03-14 09:30:05', planCount: 3 },
    { name: 'import-before-20250101-000000', at: 'import-before-20250101-000000', planCount: 0 },
    { name: 'x' },
    { at: 'nameless' },
    null,
  ]), [
    { name: '20250314-093005', at: '2025-03-14 09:30:05', count: '3 条计划' },
    { name: 'import-before-20250101-000000', at: 'import-before-20250101-000000', count: '0 条计划' },
    { name: 'x', at: 'x', count: '0 条计划' },
  ]);
  assert.deepEqual(backupRows(null), []);
  assert.equal(restoreQuestion('20250314-093005'), '确定用备份「20250314-093005」覆盖当前数据吗？当前数据会先自动备份一份。');
});
