// The calendar views' logic in two zones: the month grid and its capacity, weeks from Monday
// across both daylight-saving changes, plans and early-reminder marks by local day, the maps
// kept on the page state, paging, the new plan's time and the texts of the day detail.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import * as calendar from '../../../../pages/js/lib/calendar.js';
import { parseChecklist } from '../../../../pages/js/lib/checklist.js';
import { createDateCaches } from '../../../../pages/js/lib/date-cache.js';
import { markupText } from '../../../../pages/js/lib/html.js';
import { ZONES, inZone, local } from '../zones.mjs';

const iso = (ms) => new Date(ms).toISOString();
const MINUTE = 60000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

function eachZone(fn) {
  for (const zone of ZONES) inZone(zone, () => fn(zone));
}

// A map of the page's (null prototype) as a plain object of ids, for comparing.
function idsByDay(map) {
  return Object.fromEntries(Object.entries(map).map(([key, plans]) => [key, plans.map((plan) => plan.id)]));
}

describe('monthGrid', () => {
  it('runs from the Monday on or before the first to the end of the last week', () => {
    const rows = [
      // year, month index, rows, first key, last key, keys outside the month
      [2027, 1, 4, '2027-02-01', '2027-02-28', 0],   // February of a common year, from a Monday
      [2026, 1, 5, '2026-01-26', '2026-03-01', 7],   // the same length from a Sunday
      [2026, 2, 6, '2026-02-23', '2026-04-05', 11],  // 31 days from a Sunday: 42 cells
      [2026, 10, 6, '2026-10-26', '2026-12-06', 12], // 30 days from a Sunday
      [2024, 1, 5, '2024-01-29', '2024-03-03', 6],   // February of a leap year
      [2026, 11, 5, '2026-11-30', '2027-01-03', 4],  // December into the next year
      [2024, 2, 5, '2024-02-26', '2024-03-31', 4],   // holds New York's spring change
      [2024, 10, 5, '2024-10-28', '2024-12-01', 5],  // holds its autumn change
    ];
    eachZone((zone) => {
      for (const [year, month, rowCount, first, last, outside] of rows) {
        const grid = calendar.monthGrid(year, month);
        const what = `${zone} ${year}-${month + 1}`;
        assert.equal(grid.rows, rowCount, what);
        assert.equal(grid.cells.length, rowCount * 7, what);
        assert.equal(grid.cells[0].key, first, what);
        assert.equal(grid.cells.at(-1).key, last, what);
        assert.equal(grid.cells.filter((cell) => !cell.inMonth).length, outside, what);
        // Consecutive days, each once: no day lost or doubled at a change of the clocks.
        for (let i = 1; i < grid.cells.length; i += 1) {
          assert.equal(calendar.addDays(grid.cells[i - 1].key, 1), grid.cells[i].key, `${what} cell ${i}`);
        }
        assert.equal(Number(grid.cells[0].key.slice(8)), grid.cells[0].day);
      }
    });
  });

  it('titles the month in Chinese and English', () => {
    assert.deepEqual(calendar.monthHeader(2027, 1), { title: '2027 年 2 月', num: '2', en: 'FEBRUARY 2027' });
    assert.deepEqual(calendar.monthHeader(2026, 11), { title: '2026 年 12 月', num: '12', en: 'DECEMBER 2026' });
  });
});

describe('monthCapacity', () => {
  it('fits chips of 16 px below 28 px, at least 3 and at most 6, 3 before the grid has a height', () => {
    const rows = [[700, 5, 6], [300, 6, 3], [600, 4, 6], [420, 5, 3], [460, 4, 5], [0, 5, 3],
                  [undefined, 5, 3], [NaN, 5, 3], [5000, 0, 6]];
    for (const [height, rowCount, capacity] of rows) {
      assert.equal(calendar.monthCapacity(height, rowCount), capacity, `${height} px, ${rowCount} rows`);
    }
  });
});

