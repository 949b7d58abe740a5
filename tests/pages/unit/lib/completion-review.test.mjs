// The completion review's figures in two zones: today and this week from Monday midnight, a
// repeating plan counted by its lastDoneAt today in both, today's open plans (overdue ones
// included), and this week's order with plans lacking completedAt last.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { completionReview } from '../../../../pages/js/lib/completion-review.js';
import { createDateCaches } from '../../../../pages/js/lib/date-cache.js';
import { ZONES, inZone, local } from '../zones.mjs';

const iso = (ms) => new Date(ms).toISOString();

// Wednesday 2024-03-13 15:00 local; the week runs from Monday the 11th to Sunday the 17th.
function fixture() {
  const now = local(2024, 3, 13, 15);
  const plans = [
    { id: 'today-late', status: 'done', completedAt: iso(local(2024, 3, 13, 9)), importance: 5 },
    { id: 'monday', status: 'done', completedAt: iso(local(2024, 3, 11, 0, 0)) },
    { id: 'last-sunday', status: 'done', completedAt: iso(local(2024, 3, 10, 23, 59)) },
    { id: 'next-monday', status: 'done', completedAt: iso(local(2024, 3, 18, 0, 0)) },
    { id: 'today-early', status: 'done', completedAt: iso(local(2024, 3, 13, 0, 5)) },
    // Done without a completion time: counted in the total only.
    { id: 'no-time', status: 'done' },
    // Repeating, done today: in both counts, still open, so also today's to-do.
    { id: 'daily', status: 'pending', repeat: 'daily', lastDoneAt: iso(local(2024, 3, 13, 8)),
      remindAt: iso(local(2024, 3, 13, 18)) },
    { id: 'daily-yesterday', status: 'pending', repeat: 'weekly', lastDoneAt: iso(local(2024, 3, 12, 8)),
      remindAt: iso(local(2024, 3, 19, 8)) },
    // lastDoneAt on a plan that does not repeat tells nothing.
    { id: 'plain-last-done', status: 'pending', repeat: 'none', lastDoneAt: iso(local(2024, 3, 13, 8)),
      remindAt: iso(local(2024, 3, 20, 8)) },
    { id: 'overdue', status: 'pending', remindAt: iso(local(2024, 3, 1, 8)) },
    { id: 'tomorrow', status: 'pending', remindAt: iso(local(2024, 3, 14, 8)) },
    null,
  ];
  return { now, plans };
}

describe('completionReview', () => {
  it('counts today, the week from Monday, the open plans of today and the total', () => {
    for (const zone of ZONES) {
      inZone(zone, () => {
        const { now, plans } = fixture();
        const review = completionReview(plans, now, createDateCaches());
        assert.deepEqual(
          [review.doneToday, review.doneWeek, review.openToday, review.doneTotal],
          [3, 4, 2, 6], zone);
        assert.deepEqual(review.week.map(({ plan, today }) => `${plan.id}${today ? '*' : ''}`),
                         ['today-late*', 'today-early*', 'monday', 'daily*'], zone);
      });
    }
  });

  it('answers zeros and an empty week for no plans or a list that is not one', () => {
    for (const plans of [[], undefined, { length: 1 }]) {
      assert.deepEqual(completionReview(plans, Date.UTC(2024, 2, 13)),
                       { doneToday: 0, doneWeek: 0, openToday: 0, doneTotal: 0, week: [] });
    }
  });
});
