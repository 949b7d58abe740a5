// The sidebar's figures: a period's done, pending and overdue plans, the plans of a period
// carrying each tag, and the completion ring.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { createDateCaches } from '../../../../pages/js/lib/date-cache.js';
import { markupText } from '../../../../pages/js/lib/html.js';
import { categoryCounts, tagCounts } from '../../../../pages/js/lib/plan-counts.js';
import { periodBounds } from '../../../../pages/js/lib/periods.js';
import { progressRing } from '../../../../pages/js/lib/progress-ring.js';
import { inZone, local } from '../zones.mjs';

const iso = (ms) => new Date(ms).toISOString();

describe('categoryCounts and tagCounts', () => {
  it('count an overdue plan from last week in today and all, not in this week', () => {
    inZone('Asia/Shanghai', () => {
      const now = local(2024, 5, 15, 10); // a Wednesday
      const plans = [
        { status: 'pending', remindAt: iso(local(2024, 5, 8, 9)), tags: ['会议'] },       // overdue, last week
        { status: 'pending', remindAt: iso(local(2024, 5, 15, 18)), tags: ['会议', '会议'] }, // today
        { status: 'done', remindAt: iso(local(2024, 5, 14, 9)), tags: ['学习'] },          // this week
        { status: 'pending', remindAt: '', createdAt: iso(local(2024, 1, 2, 9)), tags: [] }, // this year
        null,
      ];
      const dates = createDateCaches();
      const bounds = periodBounds(now, dates);
      const counts = (category) => categoryCounts(plans, category, bounds, dates);
      assert.deepEqual(counts('today'), { all: 2, done: 0, pending: 2, overdue: 1 });
      assert.deepEqual(counts('week'), { all: 2, done: 1, pending: 1, overdue: 0 });
      assert.deepEqual(counts('all'), { all: 4, done: 1, pending: 3, overdue: 1 });
      assert.deepEqual(categoryCounts([], 'all', bounds, dates), { all: 0, done: 0, pending: 0, overdue: 0 });

      const tags = (category) => Object.fromEntries(tagCounts(plans, ['会议', '学习', '出差'], category, bounds, dates));
      assert.deepEqual(tags('today'), { 会议: 2, 学习: 0, 出差: 0 });
      assert.deepEqual(tags('week'), { 会议: 1, 学习: 1, 出差: 0 });
      assert.deepEqual(tags('year'), { 会议: 2, 学习: 1, 出差: 0 });
    });
  });
});

describe('progressRing', () => {
  it('draws the share of the circle to one decimal, the percentage in the centre', () => {
    const rows = [[0, '106.8', '0'], [0.5, '53.4', '50'], [1 / 3, '71.2', '33'], [1, '0.0', '100'],
                  [Number.NaN, '106.8', '0']];
    for (const [ratio, offset, text] of rows) {
      const markup = markupText(progressRing(ratio, 'var(--primary)'));
      assert.match(markup, /stroke-dasharray="106\.8"/, String(ratio));
      assert.match(markup, new RegExp(`stroke-dashoffset="${offset.replace('.', '\\.')}"`), String(ratio));
      assert.match(markup, new RegExp(`>${text}</text>`), String(ratio));
      assert.match(markup, /r="17"/);
      assert.match(markup, /style="stroke:var\(--primary\)"/);
    }
  });
});
