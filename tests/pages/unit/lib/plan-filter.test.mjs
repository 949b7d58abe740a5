// The list's plans: the base set of today and of the days beside it, the tag filter and the
// query bar's filters, the four orders with their ties and missing times, and the split of
// today's overdue plans into their two groups.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { createDateCaches } from '../../../../pages/js/lib/date-cache.js';
import { periodBounds } from '../../../../pages/js/lib/periods.js';
import { filteredPlans, filtersActive, overdueSplit, sortPlans } from '../../../../pages/js/lib/plan-filter.js';
import { inZone, local, ZONES } from '../zones.mjs';

const iso = (ms) => new Date(ms).toISOString();
const HOUR = 3600000;
const DAY = 86400000;

function view(fields = {}) {
  return {
    category: 'all', listDayOffset: 0, tagFilter: [],
    filters: { status: '', importance: '', keyword: '', from: '', to: '', sort: 'time-asc' },
    ...fields,
  };
}

const ids = (plans) => plans.map((plan) => plan.id);

describe('sortPlans', () => {
  // Two share a remind time, told apart by creation; two have none; one is unreadable.
  const plans = [
    { id: 'late-old', remindAt: iso(Date.UTC(2026, 2, 6)), createdAt: iso(Date.UTC(2026, 0, 1)), importance: 3 },
    { id: 'none-new', remindAt: '', createdAt: iso(Date.UTC(2026, 1, 1)), importance: 5 },
    { id: 'late-new', remindAt: iso(Date.UTC(2026, 2, 6)), createdAt: iso(Date.UTC(2026, 0, 2)), importance: 3 },
    { id: 'early', remindAt: iso(Date.UTC(2026, 2, 5)), createdAt: 'bad', importance: 2 },
    { id: 'unreadable', remindAt: 'soon', createdAt: iso(Date.UTC(2026, 0, 3)), importance: 5 },
    { id: 'none-old', remindAt: null, importance: 4 },
  ];
  const rows = [
    ['time-asc', ['early', 'late-new', 'late-old', 'none-new', 'unreadable', 'none-old']],
    ['time-desc', ['none-new', 'unreadable', 'none-old', 'late-new', 'late-old', 'early']],
    ['imp-desc', ['none-new', 'unreadable', 'none-old', 'late-new', 'late-old', 'early']],
    ['created-desc', ['none-new', 'unreadable', 'late-new', 'late-old', 'early', 'none-old']],
    ['anything', ['early', 'late-new', 'late-old', 'none-new', 'unreadable', 'none-old']],
  ];
  for (const [sort, order] of rows) {
    it(sort, () => assert.deepEqual(ids(sortPlans(plans, sort, createDateCaches())), order));
  }

  it('keeps the given order among equal keys', () => {
    const same = ['a', 'b', 'c', 'd'].map((id) => ({ id, remindAt: '', createdAt: '' }));
    for (const sort of ['time-asc', 'time-desc', 'imp-desc', 'created-desc']) {
      assert.deepEqual(ids(sortPlans(same, sort, createDateCaches())), ['a', 'b', 'c', 'd']);
    }
  });
});

