// The tick list in a plan's content: parsing with fences, toggling with both line endings,
// automatic completion, the markup, the hint, the counters and the parser's bounded cache.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  charCounter, checklistClass, checklistHtml, checklistMark, checklistWarning, parseChecklist,
  shouldAutoComplete, tickChecklist, toggleChecklistItem,
} from '../../../../pages/js/lib/checklist.js';
import { markupText } from '../../../../pages/js/lib/html.js';

// [idx, line, checked, text] rows of a parse, for compact tables.
function itemRows(text) {
  return parseChecklist(text).items.map(({ idx, line, checked, text: body }) => [idx, line, checked, body]);
}

describe('parseChecklist', () => {
  const rows = [
    ['no content', '', []],
    ['plain text', '打电话\n写周报', []],
    ['both bullets and marks', '- [ ] 打电话\n- [x] 写周报\n* [X] 开会',
     [[0, 0, false, '打电话'], [1, 1, true, '写周报'], [2, 2, true, '开会']]],
    ['indented, no space after the mark, empty text', '\t  - [x]紧贴\n- [ ]\n-   text',
     [[0, 0, true, '紧贴'], [1, 1, false, '']]],
    ['only one optional space is taken', '- [ ]  两个空格', [[0, 0, false, ' 两个空格']]],
    ['CRLF lines carry no CR into the text', '说明\r\n- [ ] 甲\r\n- [x] 乙\r\n',
     [[0, 1, false, '甲'], [1, 2, true, '乙']]],
    ['lines that are not items', '-[ ] a\n- [] a\n- [y] a\n+ [ ] a\n-  [ ] a\n1. [ ] a\n[ ] a', []],
    ['a backtick fence hides its items, not those after it',
     '```\n- [ ] 代码里\n```\n- [ ] 之后', [[0, 3, false, '之后']]],
    ['a fence closes only with its own three characters, info text allowed',
     '~~~\n- [ ] a\n```\n- [ ] b\n~~~ end\n  ```js\n- [x] c\n  ```\n- [x] d', [[0, 8, true, 'd']]],
    ['an unclosed fence runs to the end', '- [ ] 前\n```python\n- [ ] a\n- [ ] b',
     [[0, 0, false, '前']]],
  ];
  for (const [name, text, expected] of rows) {
    it(name, () => {
      assert.deepEqual(itemRows(text), expected);
      const parsed = parseChecklist(text);
      assert.equal(parsed.total, expected.length);
      assert.equal(parsed.done, expected.filter((row) => row[2]).length);
    });
  }

  it('reads null and undefined as an empty content', () => {
    assert.deepEqual(parseChecklist(null), { items: [], total: 0, done: 0 });
    assert.deepEqual(parseChecklist(undefined), { items: [], total: 0, done: 0 });
  });
});

describe('the parser cache', () => {
  const fresh = (tag, n) => `- [ ] ${tag} ${n}`;

  it('answers a repeated text with the same frozen result', () => {
    const text = '- [ ] 同一段\n- [x] 内容';
    const first = parseChecklist(text);
    assert.equal(parseChecklist(text), first);
    assert.ok(Object.isFrozen(first) && Object.isFrozen(first.items) && Object.isFrozen(first.items[0]));
    assert.throws(() => { first.items[0].checked = true; }, TypeError);
    assert.equal(parseChecklist(text).items[0].checked, false);
  });

  it('keeps 200 texts and drops the oldest for the 201st', () => {
    const kept = parseChecklist(fresh('bound', 'first'));
    for (let n = 1; n < 200; n += 1) parseChecklist(fresh('bound', n));
    assert.equal(parseChecklist(fresh('bound', 'first')), kept, 'the 200th entry is still held');
    // That hit made it the newest; now fill the map again so that it is the oldest.
    for (let n = 200; n < 399; n += 1) parseChecklist(fresh('bound', n));
    assert.equal(parseChecklist(fresh('bound', 'first')), kept, 'a hit moved it to the newest place');
    for (let n = 399; n < 599; n += 1) parseChecklist(fresh('bound', n));
    const again = parseChecklist(fresh('bound', 'first'));
    assert.notEqual(again, kept, 'evicted after 200 newer texts');
    assert.deepEqual(again, kept);
  });

  it('evicts exactly at the bound: 200 newer texts push an entry out, 199 do not', () => {
    const probe = parseChecklist(fresh('edge', 'probe'));
    for (let n = 0; n < 199; n += 1) parseChecklist(fresh('edge', n));
    assert.equal(parseChecklist(fresh('edge', 'probe')), probe);
    for (let n = 199; n < 399; n += 1) parseChecklist(fresh('edge', n));
    assert.notEqual(parseChecklist(fresh('edge', 'probe')), probe);
  });
});