describe('weeks', () => {
  it('start on the Monday on or before the anchor, across the year and both changes', () => {
    const rows = [
      ['2026-03-18', '2026-03-16', '2026-03-22'],  // a Wednesday
      ['2026-03-16', '2026-03-16', '2026-03-22'],  // a Monday
      ['2026-03-22', '2026-03-16', '2026-03-22'],  // a Sunday
      ['2027-01-01', '2026-12-28', '2027-01-03'],  // across the new year
      ['2024-03-10', '2024-03-04', '2024-03-10'],  // New York's spring change, a Sunday
      ['2024-11-03', '2024-10-28', '2024-11-03'],  // its autumn change, a Sunday
      ['2024-11-04', '2024-11-04', '2024-11-10'],
    ];
    eachZone((zone) => {
      for (const [anchor, monday, sunday] of rows) {
        const keys = calendar.weekKeys(anchor);
        assert.equal(keys.length, 7);
        assert.deepEqual([keys[0], keys[6]], [monday, sunday], `${zone} ${anchor}`);
        assert.equal(new Set(keys).size, 7, `${zone} ${anchor}`);
      }
    });
  });

  it('title the seven days and show the anchor\'s month in the big number', () => {
    eachZone(() => {
      assert.deepEqual(calendar.weekHeader('2026-12-31'), {
        keys: calendar.weekKeys('2026-12-31'),
        title: '2026 年 12 月 28 日 - 1 月 3 日', num: '12', en: 'DECEMBER 2026',
      });
      const january = calendar.weekHeader('2027-01-02');
      assert.equal(january.title, '2026 年 12 月 28 日 - 1 月 3 日');
      assert.deepEqual([january.num, january.en], ['1', 'JANUARY 2027']);
    });
  });
});

describe('paging', () => {
  it('moves the month, wrapping the year, and drops a selection outside it', () => {
    const rows = [
      // from (year, month, selection), step, to (year, month, selection)
      [[2026, 11, '2026-12-05'], 1, [2027, 0, null]],
      [[2027, 0, null], -1, [2026, 11, null]],
      [[2026, 2, '2026-02-27'], 1, [2026, 3, null]],  // a day of the grid, not of the month
      [[2026, 2, '2026-04-02'], 1, [2026, 3, '2026-04-02']],
    ];
    for (const [[mvY, mvM, mvSel], step, expected] of rows) {
      const state = { mvY, mvM, mvSel };
      calendar.pageMonth(state, step);
      assert.deepEqual([state.mvY, state.mvM, state.mvSel], expected, JSON.stringify([mvY, mvM, mvSel, step]));
    }
  });

  it('moves the week by calendar days, so a change of the clocks never holds it back', () => {
    eachZone((zone) => {
      const state = { wvAnchor: '2024-10-28', mvSel: '2024-10-30' };
      calendar.pageWeek(state, 1);
      assert.deepEqual(state, { wvAnchor: '2024-11-04', mvSel: null }, zone);
      calendar.pageWeek(state, 1);
      calendar.pageWeek(state, -2);
      assert.equal(state.wvAnchor, '2024-10-28', zone);
      const spring = { wvAnchor: '2024-03-10', mvSel: '2024-03-11' };
      calendar.pageWeek(spring, 1);
      assert.deepEqual(spring, { wvAnchor: '2024-03-17', mvSel: '2024-03-11' }, zone);
    });
  });

  it('goes to today\'s month or week with today selected', () => {
    const month = { mvY: 2020, mvM: 0, mvSel: null, wvAnchor: '2020-01-01' };
    calendar.showToday(month, 'month', '2026-03-18');
    assert.deepEqual(month, { mvY: 2026, mvM: 2, mvSel: '2026-03-18', wvAnchor: '2020-01-01' });
    const week = { mvY: 2020, mvM: 0, mvSel: '2020-01-02', wvAnchor: '2020-01-01' };
    calendar.showToday(week, 'week', '2026-03-18');
    assert.deepEqual(week, { mvY: 2020, mvM: 0, mvSel: '2026-03-18', wvAnchor: '2026-03-18' });
  });
});

