// The report dialogs' choices and texts.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import {
  biweeklyCountsText, biweeklyPeriodLines, failureText, monthChoices, yearChoices,
} from '../../../../pages/js/lib/report-dialogs.js';

it('offers five years back and one ahead, and the twelve months, the current ones selected', () => {
  const today = new Date(2025, 11, 31, 23, 59);
  assert.deepEqual(yearChoices(today).map((choice) => `${choice.value}${choice.selected ? '*' : ''}:${choice.label}`),
                   ['2020:2020 年', '2021:2021 年', '2022:2022 年', '2023:2023 年', '2024:2024 年', '2025*:2025 年', '2026:2026 年']);
  const months = monthChoices(today);
  assert.equal(months.length, 12);
  assert.deepEqual([months[0].label, months[11].label], ['1 月', '12 月']);
  assert.deepEqual(months.filter((choice) => choice.selected).map((choice) => choice.value), [12]);
});

it('writes the biweekly counts, missing numbers as 0', () => {
  assert.equal(biweeklyCountsText({ sec1: 2, sec2: 5, sec2_done: 3, sec2_open: 2, sec3: 4 }),
               '一、重点跟踪事项 2 条；二、上双周工作完成情况 5 条（已完成 3 / 未完成 2）；三、下双周工作计划 4 条。');
  assert.equal(biweeklyCountsText(null),
               '一、重点跟踪事项 0 条；二、上双周工作完成情况 0 条（已完成 0 / 未完成 0）；三、下双周工作计划 0 条。');
});

it('writes the three periods, a missing date as —', () => {
  assert.deepEqual(biweeklyPeriodLines({ prev: ['2025-05-26', '2025-06-08'], week: ['2025-06-09'], next: 'x' }),
                   ['上两周：2025-05-26 ~ 2025-06-08', '本周：2025-06-09 ~ —', '下双周（本周+下周）：— ~ —']);
});

it('reads the text of a refusal or of a thrown error', () => {
  assert.equal(failureText({ ok: false, error: '年月无效' }), '年月无效');
  assert.equal(failureText({ ok: false }), '未知错误');
  assert.equal(failureText(null), 'null');
  assert.equal(failureText(new Error('断开')), '断开');
  assert.equal(failureText('拒绝'), '拒绝');
});
