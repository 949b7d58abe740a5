// The page-wide tables of the bridge script: tag icons, interface icons, icoHTML.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { makeWindow, plain, recordingConsole, runScript } from './page_sandbox.mjs';

function tables() {
  const window = makeWindow({ console: recordingConsole().console });
  runScript(window, 'js/shell-shim.js');
  return window;
}

const TAG_IDS = ['f-work', 'f-phone', 'f-meet', 'f-life', 'f-check', 'f-study', 'f-project',
                 'f-report', 'f-travel', 'f-health', 'f-other', 'f-activity'];
const TAG_DEFAULTS = {
  日常: 'f-work', 项目: 'f-project', 会议: 'f-meet', 汇报: 'f-report', 考培: 'f-study',
  学习: 'f-study', 出差: 'f-travel', 检查: 'f-check', 验收: 'f-check', 协调: 'f-phone',
  沟通: 'f-phone', 健康: 'f-health', 活动: 'f-activity', 假日: 'f-life', 生活: 'f-life',
  工作: 'f-work',
};
const UI_ICONS = ['x', 'square', 'minibar', 'menu', 'caret-d', 'caret-u', 'arrow-up',
                  'arrow-down', 'play', 'dots', 'repeat', 'clock', 'stopwatch', 'trash', 'folder',
                  'pencil', 'warn', 'gear', 'chart', 'chart-up', 'note', 'bell', 'steth', 'screen',
                  'floppy', 'calendar', 'download', 'upload', 'fire', 'undo'];

// Inner markup of a line drawing: only paths, rectangles and circles, no colour of their own.
function assertLineDrawing(name, markup) {
  assert.match(markup, /^(<(path|rect|circle)\b[^<>]*\/>)+$/, name);
  assert.doesNotMatch(markup, /\b(fill|stroke|style|class)=/, name);
}

describe('tag icons', () => {
  it('has the twelve ids in declaration order, each a line drawing', () => {
    const { TAG_ICONS_SHARED } = tables();
    assert.deepEqual(plain(TAG_ICONS_SHARED.IDS), TAG_IDS);
    assert.deepEqual(Object.keys(TAG_ICONS_SHARED.PATHS), TAG_IDS);
    for (const id of TAG_IDS) assertLineDrawing(id, TAG_ICONS_SHARED.PATHS[id]);
  });

  it('gives the sixteen default tag names their icons', () => {
    assert.deepEqual(plain(tables().TAG_ICONS_SHARED.DEFAULT), TAG_DEFAULTS);
  });
});

describe('interface icons', () => {
  it('has the thirty named line drawings', () => {
    const { KESTO_ICO } = tables();
    assert.deepEqual(Object.keys(KESTO_ICO), UI_ICONS);
    for (const name of UI_ICONS) assertLineDrawing(name, KESTO_ICO[name]);
  });

  it('icoHTML wraps an icon in the svg element and knows no other names', () => {
    const { icoHTML, KESTO_ICO } = tables();
    const svg = '<svg class="ico" viewBox="0 0 24 24" fill="none" stroke="currentColor"' +
        ' stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">' +
        KESTO_ICO.bell + '</svg>';
    assert.equal(icoHTML('bell'), svg);
    assert.equal(icoHTML('bell', 'big warn'), svg.replace('class="ico"', 'class="ico big warn"'));
    for (const name of ['nope', '', undefined, 'toString', '__proto__']) {
      assert.equal(icoHTML(name), '', String(name));
    }
  });

  it('has the snooze choices', () => {
    assert.deepEqual(plain(tables().KESTO_SNOOZE_OPTS), [30, 60, 240, 'custom']);
  });
});
