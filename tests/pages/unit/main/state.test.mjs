// The main page's state: the tag list taken from the settings and the day maps dropped with
// every new plans array.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { createPageState, replacePlans, tagsFromSettings } from '../../../../pages/js/main/state.js';

describe('page state', () => {
  it('takes the tags that are objects with a non-empty name, in their order', () => {
    const rows = [
      [{ tags: [{ name: '会议', color: '#5B7CFA' }, null, 'x', { name: '' }, { name: 3 }, { name: '学习' }] }, ['会议', '学习']],
      [{ tags: 'nope' }, []],
      [{}, []],
      [null, []],
    ];
    for (const [settings, names] of rows) {
      assert.deepEqual(tagsFromSettings(settings).map((tag) => tag.name), names, JSON.stringify(settings));
    }
  });

  it('drops the day maps whenever the plans are replaced', () => {
    const state = createPageState(new Date(2024, 4, 15));
    assert.equal(state.wvAnchor, '2024-05-15');
    assert.equal(state.mvM, 4);
    state._mvMap = {};
    state._mvMapSrc = state.plans;
    state._earlyMap = {};
    state._earlyMapSrc = state.plans;
    replacePlans('not a list', state);
    assert.deepEqual(state.plans, []);
    assert.deepEqual([state._mvMap, state._mvMapSrc, state._earlyMap, state._earlyMapSrc], [null, null, null, null]);
  });
});
