// Tag icons: the lookup every view draws with, and the "tagIcons" copies the manager stores.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { markupText } from '../../../../pages/js/lib/html.js';
import {
  TAG_ICON_CHOICES, iconsAfterDelete, iconsAfterRename, iconsWithChoice, tagIconId, tagIconSvg,
} from '../../../../pages/js/lib/tag-icons.js';
import { makeWindow, recordingConsole, runScript } from '../page_sandbox.mjs';

function bridgeTable() {
  const window = makeWindow({ console: recordingConsole().console });
  runScript(window, 'js/shell-shim.js');
  return window.TAG_ICONS_SHARED;
}

const table = bridgeTable();

describe('tag icons', () => {
  it('offers the twelve icons of the bridge table in the chooser', () => {
    assert.deepEqual(TAG_ICON_CHOICES.map(([id]) => id).sort(), [...table.IDS].sort());
    assert.equal(TAG_ICON_CHOICES.at(-1)[0], 'f-other');
  });

  it('take the chosen icon, else the default of the name, else f-other', () => {
    const tagIcons = { 会议: 'f-travel', 学习: 'f-nope', 甲: 'f-health', toString: 'f-work' };
    const rows = [
      ['会议', 'f-travel'],        // chosen
      ['学习', 'f-study'],         // chosen id unknown: the default of the name
      ['甲', 'f-health'],
      ['沟通', 'f-phone'],         // default
      ['乙丙', 'f-other'],
      ['__proto__', 'f-other'],    // names are data, never prototype keys
      ['constructor', 'f-other'],
      ['hasOwnProperty', 'f-other'],
    ];
    for (const [name, expected] of rows) assert.equal(tagIconId(name, tagIcons, table), expected, name);
    assert.equal(tagIconId('学习', null, table), 'f-study');
    assert.equal(tagIconId('学习', ['f-work'], table), 'f-study');
  });

  it('draw the icon as a line drawing in the current colour', () => {
    const markup = markupText(tagIconSvg('f-study', 'tag-ic', table));
    assert.ok(markup.startsWith('<svg class="tag-ic" viewBox="0 0 24 24" fill="none" stroke="currentColor"'));
    assert.ok(markup.includes(table.PATHS['f-study']));
    assert.ok(markupText(tagIconSvg('f-study', '"><b', table)).startsWith('<svg class="&quot;&gt;&lt;b"'));
  });

  it('store a choice, drop f-other, and move or drop an entry with its tag', () => {
    const before = { 会议: 'f-travel', 学习: 'f-life' };
    assert.deepEqual(iconsWithChoice(before, '出差', 'f-travel'), { 会议: 'f-travel', 学习: 'f-life', 出差: 'f-travel' });
    assert.deepEqual(iconsWithChoice(before, '学习', 'f-other'), { 会议: 'f-travel' });
    assert.deepEqual(before, { 会议: 'f-travel', 学习: 'f-life' }, 'the settings object is not changed');
    assert.deepEqual(iconsWithChoice(undefined, '甲', 'f-work'), { 甲: 'f-work' });

    assert.deepEqual(iconsAfterRename(before, '会议', '例会'), { 例会: 'f-travel', 学习: 'f-life' });
    assert.deepEqual(iconsAfterRename({ 会议: 'f-other' }, '会议', '例会'), {});
    assert.equal(iconsAfterRename(before, '出差', '外出'), null, 'nothing to store');
    assert.deepEqual(iconsAfterDelete(before, '学习'), { 会议: 'f-travel' });
    assert.equal(iconsAfterDelete(before, '出差'), null);

    const odd = iconsWithChoice({}, '__proto__', 'f-work');
    assert.equal(JSON.stringify(odd), '{"__proto__":"f-work"}');
    assert.equal(Object.getPrototypeOf(odd), Object.prototype);
    assert.deepEqual(JSON.parse(JSON.stringify(iconsAfterRename(odd, '__proto__', '甲'))), { 甲: 'f-work' });
  });
});
