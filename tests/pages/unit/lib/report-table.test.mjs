// The saved monthly report's table script: its reading of stored times, the result column,
// filtering, sorting in Chinese collation with stable ties, the clicks' state and the caret,
// and the script text it puts in the document.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  afterHeadingClick, afterTabClick, caretPath, readInstant, resultText, shortTime, shownRows, tableScript,
} from '../../../../pages/js/lib/report-table.js';
import { ZONES, inZone, local } from '../zones.mjs';

describe('readInstant and shortTime', () => {
  it('read the stored forms, local readings and dates, and nothing else', () => {
    for (const zone of ZONES) {
      inZone(zone, () => {
        const rows = [
          ['2025-03-05T01:30:00.000Z', Date.UTC(2025, 2, 5, 1, 30)],
          ['2025-03-05T09:30:00+08:00', Date.UTC(2025, 2, 5, 1, 30)],
          ['2025-03-04T20:30:00-05:00', Date.UTC(2025, 2, 5, 1, 30)],
          [' 2025-03-05T01:30Z ', Date.UTC(2025, 2, 5, 1, 30)],
          ['2025-03-05 09:30', local(2025, 3, 5, 9, 30)],
          ['2025-03-05T09:30:15.5', local(2025, 3, 5, 9, 30) + 15500],
          ['2025-03-05', local(2025, 3, 5)],
          ['2024-02-29T00:00:00Z', Date.UTC(2024, 1, 29)],
          ['2025-02-29T00:00:00Z', null],
          ['2025-13-01', null],
          ['2025-03-05T24:00', null],
          ['2025-03-05T09:61', null],
          ['next week', null],
          ['', null],
          [null, null],
          [1741138200000, null],
        ];
        for (const [text, expected] of rows) assert.equal(readInstant(text), expected, `${zone}: ${text}`);
      });
    }
    const early = new Date(0);
    early.setUTCFullYear(50, 0, 2);
    assert.equal(readInstant('0050-01-02T00:00:00Z'), early.getTime(), 'two-digit years are not 19xx');
  });

  it('show local month, day, hour and minute', () => {
    const cases = { 'Asia/Shanghai': '03-05 09:30', 'America/New_York': '03-04 20:30' };
    for (const zone of ZONES) {
      inZone(zone, () => assert.equal(shortTime('2025-03-05T01:30:00.000Z'), cases[zone]));
    }
    assert.equal(shortTime(''), '—');
    assert.equal(shortTime(null), '—');
    assert.equal(shortTime('2025-02-30'), '—');
  });
});

describe('resultText', () => {
  it('names the outcome on each tab', () => {
    const rows = [
      [{ remindAt: '2025-03-01T00:00:00.000Z', overdue: false }, 'done', '按时完成'],
      [{ remindAt: '2025-03-01T00:00:00.000Z', overdue: true }, 'done', '逾期完成'],
      [{ remindAt: null, overdue: false }, 'done', '无期限'],
      [{ remindAt: 'not a time', overdue: false }, 'done', '无期限'],
      [{ remindAt: '2025-03-01T00:00:00.000Z', overdue: true }, 'pend', '已逾期'],
      [{ remindAt: '2025-03-01T00:00:00.000Z', overdue: false }, 'pend', '待办'],
    ];
    for (const [row, tab, expected] of rows) assert.equal(resultText(row, tab), expected, JSON.stringify(row));
  });
});

const row = (id, fields = {}) => ({ id, title: id, tags: [], importance: 3, remindAt: null, completedAt: null, summary: null, overdue: false, ...fields });
const ids = (rows) => rows.map((each) => each.id);
const state = (fields = {}) => ({ tab: 'done', key: null, ascending: true, filter: '', ...fields });