describe('plansByDay', () => {
  it('groups by local day in time order, by createdAt without remindAt, and drops unreadable dates', () => {
    eachZone((zone) => {
      const plans = [
        { id: 'evening', remindAt: iso(local(2026, 3, 18, 21)) },
        { id: 'created', remindAt: '', createdAt: iso(local(2026, 3, 18, 7)) },
        { id: 'unreadable-remind', remindAt: 'soon', createdAt: iso(local(2026, 3, 17, 23, 59)) },
        { id: 'tie-1', remindAt: iso(local(2026, 3, 18, 9)) },
        { id: 'done', status: 'done', remindAt: iso(local(2026, 3, 18, 8)) },
        { id: 'tie-2', remindAt: iso(local(2026, 3, 18, 9)) },
        { id: 'midnight', remindAt: iso(local(2026, 3, 19, 0)) },
        { id: 'nowhere', remindAt: 'soon', createdAt: '' },
        { id: 'no-dates' },
        null,
      ];
      assert.deepEqual(idsByDay(calendar.plansByDay(plans, createDateCaches())), {
        '2026-03-17': ['unreadable-remind'],
        '2026-03-18': ['created', 'done', 'tie-1', 'tie-2', 'evening'],
        '2026-03-19': ['midnight'],
      }, zone);
    });
  });

  it('keeps whole local days on the days the clocks change', () => {
    inZone('America/New_York', () => {
      const plans = [
        { id: 'after-spring', remindAt: '2024-03-10T07:00:00.000Z' },   // 03:00 EDT
        { id: 'before-spring', remindAt: '2024-03-10T06:59:00.000Z' },  // 01:59 EST
        { id: 'second-0130', remindAt: '2024-11-03T06:30:00.000Z' },    // 01:30 EST
        { id: 'first-0130', remindAt: '2024-11-03T05:30:00.000Z' },     // 01:30 EDT
        { id: 'sunday-night', remindAt: '2024-11-04T04:59:00.000Z' },   // 23:59 EST
      ];
      assert.deepEqual(idsByDay(calendar.plansByDay(plans, createDateCaches())), {
        '2024-03-10': ['before-spring', 'after-spring'],
        '2024-11-03': ['first-0130', 'second-0130', 'sunday-night'],
      });
    });
    inZone('Asia/Shanghai', () => {
      const plans = [{ id: 'utc-evening', remindAt: '2024-03-09T16:00:00.000Z' }];
      assert.deepEqual(idsByDay(calendar.plansByDay(plans, createDateCaches())), { '2024-03-10': ['utc-evening'] });
    });
  });

  it('takes day keys from data as keys, never as inherited names', () => {
    const map = calendar.plansByDay([{ id: 'a', remindAt: '2026-03-18T01:00:00.000Z' }], createDateCaches());
    assert.equal(map.constructor, undefined);
    assert.equal(map.__proto__, undefined);
  });
});

