// Times as the pages show them: the friendly remind text and the local date-time forms.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { createDateCaches } from '../../../../pages/js/lib/date-cache.js';
import {
  dayKey, formatDateTime, formatRemindFriendly, toLocalInputValue,
} from '../../../../pages/js/lib/time-format.js';
import { ZONES, inZone, local } from '../zones.mjs';

const iso = (ms) => new Date(ms).toISOString();

describe('formatRemindFriendly', () => {
  it('names today, tomorrow and yesterday, else the date and weekday', () => {
    for (const zone of ZONES) {
      inZone(zone, () => {
        // The evening before the spring change in New York: tomorrow has 23 hours.
        const now = local(2024, 3, 9, 23, 30);
        const rows = [
          [iso(local(2024, 3, 9, 8, 5)), '今天 08:05'],
          [iso(local(2024, 3, 10, 23, 0)), '明天 23:00'],
          [iso(local(2024, 3, 8, 0, 0)), '昨天 00:00'],
          [iso(local(2024, 3, 11, 9, 30)), '03-11 周一 09:30'],
          [iso(local(2024, 3, 3, 12, 0)), '03-03 周日 12:00'],
          [iso(local(2025, 3, 9, 12, 0)), '03-09 周日 12:00'],
          ['', '未设置提醒'],
          [undefined, '未设置提醒'],
          ['2024-02-30', '时间无效'],
        ];
        for (const [text, expected] of rows) {
          assert.equal(formatRemindFriendly(text, now, createDateCaches()), expected, `${zone}: ${text}`);
        }
      });
    }
  });
});

describe('local date-time forms', () => {
  it('write local dates, minutes and field values', () => {
    inZone('Asia/Shanghai', () => {
      const dates = createDateCaches();
      assert.equal(formatDateTime('2024-03-01T16:05:09.000Z', dates), '2024-03-02 00:05');
      assert.equal(formatDateTime('', dates), '');
      assert.equal(formatDateTime('garbage', dates), '');
      assert.equal(toLocalInputValue(new Date(local(2024, 1, 5, 7, 3))), '2024-01-05T07:03');
      assert.equal(dayKey(new Date(local(2024, 12, 31, 23, 59))), '2024-12-31');
      const early = new Date(local(2024, 1, 1));
      early.setFullYear(99);
      assert.equal(dayKey(early), '0099-01-01');
    });
  });
});
