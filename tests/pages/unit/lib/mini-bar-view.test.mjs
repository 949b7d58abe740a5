// The reminder bar's logo tag, and how long an alert keeps it red.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { ALERT_RED_MS, alertUntil, logoTag } from '../../../../pages/js/lib/mini-bar-view.js';

describe('logo', () => {
  it('takes the first tag when it is a non-blank text, else 其他', () => {
    const rows = [
      [['会议', '工作'], '会议'], [[' 会议 '], '会议'], [['  ', '会议'], '其他'], [[''], '其他'],
      [[], '其他'], [null, '其他'], [undefined, '其他'], [[7], '其他'], ['会议', '其他'],
    ];
    for (const [tags, tag] of rows) assert.equal(logoTag(tags), tag, JSON.stringify(tags));
  });
});

describe('alert until', () => {
  it('is the alert\'s "until" when a number, else a day from now', () => {
    const now = 1_900_000_000_000;
    assert.equal(alertUntil({ until: now + 5 }, now), now + 5);
    assert.equal(alertUntil({ until: now - 5 }, now), now - 5);
    for (const until of [undefined, null, '123', Number.NaN, Number.POSITIVE_INFINITY]) {
      assert.equal(alertUntil({ until }, now), now + ALERT_RED_MS, String(until));
    }
    assert.equal(alertUntil(null, now), now + 86400000);
  });
});