describe('earlyMarksByDay', () => {
  function marks(plans) {
    const map = calendar.earlyMarksByDay(plans, createDateCaches());
    return Object.fromEntries(Object.entries(map).map(([key, list]) =>
      [key, list.map((mark) => `${mark.id} ${mark.title} ${mark.off / HOUR}h`)]));
  }

  it('marks each offset\'s local fire day, earliest fire first, past marks included', () => {
    eachZone((zone) => {
      const remindAt = iso(local(2026, 3, 20, 9));
      assert.deepEqual(marks([
        { id: 'b', title: '评审', remindAt, remindOffsets: [DAY, 3 * DAY] },
        { id: 'a', title: '', remindAt: iso(local(2026, 3, 19, 20)), remindOffsets: [2 * HOUR] },
        { id: 'old', title: '去年', remindAt: iso(local(2025, 3, 20, 9)), remindOffsets: [DAY] },
      ]), {
        '2026-03-19': ['b 评审 24h', 'a （无标题） 2h'],
        '2026-03-17': ['b 评审 72h'],
        '2025-03-19': ['old 去年 24h'],
      }, zone);
    });
  });

  it('gives a plan one mark a day, the earliest, and marks for its ten smallest offsets', () => {
    eachZone((zone) => {
      const remindAt = iso(local(2026, 3, 20, 12));
      const twelve = Array.from({ length: 12 }, (_, i) => (i + 1) * DAY);
      const map = calendar.earlyMarksByDay([
        { id: 'same-day', title: 'x', remindAt, remindOffsets: [HOUR, 3 * HOUR, 2 * HOUR] },
        { id: 'twelve', title: 'y', remindAt, remindOffsets: twelve },
      ], createDateCaches());
      assert.deepEqual(map['2026-03-20'].map((mark) => [mark.id, mark.off, mark.fire]),
                       [['same-day', 3 * HOUR, local(2026, 3, 20, 9)]], zone);
      const days = Object.keys(map).filter((key) => map[key].some((mark) => mark.id === 'twelve'));
      assert.equal(days.length, 10, zone);
      assert.ok(!days.includes('2026-03-09') && days.includes('2026-03-10'), `${zone} ${days}`);
    });
  });

  it('leaves out done, acknowledged and unscheduled plans', () => {
    const remindAt = '2026-03-20T04:00:00.000Z';
    const offsets = [DAY];
    const rows = [
      [{ status: 'done' }, 0],
      [{ ackAt: '2026-03-19T00:00:00.000Z' }, 0],
      [{ ackAt: 'yes' }, 0],
      [{ ackAt: 0 }, 0],
      [{ ackAt: null }, 1],
      [{ ackAt: '' }, 1],
      [{ remindAt: '' }, 0],
      [{ remindAt: 'soon' }, 0],
      [{ remindOffsets: 'daily' }, 0],
      [{ remindOffsets: [-DAY, 0, 'x'] }, 0],
    ];
    for (const [fields, count] of rows) {
      const plan = { id: 'p', title: 't', remindAt, remindOffsets: offsets, ...fields };
      const all = Object.values(calendar.earlyMarksByDay([plan], createDateCaches())).flat();
      assert.equal(all.length, count, JSON.stringify(fields));
    }
  });

  it('names a day\'s marks in the bell\'s tooltip', () => {
    const one = [{ id: 'a', title: '评审', off: 30 * MINUTE }];
    assert.equal(calendar.bellTooltip(one), '提前 30 分钟提醒 · 评审');
    const three = [{ title: '评审', off: DAY }, { title: 'b', off: HOUR }, { title: 'c', off: HOUR }];
    assert.equal(calendar.bellTooltip(three), '今日 3 条提前提醒 · 评审 等');
    assert.equal(calendar.bellTooltip([{ title: 'x', off: 36 * HOUR }]), '提前 1.5 天提醒 · x');
    assert.equal(calendar.bellTooltip([{ title: 'x', off: 90 * MINUTE }]), '提前 2 小时提醒 · x');
  });

  it('draw a 24 by 24 bell outline in the current colour, hidden from assistive technology', () => {
    const svg = markupText(calendar.bellSvg());
    for (const part of ['class="bell-svg"', 'viewBox="0 0 24 24"', 'fill="none"', 'stroke="currentColor"',
                        'stroke-width="2"', 'stroke-linecap="round"', 'stroke-linejoin="round"', 'aria-hidden="true"']) {
      assert.ok(svg.includes(part), part);
    }
  });
});

describe('the maps kept on the page state', () => {
  it('are built once per plans array and again for another one', () => {
    const dates = createDateCaches();
    const state = { plans: [{ id: 'a', remindAt: '2026-03-20T04:00:00.000Z', remindOffsets: [DAY] }] };
    const byDay = calendar.cachedPlansByDay(state, dates);
    const byMark = calendar.cachedEarlyMarksByDay(state, dates);
    assert.equal(calendar.cachedPlansByDay(state, dates), byDay);
    assert.equal(calendar.cachedEarlyMarksByDay(state, dates), byMark);
    state.plans = [...state.plans, { id: 'b', remindAt: '2026-03-20T05:00:00.000Z' }];
    assert.notEqual(calendar.cachedPlansByDay(state, dates), byDay);
    assert.notEqual(calendar.cachedEarlyMarksByDay(state, dates), byMark);
    assert.equal(Object.values(calendar.cachedPlansByDay(state, dates)).flat().length, 2);
  });
});

