// The escaping template: data stays text in element and attribute positions.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { escapeHtml, html, isMarkup, markupText, trusted } from '../../../../pages/js/lib/html.js';

describe('escapeHtml', () => {
  const rows = [
    ['<img src=x onerror=alert(1)>', '&lt;img src=x onerror=alert(1)&gt;'],
    ['a & b', 'a &amp; b'],
    ['"quoted" \'single\' `tick`', '&quot;quoted&quot; &#39;single&#39; &#96;tick&#96;'],
    ['</script>', '&lt;/script&gt;'],
    ['工作计划', '工作计划'],
    [42, '42'],
    [null, ''],
    [undefined, ''],
  ];
  for (const [input, expected] of rows) {
    it(`escapes ${JSON.stringify(input)}`, () => assert.equal(escapeHtml(input), expected));
  }
});

describe('html template', () => {
  it('escapes every interpolated string, in text and in attributes', () => {
    const title = '<b onclick="x()">"标题"</b>';
    const id = '" onmouseover="alert(1)';
    const out = markupText(html`<li data-id="${id}">${title}</li>`);
    assert.equal(out, '<li data-id="&quot; onmouseover=&quot;alert(1)">' +
                      '&lt;b onclick=&quot;x()&quot;&gt;&quot;标题&quot;&lt;/b&gt;</li>');
  });

  it('keeps nested markup, joins arrays and drops false, null and undefined', () => {
    const items = ['<a>', 'b'].map((t) => html`<i>${t}</i>`);
    const out = markupText(html`<ul>${items}${false}${null}${undefined}${0}</ul>`);
    assert.equal(out, '<ul><i>&lt;a&gt;</i><i>b</i>0</ul>');
  });

  it('passes trusted constants through and refuses plain strings where markup is due', () => {
    assert.equal(markupText(html`<svg>${trusted('<path d="M0 0"/>')}</svg>`),
                 '<svg><path d="M0 0"/></svg>');
    assert.ok(isMarkup(html`x`));
    assert.ok(!isMarkup('<b>x</b>'));
    assert.throws(() => markupText('<b>x</b>'), TypeError);
  });
});