describe('toggleChecklistItem', () => {
  const rows = [
    ['ticks an open item (LF)', '- [ ] 甲\n- [x] 乙', 0, '- [x] 甲\n- [x] 乙'],
    ['unticks x and X', '- [x] 甲\n* [X] 乙', 1, '- [x] 甲\n* [ ] 乙'],
    ['keeps CRLF endings and the final one', '说明\r\n- [ ] 甲\r\n', 0, '说明\r\n- [x] 甲\r\n'],
    ['touches only the mark, not a later bracket group', '- [ ] 打电话 [x] 回访', 0,
     '- [x] 打电话 [x] 回访'],
    ['keeps indentation and the missing space', '    * [X]紧贴', 0, '    * [ ]紧贴'],
    ['counts items after a fence, never inside it', '```\n- [ ] 代码\n```\n- [ ] 之后', 0,
     '```\n- [ ] 代码\n```\n- [x] 之后'],
    ['a fenced line cannot be reached by any index', '```\n- [ ] 代码\n```\n- [ ] 之后', 1,
     '```\n- [ ] 代码\n```\n- [ ] 之后'],
    ['CRLF and a fence together', '~~~\r\n- [ ] a\r\n~~~\r\n- [ ] b\r\n- [ ] c', 1,
     '~~~\r\n- [ ] a\r\n~~~\r\n- [ ] b\r\n- [x] c'],
    ['mixed endings are joined with CRLF', '甲\r\n乙\n- [ ] 丙', 0, '甲\r\n乙\r\n- [x] 丙'],
    ['an index past the end leaves the text', '- [ ] 甲', 1, '- [ ] 甲'],
    ['a negative index leaves the text', '- [ ] 甲', -1, '- [ ] 甲'],
    ['no items at all', '没有清单\r\n', 0, '没有清单\r\n'],
  ];
  for (const [name, text, idx, expected] of rows) {
    it(name, () => assert.equal(toggleChecklistItem(text, idx), expected));
  }

  it('toggles back to the very same text', () => {
    const text = '前言\r\n- [ ] 一\r\n```\r\n- [ ] 码\r\n```\r\n- [x] 二\r\n';
    for (const idx of [0, 1]) assert.equal(toggleChecklistItem(toggleChecklistItem(text, idx), idx), text);
  });
});

