// The picker's logic in America/Los_Angeles, whose clocks jump on 2026-03-08 (02:00 PST to
// 03:00 PDT) and fall back on 2026-11-01 (02:00 PDT to 01:00 PST): the field texts, the grid,
// the moves and steps, the clamps and the pop-up's place.
process.env.TZ = 'America/Los_Angeles';

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  MINUTE_PRESETS, WEEKDAY_NAMES, clampTyped, formatDay, formatDayTime, keyedDay, monthGrid,
  monthTitle, openingState, placePopup, presetLabel, readFieldValue, shiftMonth, stepHour,
  stepMinute,
} from '../../../../pages/js/lib/picker-model.js';

const day = (year, month, date) => ({ year, month: month - 1, day: date });
const at = (year, month, date, hour, minute) => ({ year, month: month - 1, day: date, hour, minute });

describe('reading a field', () => {
  const rows = [
    ['', null],
    ['   ', null],
    ['2026-03-05', at(2026, 3, 5, 0, 0)],
    ['2026-03-08', at(2026, 3, 8, 0, 0)],
    ['2026-11-01', at(2026, 11, 1, 0, 0)],
    ['2026-03-08T01:59', at(2026, 3, 8, 1, 59)],
    ['2026-03-08T02:30', at(2026, 3, 8, 3, 30)],       // skipped: the clock shows 03:30
    ['2026-03-08T03:00', at(2026, 3, 8, 3, 0)],
    ['2026-11-01T01:30', at(2026, 11, 1, 1, 30)],       // happens twice: read once
    ['2026-11-01T23:45:10.5', at(2026, 11, 1, 23, 45)],
    ['2026-03-08T10:00:00.000Z', at(2026, 3, 8, 3, 0)], // the instant of the jump
    ['2026-03-08T09:59:00.000Z', at(2026, 3, 8, 1, 59)],
    ['2026-11-01T08:30:00.000Z', at(2026, 11, 1, 1, 30)], // 01:30 PDT
    ['2026-11-01T09:30:00.000Z', at(2026, 11, 1, 1, 30)], // 01:30 PST
    ['2026-03-08T18:30:00+08:00', at(2026, 3, 8, 3, 30)],
    ['2024-02-29', at(2024, 2, 29, 0, 0)],
    ['2026-02-29', null],
    ['2026-02-30T10:00', null],
    ['2026-02-30T10:00:00Z', null],
    ['2026-13-01', null],
    ['2026-03-08T24:00', null],
    ['2026-03-08T12:60', null],
    ['2026-3-5', null],
    ['2026/03/05', null],
    ['March 5, 2026', null],
    ['abc', null],
  ];
  for (const [text, expected] of rows) {
    it(JSON.stringify(text), () => assert.deepEqual(readFieldValue(text), expected));
  }

  it('reads a bare day as that day in every zone', () => {
    const zones = ['Pacific/Kiritimati', 'Pacific/Pago_Pago', 'Asia/Shanghai', 'UTC'];
    try {
      for (const zone of zones) {
        process.env.TZ = zone;
        assert.deepEqual(readFieldValue('2026-03-05'), at(2026, 3, 5, 0, 0), zone);
        assert.deepEqual(openingState('2026-03-05', Date.UTC(2030, 0, 1)).marked, day(2026, 3, 5), zone);
      }
    } finally {
      process.env.TZ = 'America/Los_Angeles';
    }
  });
});

describe('writing a field', () => {
  it('writes the native text forms with two-digit parts', () => {
    assert.equal(formatDay(day(2026, 3, 8)), '2026-03-08');
    assert.equal(formatDay(day(987, 12, 31)), '0987-12-31');
    assert.equal(formatDayTime(day(2026, 1, 5), 7, 5), '2026-01-05T07:05');
    // The text is written as chosen; the zone applies only when the form reads it.
    assert.equal(formatDayTime(day(2026, 3, 8), 2, 30), '2026-03-08T02:30');
  });

  it('gives back the text it opened on when nothing is changed', () => {
    for (const text of ['2026-11-01T01:30', '2026-03-08T03:00', '2026-03-07T23:59', '2026-12-31T00:00']) {
      const state = openingState(text, 0);
      assert.equal(formatDayTime(state.chosen, state.hour, state.minute), text);
    }
    assert.equal(formatDay(openingState('2026-03-08', 0).chosen), '2026-03-08');
  });
});

