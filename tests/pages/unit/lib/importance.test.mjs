// The importance scale and what a value off it is shown as.
import assert from 'node:assert/strict';
import { it } from 'node:test';

import { importanceLabel, importanceLevel } from '../../../../pages/js/lib/importance.js';

it('maps 2 to 5 onto their labels and anything else onto 3 "中等"', () => {
  const rows = [[5, 5, '紧急'], [4, 4, '重要'], [3, 3, '中等'], [2, 2, '一般'], [9, 3, '中等'],
                [1, 3, '中等'], ['5', 3, '中等'], [null, 3, '中等'], [undefined, 3, '中等'],
                [4.5, 3, '中等']];
  for (const [value, level, label] of rows) {
    assert.equal(importanceLevel(value), level, JSON.stringify(value));
    assert.equal(importanceLabel(value), label, JSON.stringify(value));
  }
});