describe('automatic completion', () => {
  const on = { ckAutoComplete: true };
  const rows = [
    // [name, content, plan status, settings, completes]
    ['every item ticked, setting on', '- [x] a\n- [X] b', 'pending', on, true],
    ['one item open', '- [x] a\n- [ ] b', 'pending', on, false],
    ['setting off', '- [x] a', 'pending', { ckAutoComplete: false }, false],
    ['setting absent', '- [x] a', 'pending', {}, false],
    ['setting truthy but not true', '- [x] a', 'pending', { ckAutoComplete: 1 }, false],
    ['plan already done', '- [x] a', 'done', on, false],
    ['no items', 'text', 'pending', on, false],
    ['fenced items do not count', '- [x] a\n```\n- [ ] code\n```', 'pending', on, true],
  ];
  for (const [name, content, status, settings, completes] of rows) {
    it(name, () => assert.equal(shouldAutoComplete(content, { status }, settings), completes));
  }

  it('ticks a plan: new content, whether anything changed, whether it completes', () => {
    const plan = { id: 'p1', status: 'pending', content: '- [x] 甲\r\n- [ ] 乙' };
    assert.deepEqual(tickChecklist(plan, 1, on),
                     { content: '- [x] 甲\r\n- [x] 乙', changed: true, autoComplete: true });
    assert.deepEqual(tickChecklist(plan, 1, {}),
                     { content: '- [x] 甲\r\n- [x] 乙', changed: true, autoComplete: false });
    assert.deepEqual(tickChecklist(plan, 0, on),
                     { content: '- [ ] 甲\r\n- [ ] 乙', changed: true, autoComplete: false });
    assert.deepEqual(tickChecklist(plan, 2, on),
                     { content: plan.content, changed: false, autoComplete: false });
    assert.deepEqual(tickChecklist({ status: 'pending' }, 0, on),
                     { content: '', changed: false, autoComplete: false });
  });
});

