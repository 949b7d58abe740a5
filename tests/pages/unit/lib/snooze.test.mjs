// The snooze dialog's first choice, labels and the minutes it sends, and the delay the cards
// name for a reopened plan: the minutes the back end will apply.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  initialSnoozeValue, reopenMinutes, snoozeLine, snoozeMinutesToSend, snoozeOptionLabel,
} from '../../../../pages/js/lib/snooze.js';

describe('the snooze dialog', () => {
  it('starts from the setting, clamped as the back end clamps', () => {
    const rows = [[-1, 'custom'], ['-1', 'custom'], [undefined, 30], [0, 30], ['abc', 30], [60, 60],
                  [45, 45], [2.5, 2], [2000, 1440], [-5, 1], ['240', 240]];
    for (const [setting, value] of rows) assert.equal(initialSnoozeValue(setting), value, String(setting));
  });

  it('sends the chosen minutes, or the custom field clamped to 1..1440', () => {
    const rows = [[30, '', 30], [240, '9', 240], ['custom', '', 30], ['custom', 'abc', 30],
                  ['custom', '5000', 1440], ['custom', '0', 1], ['custom', '-3', 1], ['custom', ' 75 ', 75],
                  ['custom', '12.9', 12], [NaN, '', 30]];
    for (const [value, custom, minutes] of rows) {
      assert.equal(snoozeMinutesToSend(value, custom), minutes, `${value} ${custom}`);
    }
  });

  it('labels the options and states the choice', () => {
    assert.deepEqual([30, 60, 240, 'custom'].map(snoozeOptionLabel), ['30 分钟', '1 小时', '4 小时', '自定义']);
    assert.equal(snoozeLine('写<b>周报</b>', 45), '「写<b>周报</b>」将在 45 分钟后再次提醒');
    assert.equal(snoozeLine('写周报', 'custom'), '「写周报」将在自定义时长后再次提醒');
  });
});

describe('reopenMinutes', () => {
  it('reads the setting as the back end does: 1..1440 whole minutes, else 30', () => {
    const rows = [[45, 45], [-1, 30], [0, 30], [1441, 30], [2.5, 30], [undefined, 30], [' 60 ', 60],
                  ['+5', 5], ['abc', 30], [1440, 1440], [true, 30]];
    for (const [setting, minutes] of rows) assert.equal(reopenMinutes(setting), minutes, String(setting));
  });
});
