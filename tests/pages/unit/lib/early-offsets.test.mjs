// Early-reminder offsets: what counts of a stored list, and how an offset reads.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { EARLY_PRESETS, isPreset, normalizeOffsets, offsetLabel } from '../../../../pages/js/lib/early-offsets.js';

const MINUTE = 60000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

describe('normalizeOffsets', () => {
  it('keeps whole ms above 0 up to 365 days, once each, ascending, the ten smallest', () => {
    const twelve = Array.from({ length: 12 }, (_, i) => (12 - i) * HOUR);
    const rows = [
      [[DAY, DAY, -5, 'soon', HOUR], [HOUR, DAY]],
      [twelve, Array.from({ length: 10 }, (_, i) => (i + 1) * HOUR)],
      [[0, 365 * DAY, 365 * DAY + 1, Infinity, NaN], [365 * DAY]],
      [['3600000', 1.4, 1.6, null, true, [5], {}], [1, 2, HOUR]],
      [[1800000.5, 1800000.4], [1800000, 1800001]],
      ['1800000', []],
      [null, []],
      [undefined, []],
    ];
    for (const [value, expected] of rows) assert.deepEqual(normalizeOffsets(value), expected, JSON.stringify(value));
  });

  it('lets a smaller eleventh offset push the largest out', () => {
    const ten = Array.from({ length: 10 }, (_, i) => (i + 2) * DAY);
    assert.deepEqual(normalizeOffsets([...ten, 400 * DAY]), ten);
    assert.deepEqual(normalizeOffsets([...ten, DAY]), [DAY, ...ten.slice(0, 9)]);
  });
});

describe('offsetLabel', () => {
  it('reads days from one day up, hours from one hour up, else at least one minute', () => {
    const rows = [
      [MINUTE, '1 分钟'], [20000, '1 分钟'], [0, '1 分钟'], [30 * MINUTE, '30 分钟'],
      [59 * MINUTE, '59 分钟'], [HOUR, '1 小时'], [90 * MINUTE, '2 小时'], [5400000, '2 小时'],
      [23.6 * HOUR, '24 小时'], [DAY, '1 天'], [129600000, '1.5 天'], [259200000, '3 天'],
      [DAY + HOUR, '1 天'], [2.25 * DAY, '2.3 天'], ['soon', '1 分钟'], [NaN, '1 分钟'],
      [undefined, '1 分钟'], [Infinity, '1 分钟'],
    ];
    for (const [ms, label] of rows) assert.equal(offsetLabel(ms), label, String(ms));
  });
});

describe('the form\'s presets', () => {
  it('are named as their offsets read, and only they count as presets', () => {
    assert.deepEqual(EARLY_PRESETS.map((preset) => [preset.ms, offsetLabel(preset.ms), preset.label]),
                     [[30 * MINUTE, '30 分钟', '30 分钟'], [DAY, '1 天', '1 天'], [3 * DAY, '3 天', '3 天']]);
    assert.deepEqual([30 * MINUTE, DAY, 2 * DAY, 3 * DAY].map(isPreset), [true, true, false, true]);
  });
});