describe('cells', () => {
  const plans = Array.from({ length: 9 }, (_, i) => ({ id: `p${i}`, status: i % 3 === 0 ? 'done' : 'pending' }));

  it('show the chips they have room for, count the rest and what history hides', () => {
    const week = calendar.cellContent(plans, undefined, true, calendar.WEEK_CAPACITY);
    assert.deepEqual([week.chips.length, week.more, week.hidden, week.marks], [8, 1, 0, []]);
    const noHistory = calendar.cellContent(plans, [{ id: 'x' }], false, 3);
    assert.deepEqual([noHistory.chips.map((plan) => plan.id), noHistory.more, noHistory.hidden],
                     [['p1', 'p2', 'p4'], 3, 3]);
    assert.deepEqual(calendar.cellContent(undefined, undefined, false, 3), { chips: [], more: 0, hidden: 0, marks: [] });
  });

  it('hint at the hidden count per view', () => {
    assert.equal(calendar.hiddenHint(4, 'month'), '本月隐藏 4 项历史');
    assert.equal(calendar.hiddenHint(1, 'week'), '本周隐藏 1 项历史');
  });

  it('colour a plan by its importance, with the view\'s fallback for other values', () => {
    assert.deepEqual([5, 4, 3, 2].map((value) => calendar.importanceColor(value, 2)),
                     ['--urgent', '--important', '--medium', '--normal']);
    assert.equal(calendar.importanceColor(9, 2), '--normal');
    assert.equal(calendar.importanceColor(undefined, 3), '--medium');
    assert.equal(calendar.importanceColor('__proto__', 3), '--medium');
  });
});

describe('a new plan on the selected day', () => {
  it('is at 09:00, at the time now on today, and has no time without a selection', () => {
    eachZone((zone) => {
      const now = local(2026, 3, 18, 14, 7);
      assert.equal(calendar.newPlanRemindAt('2026-03-20', now), '2026-03-20T09:00', zone);
      assert.equal(calendar.newPlanRemindAt('2026-03-18', now), '2026-03-18T14:07', zone);
      assert.equal(calendar.newPlanRemindAt(null, now), '', zone);
    });
  });
});