describe('opening', () => {
  const rows = [
    // [name, text, now, view, marked, chosen, hour, minute]
    ['a date field opens on its month with its day marked', '2026-03-05', Date.UTC(2031, 6, 1),
     { year: 2026, month: 2 }, day(2026, 3, 5), day(2026, 3, 5), 0, 0],
    ['a date-time field takes its day and time', '2026-11-01T01:30', Date.UTC(2031, 6, 1),
     { year: 2026, month: 10 }, day(2026, 11, 1), day(2026, 11, 1), 1, 30],
    ['an empty field starts at now (01:30 PST on the day of the jump)', '',
     Date.parse('2026-03-08T09:30:00Z'), { year: 2026, month: 2 }, null, day(2026, 3, 8), 1, 30],
    ['late on the day of the jump is still that day', '', Date.parse('2026-03-09T06:30:00Z'),
     { year: 2026, month: 2 }, null, day(2026, 3, 8), 23, 30],
    ['the repeated hour of the fall-back day', '', Date.parse('2026-11-01T09:15:00Z'),
     { year: 2026, month: 10 }, null, day(2026, 11, 1), 1, 15],
    ['an unreadable field starts at now too', '2026-02-30', Date.parse('2026-11-02T07:59:00Z'),
     { year: 2026, month: 10 }, null, day(2026, 11, 1), 23, 59],
  ];
  for (const [name, text, now, view, marked, chosen, hour, minute] of rows) {
    it(name, () => assert.deepEqual(openingState(text, now), { view, marked, chosen, hour, minute }));
  }
});

describe('month grid', () => {
  const rows = [
    // [year, month 1-12, empty cells before the 1st, days]
    [2026, 3, 0, 31], [2026, 11, 0, 30], [2026, 4, 3, 30], [2026, 2, 0, 28],
    [2025, 12, 1, 31], [2024, 2, 4, 29], [2000, 2, 2, 29], [2100, 2, 1, 28], [2026, 8, 6, 31],
  ];
  for (const [year, month, leading, days] of rows) {
    it(`${year}-${month}`, () => assert.deepEqual(monthGrid({ year, month: month - 1 }), { leading, days }));
  }

  it('puts every day of 2026 once under its local weekday, the days of the jumps included', () => {
    for (let month = 0; month < 12; month += 1) {
      const { leading, days } = monthGrid({ year: 2026, month });
      for (let date = 1; date <= days; date += 1) {
        assert.equal((leading + date - 1) % 7, new Date(2026, month, date, 12).getDay(),
                     `2026-${month + 1}-${date}`);
      }
      assert.equal(new Date(2026, month, days + 1).getDate(), 1, `2026-${month + 1} has ${days} days`);
    }
  });

  it('names the weekdays from Sunday and titles the month', () => {
    assert.deepEqual(WEEKDAY_NAMES, ['日', '一', '二', '三', '四', '五', '六']);
    assert.equal(monthTitle({ year: 2026, month: 0 }), '2026 年 1月');
    assert.equal(monthTitle({ year: 2025, month: 11 }), '2025 年 12月');
  });
});

