// The saved monthly report document: escaping of every plan and tag text in its context,
// the data element, the key figures with the tick ratio, the charts' geometry and their
// empty forms, the header and the footer.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  TAG_BARS_SHOWN, buildReportDocument, dataElementJson, keyFigures, ringSegments, tickRatio,
} from '../../../../pages/js/lib/monthly-report-doc.js';
import { inZone } from '../zones.mjs';

const HOSTILE = '</script><img src=x onerror="window.__hit=1">';
const LOGO = 'data:image/png;base64,iVBORw0KGgo=';

function importanceRows(counts = [0, 0, 0, 0]) {
  return [[2, '一般', '#94A3B8'], [3, '中等', '#5B6472'], [4, '重要', '#EA580C'], [5, '紧急', '#DC2626']]
    .map(([importance, label, color], index) => ({ importance, label, color, count: counts[index] }));
}

function completedRow(id, fields = {}) {
  return { id, title: `标题${id}`, tags: [], importance: 3, remindAt: '2025-03-04T01:00:00.000Z',
           completedAt: '2025-03-04T02:00:00.000Z', summary: null, overdue: false, ...fields };
}

// A report record as get_monthly_report answers it.
function report(fields = {}) {
  return {
    ok: true, year: 2025, month: 3, monthLabel: '2025-03', daysInMonth: 31,
    generatedAt: '2025-03-20T06:07:00.000Z', completedTotal: 3, onTime: 2, overdueDone: 1, noDue: 0,
    dueTotal: 2, pendingDue: 1, overdueOpen: 1, overdueRate: 33.3,
    byTag: [{ name: '会议', color: '#5B7CFA', count: 2 }], excludedTags: [],
    byImportance: importanceRows([0, 2, 1, 0]), byDay: [],
    completed: [completedRow('a'), completedRow('b'), completedRow('c', { overdue: true })],
    pending: [{ id: 'p', title: '待办', tags: [], importance: 4, remindAt: '2025-03-10T01:00:00.000Z', summary: null, overdue: true }],
    ...fields,
  };
}

// The markup between the element's opening tag and its end.
function element(documentText, open, close) {
  const start = documentText.indexOf(open);
  assert.notEqual(start, -1, open);
  return documentText.slice(start + open.length, documentText.indexOf(close, start + open.length));
}

describe('dataElementJson', () => {
  it('writes no character that could end or break its script element, and reads back whole', () => {
    const text = `${HOSTILE} a\u2028b\u2029c <!-- & >`;
    const rows = report({ completed: [completedRow('x', { title: text, tags: [text], summary: text })], pending: [] });
    const json = dataElementJson(rows);
    assert.doesNotMatch(json, /[<>\u2028\u2029]/);
    assert.deepEqual(JSON.parse(json), { done: rows.completed, pending: [] });
  });

  it('holds two lists even when the report lacks them', () => {
    assert.deepEqual(JSON.parse(dataElementJson({})), { done: [], pending: [] });
  });
});