describe('the day detail', () => {
  it('titles the day with its weekday and counts what is shown, done and hidden', () => {
    eachZone(() => {
      assert.equal(calendar.dayDetailTitle('2026-03-22'), '3 月 22 日 · 星期日');
      assert.equal(calendar.dayDetailTitle('2026-03-16'), '3 月 16 日 · 星期一');
    });
    const all = [{ status: 'done' }, { status: 'pending' }, { status: 'done' }];
    const rows = [
      [all, true, '3 项计划 · 2 完成'],
      [all, false, '1 项计划 · 2 项历史已隐藏'],
      [[{ status: 'pending' }], false, '1 项计划'],
      [undefined, false, '0 项计划'],
    ];
    for (const [plans, history, text] of rows) {
      assert.equal(calendar.dayDetailSubtitle(calendar.dayCounts(plans, history)), text);
    }
    assert.equal(calendar.emptyDayText(1), '当天没有未完成计划，勾上「显示历史」可查看已完成记录');
    assert.equal(calendar.emptyDayText(0), '当天没有计划，点右上角「＋ 新建计划」添加');
  });

  it('reads the content\'s prose apart from its tick list, fences kept as prose', () => {
    const rows = [
      ['第一行\n  第二行  \n\n第三行', '内容：第一行 第二行 第三行', ''],
      ['- [ ] 买票\n- [x] 订酒店', '', '- [ ] 买票\n- [x] 订酒店'],
      ['', '（无内容）', ''],
      ['   \n\t', '（无内容）', ''],
      ['说明\r\n- [ ] 一\r\n  * [X] 二\r\n结尾', '内容：说明 结尾', '- [ ] 一\n  * [X] 二'],
      // The fence's first line goes; inside it every line is prose, its closing line too.
      ['```js\n- [ ] 不是事项\nx = 1\n```\n- [ ] 是事项', '内容：- [ ] 不是事项 x = 1 ```', '- [ ] 是事项'],
      ['~~~\n~~~\n- [ ] 事项', '内容：~~~', '- [ ] 事项'],
      ['- [ ] 事项\n```\n未关闭的围栏', '内容：未关闭的围栏', '- [ ] 事项'],
      ['[事项] 不是清单', '内容：[事项] 不是清单', ''],
    ];
    for (const [content, prose, ticks] of rows) {
      assert.equal(calendar.proseSummary(content), prose, JSON.stringify(content));
      assert.equal(calendar.tickLinesOnly(content), ticks, JSON.stringify(content));
    }
  });

  it('keeps every item\'s number of the whole content in the tick lines alone', () => {
    const content = '前言\n- [ ] 一\n```\n- [ ] 围栏里\n```\n说明\n- [x] 二\n- [ ] 三';
    const whole = parseChecklist(content).items.map((item) => [item.idx, item.text, item.checked]);
    const alone = parseChecklist(calendar.tickLinesOnly(content)).items.map((item) => [item.idx, item.text, item.checked]);
    assert.deepEqual(alone, whole);
    assert.equal(whole.length, 3);
  });

  it('puts title, content and summary in the tooltip, and the repeat limits as the card writes them', () => {
    assert.equal(calendar.planTooltip({ title: '周会', content: '议程', summary: '已开' }), '周会\n议程\n小结：已开');
    assert.equal(calendar.planTooltip({ title: '周会', content: '  ', summary: '' }), '周会');
    const rows = [
      [{ repeatUntil: '2026-04-30', repeatCount: 5, repeatDone: 2 }, ['至 04-30', '最多 5 次（已 2）']],
      [{ repeatUntil: '', repeatCount: 3 }, ['最多 3 次（已 0）']],
      [{ repeatCount: 2, repeatDone: -1 }, ['最多 2 次（已 0）']],
      [{ repeatCount: 0 }, []],
      [{}, []],
    ];
    for (const [plan, limits] of rows) assert.deepEqual(calendar.repeatLimits(plan), limits, JSON.stringify(plan));
  });

  it('shows the remind time of day, or that there is none', () => {
    eachZone((zone) => {
      const dates = createDateCaches();
      assert.equal(calendar.remindTimeText({ remindAt: iso(local(2026, 3, 18, 7, 5)) }, dates), '07:05', zone);
      assert.equal(calendar.remindTimeText({ remindAt: '' }, dates), '未设置提醒');
      assert.equal(calendar.remindTimeText({ remindAt: 'soon', createdAt: iso(local(2026, 3, 18)) }, dates), '未设置提醒');
    });
  });
});

describe('day keys', () => {
  it('parse to local midnight, years below 100 included, and step by calendar days', () => {
    eachZone((zone) => {
      const date = calendar.parseDayKey('2024-11-03');
      assert.deepEqual([date.getFullYear(), date.getMonth(), date.getDate(), date.getHours()], [2024, 10, 3, 0], zone);
      assert.equal(calendar.dayKey(calendar.parseDayKey('0099-12-31')), '0099-12-31', zone);
      assert.equal(calendar.addDays('2024-02-28', 1), '2024-02-29');
      assert.equal(calendar.addDays('2024-03-10', 1), '2024-03-11', zone);
      assert.equal(calendar.addDays('2024-11-03', -7), '2024-10-27', zone);
      assert.equal(calendar.addDays('2026-01-01', -1), '2025-12-31');
    });
    assert.equal(calendar.isDayKey('2026-13-01'), true);
    assert.equal(calendar.isDayKey('2026-3-1'), false);
    assert.equal(calendar.isDayKey(20260301), false);
  });
});