describe('checklistHtml', () => {
  const markup = (text, options) => markupText(checklistHtml(text, options));

  it('is empty without items', () => {
    assert.equal(markup('只有文字\n[事项]'), '');
    assert.equal(markup('```\n- [ ] 代码\n```'), '');
  });

  it('draws items, fenced and plain lines, and drops empty lines and the opening fence', () => {
    const out = markup('说明\n\n- [x] 甲\n```\n  code <b>\n\n```\n- [ ] 乙', { clickable: true });
    assert.equal(out, '<div class="ck-list">' +
      '<div class="ck-prose">说明</div>' +
      '<div class="ck-item ck-done"><span class="ck-box on" data-act="ck" data-idx="0" ' +
      'role="checkbox"\n    aria-checked="true" tabindex="0" title="取消勾选">✓</span>' +
      '<span class="ck-text">甲</span></div>' +
      '<div class="ck-prose">  code &lt;b&gt;</div>' +
      '<div class="ck-prose">&#96;&#96;&#96;</div>' +
      '<div class="ck-item"><span class="ck-box" data-act="ck" data-idx="1" ' +
      'role="checkbox"\n    aria-checked="false" tabindex="0" title="勾选"></span>' +
      '<span class="ck-text">乙</span></div></div>');
  });

  it('gives fixed boxes without an action when not clickable', () => {
    const out = markup('- [x] 甲\n- [ ] 乙');
    assert.equal(out, '<div class="ck-list">' +
      '<div class="ck-item ck-done"><span class="ck-box static on" aria-hidden="true">✓</span>' +
      '<span class="ck-text">甲</span></div>' +
      '<div class="ck-item"><span class="ck-box static" aria-hidden="true"></span>' +
      '<span class="ck-text">乙</span></div></div>');
    assert.doesNotMatch(out, /data-act/);
  });

  it('escapes item and line texts', () => {
    const out = markup('<img src=x onerror=alert(1)>\n- [ ] <script>"x"</script>');
    assert.match(out, /<div class="ck-prose">&lt;img src=x onerror=alert\(1\)&gt;<\/div>/);
    assert.match(out, /<span class="ck-text">&lt;script&gt;&quot;x&quot;&lt;\/script&gt;<\/span>/);
    assert.doesNotMatch(out, /<img|<script/);
  });

  it('folds more than three items behind a label tied to a fresh hidden checkbox', () => {
    const five = '- [ ] 1\n- [ ] 2\n- [x] 3\n说明\n- [ ] 4\n- [ ] 5';
    const first = markup(five);
    const second = markup(five);
    const id = /^<div class="ck-list"><input type="checkbox" class="ck-fold" id="(ckf\d+)" hidden>/
      .exec(first)?.[1];
    assert.ok(id, first);
    assert.notEqual(second.match(/id="(ckf\d+)"/)[1], id, 'each drawing has its own id');
    assert.equal((first.match(/class="ck-item[^"]*ck-extra"/g) ?? []).length, 2);
    assert.match(first, /<span class="ck-text">3<\/span><\/div><div class="ck-prose">说明<\/div>/);
    assert.match(first, /<div class="ck-item ck-extra">.*<span class="ck-text">4<\/span>/);
    assert.ok(first.endsWith(`<label class="ck-more" for="${id}" title="展开剩余 2 项">+2 项</label></div>`));
  });

  it('does not fold three items, nor any number when folding is off', () => {
    assert.doesNotMatch(markup('- [ ] 1\n- [ ] 2\n- [ ] 3'), /ck-fold|ck-extra|ck-more/);
    const five = '- [ ] 1\n- [ ] 2\n- [ ] 3\n- [ ] 4\n- [ ] 5';
    const out = markup(five, { clickable: true, fold: false });
    assert.doesNotMatch(out, /ck-fold|ck-extra|ck-more/);
    assert.equal((out.match(/data-act="ck"/g) ?? []).length, 5);
  });
});

describe('checklistMark and checklistClass', () => {
  const rows = [
    ['no items', '文字', '', ''],
    ['some ticked', '- [x] a\n- [ ] b', '<span class="ck-mini" title="内容勾选清单 1/2">1/2</span>',
     ' has-ck'],
    ['all ticked', '- [x] a\n- [X] b', '<span class="ck-mini all" title="内容勾选清单 2/2">2/2</span>',
     ' has-ck'],
  ];
  for (const [name, text, mark, cls] of rows) {
    it(name, () => {
      assert.equal(markupText(checklistMark(text)), mark);
      assert.equal(checklistClass(text), cls);
    });
  }

  it('puts a tiny box before the count when asked', () => {
    assert.equal(markupText(checklistMark('- [ ] a', { box: true })),
                 '<span class="ck-mini" title="内容勾选清单 0/1"><i class="ck-mini-box" ' +
                 'aria-hidden="true"></i>0/1</span>');
  });
});

describe('checklistWarning', () => {
  const rows = [
    ['a list typed in brackets', '[事项] 打电话', true],
    ['a bracket group after an item line', '- [ ] 事项\n[备注]', false],
    ['an item inside a fence still counts as a list', '```\n- [ ] a\n```\n[事项]', false],
    ['a bare mark, x, X or a number', '[ ] a\n[x] b\n[X] c\n见 [12]', false],
    ['empty brackets', '[] 打电话', true],
    ['a word beside a footnote number', '见 [1] 与 [注]', true],
    ['a bracket item with the wrong bullet', '+ [ ] a\n- [事项]', true],
    ['an open bracket only', '[未闭合\n下一行]', false],
    ['no brackets', '普通内容', false],
    ['nothing', '', false],
  ];
  for (const [name, text, shown] of rows) {
    it(name, () => assert.equal(checklistWarning(text), shown));
  }
});

describe('charCounter', () => {
  const rows = [
    [0, 8000, '0 / 8000', ''],
    [7199, 8000, '7199 / 8000', ''],
    [7200, 8000, '7200 / 8000', 'near'],
    [7999, 8000, '7999 / 8000', 'near'],
    [8000, 8000, '8000 / 8000', 'full'],
  ];
  for (const [length, max, text, state] of rows) {
    it(`${length} of ${max}`, () => assert.deepEqual(charCounter('字'.repeat(length), max), { text, state }));
  }

  it('counts UTF-16 code units, as the field limit does', () => {
    assert.deepEqual(charCounter('😀'.repeat(3600), 8000), { text: '7200 / 8000', state: 'near' });
    assert.deepEqual(charCounter(null, 8000), { text: '0 / 8000', state: '' });
  });
});
