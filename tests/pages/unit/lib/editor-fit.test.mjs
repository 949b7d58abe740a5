// The editor window's size for its card: the smallest window, the cap at 90 % of the screen
// that makes a tall card's body scroll, and the measurements too early to fit to.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { editorFitSize } from '../../../../pages/js/lib/editor-fit.js';

describe('editorFitSize', () => {
  it('follows the card, raised to the smallest width and capped below the screen height', () => {
    const rows = [
      ['a usual card', { width: 540, height: 612 }, 1040, { width: 540, height: 614 }],
      ['narrow card: at least 360 wide', { width: 200, height: 300 }, 1040, { width: 360, height: 302 }],
      ['1,500 px card on a 1,000 px screen', { width: 540, height: 1500 }, 1000, { width: 540, height: 900 }],
      ['cap rounded down', { width: 540, height: 1500 }, 1001, { width: 540, height: 900 }],
      ['unknown screen: 900 at most', { width: 540, height: 1500 }, undefined, { width: 540, height: 900 }],
      ['screen reported as 0', { width: 540, height: 1500 }, 0, { width: 540, height: 900 }],
      ['just measurable', { width: 540, height: 120 }, 1040, { width: 540, height: 122 }],
    ];
    for (const [what, measured, screen, expected] of rows) {
      assert.deepEqual(editorFitSize(measured, screen), expected, what);
    }
  });

  it('does not fit to a card that is not laid out yet', () => {
    for (const measured of [null, { width: 540, height: 119.5 }, { width: 540, height: 0 }, { width: 540, height: NaN }]) {
      assert.equal(editorFitSize(measured, 1040), null, JSON.stringify(measured));
    }
  });
});
