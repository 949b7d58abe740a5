// Local calendar days: the day words of a reminder time, counted on the calendar of the zone.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

process.env.TZ = 'Asia/Shanghai';
const { dayWord, formatDayTime, isSameLocalDay, localDaysBetween, parseTimeText } =
  await import('../../../../pages/js/lib/local-day.js');

const at = (text) => new Date(text);

describe('day words', () => {
  const now = at('2030-03-06T10:00:00+08:00'); // a Wednesday
  const rows = [
    ['2030-03-06T00:00:00+08:00', '今天 00:00'],
    ['2030-03-06T23:59:00+08:00', '今天 23:59'],
    ['2030-03-07T00:00:00+08:00', '明天 00:00'],
    ['2030-03-05T23:59:00+08:00', '昨天 23:59'],
    ['2030-03-09T08:05:00+08:00', '03-09 周六 08:05'],
    ['2030-03-10T21:30:00+08:00', '03-10 周日 21:30'],
    ['2030-03-04T07:00:00+08:00', '03-04 周一 07:00'],
    ['2031-03-06T10:00:00+08:00', '03-06 周四 10:00'],
    // Midnight UTC is 08:00 the same day in the zone, not the day before.
    ['2030-03-06T00:00:00.000Z', '今天 08:00'],
    ['2030-03-05T16:00:00.000Z', '今天 00:00'],
  ];
  for (const [text, expected] of rows) {
    it(`${text} reads ${expected}`, () => assert.equal(formatDayTime(at(text), now), expected));
  }

  it('counts calendar days, not 24-hour spans, across a daylight-saving change', () => {
    process.env.TZ = 'America/New_York';
    try {
      // 2024-03-10 has 23 hours in New York.
      const before = new Date(2024, 2, 10, 0, 30);
      assert.equal(localDaysBetween(before, new Date(2024, 2, 11, 0, 10)), 1);
      assert.equal(dayWord(new Date(2024, 2, 11, 23, 50), before), '明天');
      assert.equal(localDaysBetween(new Date(2024, 10, 3, 23, 50), new Date(2024, 10, 4, 0, 5)), 1);
    } finally {
      process.env.TZ = 'Asia/Shanghai';
    }
  });

  it('tells the same local day apart from the next', () => {
    assert.equal(isSameLocalDay(at('2030-03-06T00:00:00+08:00'), at('2030-03-06T23:59:59+08:00')), true);
    assert.equal(isSameLocalDay(at('2030-03-06T23:59:59+08:00'), at('2030-03-07T00:00:00+08:00')), false);
  });
});

describe('parseTimeText', () => {
  it('reads stored times and refuses everything else', () => {
    assert.equal(parseTimeText('2030-03-06T02:00:00.000Z').getTime(), Date.UTC(2030, 2, 6, 2));
    for (const bad of ['', 'soon', null, undefined, 42, {}]) {
      assert.equal(parseTimeText(bad), null, JSON.stringify(bad));
    }
  });
});