describe('buildReportDocument', () => {
  it('escapes a hostile title, tag and excluded name everywhere they appear', () => {
    const hostile = report({
      excludedTags: [HOSTILE, '出差'],
      byTag: [{ name: HOSTILE, color: '#5B7CFA', count: 1 }],
      completed: [completedRow('x', { title: HOSTILE, tags: [HOSTILE] })],
      monthLabel: `2025-03${HOSTILE}`,
    });
    const text = buildReportDocument(hostile, { logoDataUrl: LOGO });
    // Only the document's own two script elements end; no element comes from the data.
    assert.equal(text.match(/<\/script>/g).length, 2);
    assert.equal(text.match(/<img /g).length, 1, 'the logo only');
    assert.doesNotMatch(text, /onerror="window/);
    const escaped = '&lt;/script&gt;&lt;img src=x onerror=&quot;window.__hit=1&quot;&gt;';
    assert.ok(text.includes(`<title>Vaskel月度报表 2025-03${escaped}</title>`));
    assert.ok(text.includes(`不计入统计的标签：${escaped}、出差（相关计划已排除）`));
    assert.ok(text.includes(`<title>${escaped}：1 条</title>`), 'the tag bar tooltip');
    const data = element(text, '<script type="application/json" id="kesto-report-data">', '</script>');
    assert.equal(JSON.parse(data).done[0].title, HOSTILE);
  });

  it('starts as a standalone page with its logo, heading and local generation time', () => {
    inZone('Asia/Shanghai', () => {
      const text = buildReportDocument(report(), { logoDataUrl: LOGO });
      assert.match(text, /^<!doctype html>\n<html lang="zh-CN">/);
      assert.ok(text.includes('<meta charset="utf-8">'));
      assert.ok(text.includes(`<img class="logo" src="${LOGO}" width="44" height="44" alt="Vaskel">`));
      assert.ok(text.includes('<h1>月度工作计划报表</h1><p class="sub">统计月份：2025 年 3 月（自然月）</p>'));
      assert.ok(text.includes('生成时间：03-20 14:07<br>由「Vaskel」生成 · 数据与本地计划一致'));
      assert.ok(!text.includes('不计入统计的标签'), 'no excluded line without exclusions');
      // Nothing is fetched: no URL but the data URL of the logo.
      assert.doesNotMatch(text, /\b(src|href)="(?!data:)/);
      assert.doesNotMatch(text, /url\(|@import|https?:\/\/(?!www\.w3\.org\/2000\/svg')/);
    });
    const unreadable = buildReportDocument(report({ generatedAt: 'soon' }), { logoDataUrl: 'https://example.com/x.png' });
    assert.ok(unreadable.includes('生成时间：—<br>'));
    assert.doesNotMatch(unreadable, /<img /, 'only a PNG data URL becomes the logo');
  });

  it('draws the ring without the empty segments and the tag bars of the first fifteen tags', () => {
    const tags = Array.from({ length: 17 }, (_, index) => ({ name: `标签${index + 1}`, color: '#000000', count: 17 - index }));
    const text = buildReportDocument(report({ byTag: tags }));
    assert.equal(text.match(/<circle class="seg"/g).length, 2, 'on time and late; no segment for 0 without a reminder');
    assert.ok(text.includes('<title>按时完成：2 条（66.7%）</title>'));
    assert.ok(text.includes('<title>逾期完成：1 条（33.3%）</title>'));
    assert.ok(text.includes('<span class="lg-label">无期限</span><b>0</b><span class="lg-pct">（0.0%）</span>'));
    const tagCard = element(text, '<h2>按标签完成分布</h2>', '</section>');
    assert.equal(tagCard.match(/<rect /g).length, TAG_BARS_SHOWN);
    assert.ok(tagCard.includes('标签15') && !tagCard.includes('标签16'));
    // The tallest bar is 150 high over the base line at 170, the smallest at least 2.
    // Slots of 962 / 15 from x 22, bars 0.62 of a slot (under 64) in their middle.
    assert.ok(tagCard.includes('<rect x="34.19" y="20" width="39.76" height="150" rx="4" fill="#4560E4"/>'), tagCard.slice(0, 400));
  });

  it('shows the empty forms when nothing was completed', () => {
    const empty = report({ completedTotal: 0, onTime: 0, overdueDone: 0, noDue: 0, overdueRate: 0,
                           byTag: [], byImportance: importanceRows(), completed: [] });
    const text = buildReportDocument(empty);
    assert.ok(text.includes('本月无完成'));
    assert.equal((text.match(/<circle class="seg"/g) || []).length, 0);
    assert.equal(text.match(/（0\.0%）/g).length, 3);
    assert.ok(text.includes('<p class="empty">本月完成的计划还没有设置标签。</p>'));
    const importance = element(text, '<h2>按重要度分布</h2>', '</section>');
    assert.equal(importance.match(/height="0"/g).length, 4);
    assert.ok(text.includes('<div class="n">占完成总数 —</div>'));
  });

  it('sizes the importance bars on the largest count, at least 2 high for a count', () => {
    const text = buildReportDocument(report({ byImportance: importanceRows([1, 100, 0, 50]) }));
    const chart = element(text, '<h2>按重要度分布</h2>', '</section>');
    const heights = [...chart.matchAll(/<rect x="([\d.]+)" y="[\d.]+" width="72" height="([\d.]+)" rx="4" fill="([^"]+)"/g)]
      .map((match) => [Number(match[1]), Number(match[2]), match[3]]);
    assert.deepEqual(heights, [[48, 2, '#94A3B8'], [168, 104, '#5B6472'], [288, 0, '#EA580C'], [408, 52, '#DC2626']]);
    assert.ok(chart.includes('<title>中等：100 条</title>'));
  });

  it('has the tabs, the search box, the table headings and the footer', () => {
    const text = buildReportDocument(report());
    assert.ok(text.includes('<button type="button" class="rp-tab active" data-tab="done">本月完成 <b>3</b></button>'));
    assert.ok(text.includes('<button type="button" class="rp-tab" data-tab="pend">待办未完成 <b>1</b></button>'));
    assert.ok(text.includes('id="rpSearch" placeholder="搜索标题 / 小结 / 标签…"'));
    const heads = [...text.matchAll(/<th data-k="(\w+)"( class="col-done")?>([^<]+)<span class="arr"><\/span><\/th>/g)]
      .map((match) => `${match[1]}${match[2] ? '*' : ''}:${match[3]}`);
    assert.deepEqual(heads, ['title:标题', 'tags:标签', 'summary:小结', 'importance:重要度', 'remindAt:提醒时间',
                             'completedAt*:完成时间', 'result:结果']);
    assert.ok(text.includes('<p>· 统计范围：2025 年 3 月 1 日 00:00 至次月 1 日 00:00（本地时间），含已完成与进行中的计划。</p>'));
    assert.ok(!text.includes('子项完成率'));
  });
});

describe('key figures and the tick ratio', () => {
  const plans = [
    { id: 'a', content: '- [x] 一\n- [ ] 二\n- [x] 三' },
    { id: 'p', content: '- [x] 甲' },
    { id: 'b', content: '没有清单' },
    { id: 'a', content: '- [ ] 同一 id 的第二条不算' },
  ];

  it('counts the tick items of every row found by id, a plan in both lists twice', () => {
    assert.deepEqual(tickRatio(report(), plans), { total: 4, done: 3, plans: 2, percent: '75.0' });
    const twice = report({ pending: [{ ...report().pending[0], id: 'a' }] });
    assert.deepEqual(tickRatio(twice, plans), { total: 6, done: 4, plans: 2, percent: '66.7' });
    assert.equal(tickRatio(report(), [{ id: 'zz', content: '- [x] 别的计划' }]), null);
    assert.equal(tickRatio(report(), null), null);
  });

  it('adds the sixth figure and the footer line only with tick items', () => {
    const figures = keyFigures(report(), tickRatio(report(), plans));
    assert.deepEqual(figures.map((figure) => [figure.value, figure.label, figure.note]), [
      ['3', '本月完成', '按时 2 · 逾期 1'],
      ['2', '按时完成', '占完成总数 66.7%'],
      ['1', '逾期完成', '完成日期晚于提醒日期'],
      ['1', '未完待办', '本月到期未完成 · 已逾期 1'],
      ['33.3%', '逾期完成率', '逾期完成 / 完成总数'],
      ['75.0%', '子项完成率', '勾选 3/4 · 2 条含清单'],
    ]);
    const text = buildReportDocument(report(), { plans });
    assert.ok(text.includes('· 子项完成率 = 计划内容里“- [x]”已勾选项占全部勾选项的比例'));
  });

  it('ring segments share the whole circle in order', () => {
    const segments = ringSegments(report({ completedTotal: 4, onTime: 1, overdueDone: 2, noDue: 1 }));
    const circle = 2 * Math.PI * 84;
    assert.deepEqual(segments.map((segment) => [segment.label, segment.percent]), [['按时完成', '25.0'], ['逾期完成', '50.0'], ['无期限', '25.0']]);
    assert.ok(Math.abs(segments[2].offset + segments[2].length - circle) < 1e-9);
    assert.ok(Math.abs(segments[1].offset - circle / 4) < 1e-9);
  });
});