describe('moving', () => {
  it('pages by month and year, wrapping the month across years', () => {
    const rows = [
      [{ year: 2026, month: 0 }, -1, { year: 2025, month: 11 }],
      [{ year: 2026, month: 0 }, 12, { year: 2027, month: 0 }],
      [{ year: 2026, month: 0 }, -12, { year: 2025, month: 0 }],
      [{ year: 2026, month: 11 }, 1, { year: 2027, month: 0 }],
      [{ year: 2026, month: 0 }, -13, { year: 2024, month: 11 }],
      [{ year: 2026, month: 5 }, 0, { year: 2026, month: 5 }],
    ];
    for (const [from, delta, to] of rows) assert.deepEqual(shiftMonth(from, delta), to, `${JSON.stringify(from)} ${delta}`);
  });

  it('moves the keyboard day across the jumps, months and years', () => {
    const rows = [
      [day(2026, 3, 7), 'ArrowRight', false, day(2026, 3, 8)],
      [day(2026, 3, 8), 'ArrowRight', false, day(2026, 3, 9)],
      [day(2026, 11, 1), 'ArrowLeft', false, day(2026, 10, 31)],
      [day(2026, 10, 28), 'ArrowDown', false, day(2026, 11, 4)],
      [day(2026, 3, 14), 'ArrowUp', false, day(2026, 3, 7)],
      [day(2026, 1, 1), 'ArrowLeft', false, day(2025, 12, 31)],
      [day(2026, 3, 31), 'PageUp', false, day(2026, 2, 28)],
      [day(2026, 1, 31), 'PageDown', false, day(2026, 2, 28)],
      [day(2024, 2, 29), 'PageDown', true, day(2025, 2, 28)],
      [day(2026, 3, 8), 'PageUp', true, day(2025, 3, 8)],
      [day(2026, 4, 1), 'Home', false, day(2026, 3, 29)],
      [day(2026, 4, 1), 'End', false, day(2026, 4, 4)],
      [day(2026, 3, 8), 'Home', false, day(2026, 3, 8)],
    ];
    for (const [from, key, shift, to] of rows) {
      assert.deepEqual(keyedDay(from, key, { shift }), to, `${formatDay(from)} ${key}${shift ? '+Shift' : ''}`);
    }
    assert.equal(keyedDay(day(2026, 3, 8), 'a'), null);
  });
});

describe('time step', () => {
  it('wraps the hour and the minute spinners', () => {
    const rows = [
      [stepHour, 23, 1, 0], [stepHour, 0, -1, 23], [stepHour, 12, 1, 13], [stepHour, 1, -1, 0],
      [stepMinute, 59, 1, 0], [stepMinute, 0, -1, 59], [stepMinute, 30, 1, 31],
    ];
    for (const [step, from, delta, to] of rows) assert.equal(step(from, delta), to, `${step.name}(${from}, ${delta})`);
  });

  it('clamps a typed number to its range, 0 when nothing numeric is typed', () => {
    const rows = [
      ['75', 59, 59], ['ab', 59, 0], ['', 59, 0], ['-3', 59, 0], ['7.9', 59, 7], [' 08 ', 23, 8],
      ['23', 23, 23], ['24', 23, 23], ['12分', 59, 12], [null, 23, 0],
    ];
    for (const [text, max, value] of rows) assert.equal(clampTyped(text, max), value, JSON.stringify(text));
  });

  it('offers the quarter-hour presets', () => {
    assert.deepEqual(MINUTE_PRESETS.map(presetLabel), [': 00', ': 15', ': 30', ': 45']);
  });
});

describe('placing the pop-up', () => {
  const popup = { width: 264, height: 300 };
  const rows = [
    ['under the field', { top: 100, bottom: 130, left: 40 }, { width: 800, height: 600 }, { top: 136, left: 40 }],
    ['above a field near the bottom', { top: 500, bottom: 530, left: 40 }, { width: 800, height: 600 },
     { top: 194, left: 40 }],
    ['under it when there is no room above either', { top: 250, bottom: 280, left: 40 },
     { width: 800, height: 400 }, { top: 286, left: 40 }],
    ['exactly fitting below stays below', { top: 264, bottom: 294, left: 40 }, { width: 800, height: 600 },
     { top: 300, left: 40 }],
    ['pulled in from the right edge', { top: 100, bottom: 130, left: 700 }, { width: 800, height: 600 },
     { top: 136, left: 528 }],
    ['ending 8 px before the edge is left alone', { top: 100, bottom: 130, left: 528 },
     { width: 800, height: 600 }, { top: 136, left: 528 }],
    ['never nearer than 8 px to the left edge', { top: 100, bottom: 130, left: 2 }, { width: 200, height: 600 },
     { top: 136, left: 8 }],
  ];
  for (const [name, field, viewport, expected] of rows) {
    it(name, () => assert.deepEqual(placePopup(field, popup, viewport), expected));
  }
});
