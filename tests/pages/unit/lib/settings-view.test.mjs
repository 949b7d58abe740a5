// What the settings dialog shows for stored values, the keep count typed, the custom ring's
// option and hint, and the platform's name in the about box.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  customRingView, keepCountShown, keepCountTyped, platformName, reRemindChoice, soundChoice, volumePercent,
} from '../../../../pages/js/lib/settings-view.js';

function table(fn, rows) {
  for (const [input, expected] of rows) assert.deepEqual(fn(input), expected, JSON.stringify(input));
}

describe('settings view', () => {
  it('shows the stored values or their fallbacks', () => {
    table(soundChoice, [['Ring02', 'Ring02'], ['custom', 'custom'], ['ring02', 'Ring01'], [undefined, 'Ring01']]);
    table(volumePercent, [[0.35, 35], [0, 0], [1, 100], [0.555, 56], [undefined, 70], ['0.5', 70], [NaN, 70]]);
    table(reRemindChoice, [[5, '5'], [0, '0'], [60, '60'], [undefined, '30'], [null, '30'], [45, '30'], ['5', '5']]);
    table(keepCountShown, [[3, 3], [0, 10], [undefined, 10], ['3', 10]]);
  });

  it('takes the whole number typed for the keep count, within 1 to 50, 10 for none', () => {
    table(keepCountTyped, [['80', 50], ['', 10], ['  ', 10], ['abc', 10], ['7', 7], [' 12 ', 12],
                           ['3.9', 3], ['0', 1], ['-4', 1], ['50', 50], ['1', 1], [undefined, 10]]);
  });

  it('describes the custom ring by its file and stored name', () => {
    const rows = [
      [[{ exists: true, size: 10240 }, 'bell.wav'],
       { exists: true, optionText: '自定义铃声（bell.wav）', optionDisabled: false, hint: '已导入：bell.wav · 10 KB', clearShown: true }],
      [[{ exists: true, size: 1535 }, ''],
       { exists: true, optionText: '自定义铃声', optionDisabled: false, hint: '已导入 · 1 KB', clearShown: true }],
      [[{ exists: false, size: 0 }, 'bell.wav'],
       { exists: false, optionText: '自定义铃声（未导入）', optionDisabled: true, hint: '未导入 · 支持 16-bit PCM 的 WAV，≤ 5MB', clearShown: false }],
      // A failed info command counts as no file.
      [[null, undefined],
       { exists: false, optionText: '自定义铃声（未导入）', optionDisabled: true, hint: '未导入 · 支持 16-bit PCM 的 WAV，≤ 5MB', clearShown: false }],
    ];
    table(([info, name]) => customRingView(info, name), rows);
  });

  it('names the platform', () => {
    table(platformName, [['win32', 'Windows'], ['linux', 'Linux'], ['darwin', 'darwin'], [undefined, '']]);
  });
});