describe('shownRows', () => {
  const done = [
    row('a', { title: 'Weekly 周会', summary: '讨论 Budget', tags: ['会议'] }),
    row('b', { title: '写报告', tags: ['Report'], summary: null }),
    row('c', { title: '复盘', content: 'budget 只在内容里' }),
  ];
  const pending = [row('p1', { title: '待办一' })];

  it('filters title, summary and tags, ignoring letter case, and nothing else', () => {
    const rows = [
      ['', ['a', 'b', 'c']],
      ['weekly', ['a']],
      ['BUDGET', ['a']],
      ['report', ['b']],
      ['会议', ['a']],
      ['缺席', []],
    ];
    for (const [filter, expected] of rows) assert.deepEqual(ids(shownRows({ done, pending }, state({ filter }))), expected, filter);
    assert.deepEqual(ids(shownRows({ done, pending }, state({ tab: 'pend' }))), ['p1']);
  });

  it('sorts by result with rows without a reminder last, and reverses on a second click', () => {
    const rows = [
      row('none', { remindAt: null }),
      row('late', { remindAt: '2025-03-01T00:00:00.000Z', overdue: true }),
      row('ontime', { remindAt: '2025-03-02T00:00:00.000Z' }),
      row('unreadable', { remindAt: 'x' }),
      row('ontime2', { remindAt: '2025-03-03T00:00:00.000Z' }),
    ];
    const ascending = state({ key: 'result' });
    assert.deepEqual(ids(shownRows({ done: rows }, ascending)), ['ontime', 'ontime2', 'late', 'none', 'unreadable']);
    const descending = afterHeadingClick(ascending, 'result');
    assert.equal(descending.ascending, false);
    // Descending reverses the comparison; ties keep their order.
    assert.deepEqual(ids(shownRows({ done: rows }, descending)), ['none', 'unreadable', 'late', 'ontime', 'ontime2']);
  });

  it('sorts numbers as numbers, instants with missing ones as 0, texts in Chinese order', () => {
    const people = ['张', '李', '王', '赵', '阿'].map((title) => row(title, { title }));
    assert.deepEqual(ids(shownRows({ done: people }, state({ key: 'title' }))), ['阿', '李', '王', '张', '赵']);
    const levels = [row('x', { importance: 5 }), row('y', { importance: 2 }), row('z', { importance: 10 })];
    assert.deepEqual(ids(shownRows({ done: levels }, state({ key: 'importance' }))), ['y', 'x', 'z']);
    const times = [
      row('later', { completedAt: '2025-03-09T00:00:00.000Z' }),
      row('missing', { completedAt: null }),
      row('earlier', { completedAt: '2025-03-01T00:00:00+08:00' }),
    ];
    assert.deepEqual(ids(shownRows({ done: times }, state({ key: 'completedAt' }))), ['missing', 'earlier', 'later']);
    const tagged = [row('t1', { tags: ['b', 'a'] }), row('t2', { tags: ['a', 'z'] }), row('t3', { tags: [] })];
    assert.deepEqual(ids(shownRows({ done: tagged }, state({ key: 'tags' }))), ['t3', 't2', 't1']);
    const summaries = [row('s1', { summary: '乙' }), row('s2', { summary: null }), row('s3', { summary: '甲' })];
    assert.deepEqual(ids(shownRows({ done: summaries }, state({ key: 'summary' }))), ['s2', 's3', 's1']);
  });

  it('keeps equal rows in their order and leaves the lists alone', () => {
    const rows = ['r1', 'r2', 'r3', 'r4'].map((id) => row(id, { importance: 4 }));
    assert.deepEqual(ids(shownRows({ done: rows }, state({ key: 'importance', ascending: false }))), ['r1', 'r2', 'r3', 'r4']);
    const lists = { done: [row('b', { title: '乙' }), row('a', { title: '甲' })] };
    shownRows(lists, state({ key: 'title' }));
    assert.deepEqual(ids(lists.done), ['b', 'a']);
  });
});

describe('clicks and the caret', () => {
  it('a tab clears the sort, a heading flips its own direction or starts ascending', () => {
    let now = state();
    now = afterHeadingClick(now, 'title');
    assert.deepEqual([now.key, now.ascending], ['title', true]);
    now = afterHeadingClick(now, 'title');
    assert.deepEqual([now.key, now.ascending], ['title', false]);
    now = afterHeadingClick(now, 'importance');
    assert.deepEqual([now.key, now.ascending], ['importance', true]);
    now = afterTabClick({ ...now, ascending: false, filter: '周' }, 'pend');
    assert.deepEqual(now, { tab: 'pend', key: null, ascending: true, filter: '周' });
    assert.equal(caretPath(true), 'M6.4 14.6 12 9l5.6 5.6');
    assert.equal(caretPath(false), 'M6.4 9.4 12 15l5.6-5.6');
  });
});

describe('tableScript', () => {
  it('is one script that cannot end its element and leaves no globals', () => {
    const script = tableScript();
    assert.doesNotThrow(() => new Function(script));
    assert.doesNotMatch(script, /<\/script|<!--/i);
    assert.match(script, /^\(function \(\) \{/);
    assert.match(script, /startReportTable\(document\);\n\}\)\(\);$/);
  });
});
