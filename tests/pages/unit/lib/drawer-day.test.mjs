// The day drawer's texts: title and summary line, the empty list, the countdown of a plan due
// within a day and the prose preview, in two zones where a date is read.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  countdownText, dayFigures, drawerSubtitle, drawerTitle, emptyDayTexts, isDayKeyText, prosePreview,
} from '../../../../pages/js/lib/drawer-day.js';
import { ZONES, inZone } from '../zones.mjs';

const MINUTE = 60000;
const open = (id, extra = {}) => ({ id, status: 'pending', ...extra });
const done = (id) => ({ id, status: 'done' });

describe('drawer day texts', () => {
  it('names the day and its weekday in every zone', () => {
    for (const zone of ZONES) {
      inZone(zone, () => {
        assert.equal(drawerTitle('2026-03-01'), '3 月 1 日');
        const figures = dayFigures([], [], false, () => false);
        assert.equal(drawerSubtitle('2026-03-01', figures).text, '星期日 · 0 项计划');
        // Across New York's spring change the weekday is still the calendar's.
        assert.equal(drawerSubtitle('2026-03-08', figures).text, '星期日 · 0 项计划');
        // An impossible date of the right form goes where the local date arithmetic takes it.
        assert.equal(drawerTitle('2026-13-01'), '1 月 1 日');
      });
    }
  });

  it('counts shown, done, hidden history, early marks and overdue plans', () => {
    const all = [open('a'), done('b'), open('c')];
    const overdue = (plan) => plan.id === 'c';
    const rows = [
      // history shown, marks, subtitle, overdue line
      [false, [], '星期三 · 2 项计划 · 1 项历史已隐藏', ' 其中 1 条已逾期'],
      [true, [{}, {}], '星期三 · 3 项计划 · 1 完成 · 2 条提前提醒', ' 其中 1 条已逾期'],
    ];
    for (const [history, marks, text, line] of rows) {
      const figures = dayFigures(all, marks, history, overdue);
      assert.deepEqual(drawerSubtitle('2026-04-01', figures), { text, overdue: line });
    }
    // The day whose only plan is done, history off: nothing shown, one hidden.
    const onlyDone = dayFigures([done('x')], [], false, () => false);
    assert.deepEqual(drawerSubtitle('2026-04-01', onlyDone), { text: '星期三 · 0 项计划 · 1 项历史已隐藏', overdue: '' });
    assert.deepEqual(emptyDayTexts(onlyDone.hidden),
      { main: '当天没有未完成计划', small: '已完成的历史记录被隐藏，勾上「显示历史」可见' });
    assert.deepEqual(emptyDayTexts(0), { main: '当天没有计划', small: '' });
    // Marks without plans.
    const marksOnly = dayFigures(undefined, [{}, {}], false, () => false);
    assert.equal(drawerSubtitle('2026-04-01', marksOnly).text, '星期三 · 0 项计划 · 2 条提前提醒');
  });

  it('counts down the last day before an open plan is due', () => {
    const now = 1_000_000_000_000;
    const rows = [
      [30 * MINUTE, '30 分后'], [59 * MINUTE + 29000, '59 分后'], [59 * MINUTE + 31000, '1 小时后'],
      [90 * MINUTE, '2 小时后'], [24 * 60 * MINUTE, '24 小时后'], [25 * 60 * MINUTE, ''],
      [0, ''], [-MINUTE, ''], [NaN, ''],
    ];
    for (const [ahead, text] of rows) assert.equal(countdownText(open('a'), now + ahead, now), text, `${ahead} ms`);
    assert.equal(countdownText(done('a'), now + 30 * MINUTE, now), '');
  });

  it('previews two prose lines, marks that more follow, and keeps all of them for the tooltip', () => {
    const rows = [
      ['', [], ''],
      ['  one  \n\n', ['one'], 'one'],
      ['one\n- [ ] tick\ntwo', ['one', 'two'], 'one\ntwo'],
      ['one\ntwo\nthree', ['one', 'two...'], 'one\ntwo\nthree'],
    ];
    for (const [content, lines, tooltip] of rows) assert.deepEqual(prosePreview(content), { lines, tooltip }, content);
  });

  it('takes a date of the day-key form only', () => {
    for (const [value, ok] of [['2026-03-01', true], ['2026-13-01', true], ['2026-3-1', false],
      [' 2026-03-01', false], [20260301, false], [null, false]]) assert.equal(isDayKeyText(value), ok, String(value));
  });
});