describe('filteredPlans', () => {
  for (const zone of ZONES) {
    it(`takes today's overdue plans but not into yesterday's list (${zone})`, () => {
      inZone(zone, () => {
        const now = local(2026, 3, 11, 10);
        const dates = createDateCaches();
        const bounds = periodBounds(now, dates);
        const plans = [
          { id: 'today', remindAt: iso(local(2026, 3, 11, 18)) },
          { id: 'yesterday', remindAt: iso(local(2026, 3, 10, 9)) },
          { id: 'yesterday-done', status: 'done', remindAt: iso(local(2026, 3, 10, 23, 59)) },
          { id: 'last-week', remindAt: iso(local(2026, 3, 3, 9)) },
          { id: 'tomorrow', remindAt: iso(local(2026, 3, 12, 0, 0)) },
          { id: 'created-yesterday', remindAt: '', createdAt: iso(local(2026, 3, 10, 8)) },
          { id: 'unreadable-created-tomorrow', remindAt: 'soon', createdAt: iso(local(2026, 3, 12, 8)) },
        ];
        const list = (offset) => ids(filteredPlans(plans, view({ category: 'today', listDayOffset: offset }), bounds, dates));
        assert.deepEqual(list(0), ['last-week', 'yesterday', 'today']);
        assert.deepEqual(list(-1), ['yesterday', 'yesterday-done', 'created-yesterday']);
        assert.deepEqual(list(1), ['tomorrow', 'unreadable-created-tomorrow']);
      });
    });
  }

  it('narrows by tags, status, importance as text, and a keyword in the title or the content', () => {
    const plans = [
      { id: 'a', title: 'Weekly 周报', content: '', tags: ['会议'], status: 'pending', importance: 4 },
      { id: 'b', title: '打电话', content: '问一下 WEEKLY 的安排', tags: ['学习', '项目'], status: 'done', importance: 4 },
      { id: 'c', title: '其他', content: null, tags: 'not a list', status: 'pending', importance: '4' },
      { id: 'd', title: '其他', content: '', status: 'pending', importance: 2 },
    ];
    const bounds = periodBounds(Date.UTC(2026, 2, 11), createDateCaches());
    const pick = (fields) => ids(filteredPlans(plans, view(fields), bounds, createDateCaches())).sort();
    const filters = (extra) => ({ filters: { ...view().filters, ...extra } });
    assert.deepEqual(pick({ tagFilter: ['项目', '会议'] }), ['a', 'b']);
    assert.deepEqual(pick({ tagFilter: ['出差'] }), []);
    assert.deepEqual(pick(filters({ status: 'done' })), ['b']);
    assert.deepEqual(pick(filters({ status: 'pending' })), ['a', 'c', 'd']);
    assert.deepEqual(pick(filters({ importance: '4' })), ['a', 'b', 'c']);
    assert.deepEqual(pick(filters({ keyword: '  weekly ' })), ['a', 'b']);
    assert.deepEqual(pick(filters({ keyword: '周报' })), ['a']);
    assert.deepEqual(pick({ ...filters({ keyword: 'weekly', status: 'pending' }), tagFilter: ['会议', '学习'] }), ['a']);
  });

  for (const zone of ZONES) {
    it(`bounds the remind time by whole local days, dropping plans without one (${zone})`, () => {
      inZone(zone, () => {
        const dates = createDateCaches();
        const plans = [
          { id: 'before', remindAt: iso(local(2026, 3, 4, 23, 59) + 59999) },
          { id: 'first', remindAt: iso(local(2026, 3, 5, 0, 0)) },
          { id: 'last', remindAt: iso(local(2026, 3, 6, 23, 59) + 59999) },
          { id: 'after', remindAt: iso(local(2026, 3, 7, 0, 0)) },
          { id: 'none', remindAt: '' },
          { id: 'unreadable', remindAt: 'soon' },
        ];
        const bounds = periodBounds(local(2026, 3, 5, 12), dates);
        const pick = (from, to) => ids(filteredPlans(plans, view({ filters: { ...view().filters, from, to } }), bounds, dates));
        assert.deepEqual(pick('2026-03-05', '2026-03-06'), ['first', 'last']);
        assert.deepEqual(pick('2026-03-05', ''), ['first', 'last', 'after']);
        assert.deepEqual(pick('', '2026-03-06'), ['before', 'first', 'last']);
        assert.deepEqual(pick('', ''), ['before', 'first', 'last', 'after', 'none', 'unreadable']);
      });
    });
  }

  it('says when the list is narrowed', () => {
    const base = view().filters;
    assert.equal(filtersActive(base, []), false);
    for (const extra of [{ status: 'done' }, { importance: '2' }, { keyword: 'x' }, { from: '2026-03-05' },
                         { to: '2026-03-05' }, { sort: 'imp-desc' }]) {
      assert.equal(filtersActive({ ...base, ...extra }, []), true, JSON.stringify(extra));
    }
    assert.equal(filtersActive(base, ['会议']), true);
  });
});

describe('overdueSplit', () => {
  it('puts 7 days or fewer in the recent group, keeping the order in each', () => {
    inZone('America/Los_Angeles', () => {
      const now = local(2026, 3, 11, 10);  // three days after the spring change
      const dates = createDateCaches();
      // 12 overdue: 8 of them within 7 days, 4 older; and two plans of today.
      const days = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 30, 400];
      const plans = [
        ...days.map((d) => ({ id: `d${d}`, remindAt: iso(local(2026, 3, 11 - d, 9)) })),
        { id: 'later', remindAt: iso(local(2026, 3, 11, 18)) },
        { id: 'done', status: 'done', remindAt: iso(local(2026, 3, 1, 9)) },
      ];
      const { recent, older, rest } = overdueSplit(plans, now, dates);
      assert.deepEqual(ids(recent), ['d0', 'd1', 'd2', 'd3', 'd4', 'd5', 'd6', 'd7']);
      assert.deepEqual(ids(older), ['d8', 'd9', 'd30', 'd400']);
      assert.deepEqual(ids(rest), ['later', 'done']);
    });
  });
});
