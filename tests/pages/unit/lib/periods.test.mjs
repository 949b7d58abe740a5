// Periods and lateness in two zones: the week from Monday, both daylight-saving days, plans
// dated by createdAt when remindAt is missing or unreadable, and unreadable dates only in
// "all".
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { createDateCaches } from '../../../../pages/js/lib/date-cache.js';
import {
  CATEGORIES, inCategory, isOverdue, overdueDays, overdueLabel, periodBounds,
} from '../../../../pages/js/lib/periods.js';
import { ZONES, inZone, local } from '../zones.mjs';

const iso = (ms) => new Date(ms).toISOString();

function categoriesOf(plan, now, dates) {
  const bounds = periodBounds(now, dates);
  return CATEGORIES.filter((category) => inCategory(plan, category, bounds, dates));
}

describe('periodBounds', () => {
  it('starts the week at Monday midnight, on a Monday, a Sunday and across both changes', () => {
    const rows = [
      // now, Monday of its week, the next Monday
      [[2024, 3, 4, 9], [2024, 3, 4], [2024, 3, 11]],    // a Monday; the spring change on the 10th
      [[2024, 3, 10, 12], [2024, 3, 4], [2024, 3, 11]],  // a Sunday, the spring change itself
      [[2024, 11, 3, 23, 30], [2024, 10, 28], [2024, 11, 4]], // the autumn change, a Sunday
      [[2024, 1, 1, 0, 0], [2024, 1, 1], [2024, 1, 8]],  // midnight of a Monday
      [[2023, 12, 31, 18], [2023, 12, 25], [2024, 1, 1]], // a Sunday, the year's last day
    ];
    for (const zone of ZONES) {
      inZone(zone, () => {
        for (const [now, monday, next] of rows) {
          const bounds = periodBounds(local(...now), createDateCaches());
          assert.equal(bounds.weekStart, local(...monday), `${zone} ${now}`);
          assert.equal(bounds.weekEnd, local(...next), `${zone} ${now}`);
          assert.equal(bounds.today0, local(now[0], now[1], now[2]), `${zone} ${now}`);
          assert.equal(bounds.year, now[0]);
          assert.equal(bounds.month, now[1] - 1);
        }
      });
    }
  });
});

describe('inCategory', () => {
  it('dates a plan by remindAt, else createdAt, and puts an unreadable date only in "all"', () => {
    for (const zone of ZONES) {
      inZone(zone, () => {
        const now = local(2024, 3, 13, 10);  // a Wednesday
        const rows = [
          ['due today', { remindAt: iso(local(2024, 3, 13, 18)) }, ['today', 'week', 'month', 'year', 'all']],
          ['due next Monday', { remindAt: iso(local(2024, 3, 18, 9)) }, ['month', 'year', 'all']],
          ['due last Sunday', { status: 'done', remindAt: iso(local(2024, 3, 10, 9)) }, ['month', 'year', 'all']],
          ['overdue from last month', { remindAt: iso(local(2024, 2, 20, 9)) }, ['today', 'year', 'all']],
          ['overdue from this Monday', { remindAt: iso(local(2024, 3, 11, 9)) }, ['today', 'week', 'month', 'year', 'all']],
          ['done last month', { status: 'done', remindAt: iso(local(2024, 2, 20, 9)) }, ['year', 'all']],
          ['no remindAt, created today', { remindAt: '', createdAt: iso(local(2024, 3, 13, 8)) }, ['today', 'week', 'month', 'year', 'all']],
          ['unreadable remindAt, created today', { remindAt: 'soon', createdAt: iso(local(2024, 3, 13, 8)) }, ['today', 'week', 'month', 'year', 'all']],
          ['nothing readable', { remindAt: 'soon', createdAt: 'long ago' }, ['all']],
          ['no dates at all', {}, ['all']],
          ['next year', { remindAt: iso(local(2025, 1, 2, 9)) }, ['all']],
        ];
        for (const [name, fields, expected] of rows) {
          const plan = { status: 'pending', ...fields };
          assert.deepEqual(categoriesOf(plan, now, createDateCaches()), expected, `${zone}: ${name}`);
        }
        assert.equal(inCategory({ remindAt: iso(now) }, 'decade', periodBounds(now)), false);
      });
    }
  });
});

describe('isOverdue, overdueDays and overdueLabel', () => {
  it('count whole local days, also across a daylight-saving change', () => {
    inZone('America/New_York', () => {
      const now = local(2024, 3, 11, 10);
      const rows = [
        [local(2024, 3, 11, 9), 0, '已逾期'],
        [local(2024, 3, 10, 23), 1, '昨天到期'],
        [local(2024, 3, 9, 10), 2, '逾期 2 天'],   // over the 23-hour day
        [local(2024, 2, 10, 10), 30, '逾期 30 天'],
      ];
      for (const [remind, days, label] of rows) {
        const plan = { status: 'pending', remindAt: iso(remind) };
        const dates = createDateCaches();
        assert.equal(isOverdue(plan, now, dates), true);
        assert.equal(overdueDays(plan, now, dates), days, label);
        assert.equal(overdueLabel(plan, now, dates), label);
      }
    });
  });

  it('never call a plan overdue that is done, due later or without a readable time', () => {
    const now = Date.UTC(2024, 2, 11, 10);
    const rows = [
      [{ status: 'done', remindAt: iso(now - 60000) }, false],
      [{ status: 'pending', remindAt: iso(now + 60000) }, false],
      [{ status: 'pending', remindAt: '' }, false],
      [{ status: 'pending', remindAt: 'yesterday' }, false],
      [{ status: 'pending' }, false],
      [{ status: 'pending', remindAt: iso(now - 1) }, true],
      [{ remindAt: iso(now - 1) }, true],
    ];
    for (const [plan, expected] of rows) {
      assert.equal(isOverdue(plan, now, createDateCaches()), expected, JSON.stringify(plan));
    }
  });
});
