// What the reminder pop-up shows for a reminder: head, badge, time line, labels, the
// countdown's frames and the snooze minutes.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

process.env.TZ = 'Asia/Shanghai';
const {
  COUNTDOWN_MS, URGENT_COUNTDOWN_MS, countdownFrame, earlyOffsetText, reminderView, snoozeMinutes,
  timeLine,
} = await import('../../../../pages/js/lib/reminder-view.js');

const NOW = Date.parse('2030-03-06T10:00:00+08:00'); // a Wednesday
const TODAY_0930 = '2030-03-06T01:30:00.000Z';

describe('importance', () => {
  const rows = [
    [5, { level: 5, badge: '紧急', urgent: true, head: { icon: 'fire', text: '紧急计划！' }, countdownMs: 60000 }],
    [4, { level: 4, badge: '重要', urgent: false, head: { icon: 'clock', text: '计划提醒' }, countdownMs: 30000 }],
    [3, { level: 3, badge: '中等', urgent: false, head: { icon: 'clock', text: '计划提醒' }, countdownMs: 30000 }],
    [2, { level: 2, badge: '一般', urgent: false, head: { icon: 'clock', text: '计划提醒' }, countdownMs: 30000 }],
    [9, { level: 3, badge: '中等', urgent: false, head: { icon: 'clock', text: '计划提醒' }, countdownMs: 30000 }],
    [undefined, { level: 3, badge: '中等', urgent: false, head: { icon: 'clock', text: '计划提醒' }, countdownMs: 30000 }],
  ];
  for (const [importance, expected] of rows) {
    it(`importance ${importance}`, () => {
      const { level, badge, urgent, head, countdownMs } = reminderView({ importance, remindAt: TODAY_0930 }, NOW);
      assert.deepEqual({ level, badge, urgent, head, countdownMs }, expected);
    });
  }
  it('gives an urgent early hint the red surface and the long countdown under the hint head', () => {
    const view = reminderView({ importance: 5, _earlyHint: true, _earlyOffsetMs: 3600000 }, NOW);
    assert.deepEqual([view.urgent, view.early, view.head, view.countdownMs],
                     [true, true, { icon: 'bell', text: '提前提醒' }, URGENT_COUNTDOWN_MS]);
    assert.equal(COUNTDOWN_MS, 30000);
  });
});

describe('early hints', () => {
  it('rounds the offset to days with one decimal, hours or at least one minute', () => {
    const rows = [
      [172800000, '2 天'], [129600000, '1.5 天'], [86400000, '1 天'], [90000000, '1 天'],
      [95040000, '1.1 天'], [5400000, '2 小时'], [3600000, '1 小时'], [86399999, '24 小时'],
      [3599999, '60 分钟'], [90000, '2 分钟'], [30000, '1 分钟'], [0, '1 分钟'],
    ];
    for (const [ms, expected] of rows) assert.equal(earlyOffsetText(ms), expected, String(ms));
  });

  it('writes the time line with the offset and the reminder time, or 待定 without one', () => {
    const rows = [
      [{ _earlyHint: true, _earlyOffsetMs: 5400000, remindAt: '2030-03-06T03:30:00.000Z' }, '距到期还有 2 小时 · 今天 11:30'],
      [{ early: 1, _earlyOffsetMs: 129600000, remindAt: '2030-03-07T14:00:00.000Z' }, '距到期还有 1.5 天 · 明天 22:00'],
      [{ _earlyHint: true, _earlyOffsetMs: 172800000 }, '距到期还有 2 天 · 待定'],
      [{ _earlyHint: true, _earlyOffsetMs: 30000, remindAt: 'not a time' }, '距到期还有 1 分钟 · --:--'],
      // A copy without its offset counts from now to the plan's time.
      [{ _earlyHint: true, remindAt: '2030-03-06T05:00:00.000Z' }, '距到期还有 3 小时 · 今天 13:00'],
    ];
    for (const [plan, expected] of rows) {
      assert.deepEqual(timeLine(plan, NOW), { text: expected, repeat: null }, JSON.stringify(plan));
    }
  });

  it('is an early hint for a truthy _earlyHint or early, never for false ones', () => {
    const early = (plan) => reminderView(plan, NOW).early;
    assert.deepEqual([early({ _earlyHint: true }), early({ early: true }), early({ _earlyHint: false }),
                      early({ early: 0 }), early({})], [true, true, false, false, false]);
  });
});

describe('time line of a due reminder', () => {
  const rows = [
    [{ remindAt: TODAY_0930 }, { text: '今天 09:30', repeat: null }],
    [{ remindAt: '2030-03-06T16:05:00.000Z' }, { text: '明天 00:05', repeat: null }],
    [{ remindAt: '2030-03-05T12:00:00.000Z' }, { text: '昨天 20:00', repeat: null }],
    [{ remindAt: '2030-03-09T00:05:00.000Z' }, { text: '03-09 周六 08:05', repeat: null }],
    [{ remindAt: 'garbage' }, { text: '--:--', repeat: null }],
    [{}, { text: '现在', repeat: null }],
    [{ remindAt: null, repeat: 'weekly' }, { text: '现在', repeat: '每周' }],
    [{ remindAt: TODAY_0930, repeat: 'daily' }, { text: '今天 09:30', repeat: '每天' }],
    [{ remindAt: TODAY_0930, repeat: 'monthly' }, { text: '今天 09:30', repeat: '每月' }],
    [{ remindAt: TODAY_0930, repeat: 'none' }, { text: '今天 09:30', repeat: null }],
    [{ remindAt: TODAY_0930, repeat: 'yearly' }, { text: '今天 09:30', repeat: null }],
  ];
  for (const [plan, expected] of rows) {
    it(JSON.stringify(plan), () => assert.deepEqual(timeLine(plan, NOW), expected));
  }
});

describe('labels', () => {
  it('names the done button and the done-today line by the repeat rule', () => {
    const rows = [
      [{ repeat: 'daily', lastDoneAt: '2030-03-05T16:30:00.000Z' }, '✓ 完成本次', true],   // 00:30 today
      [{ repeat: 'weekly', lastDoneAt: '2030-03-05T15:59:00.000Z' }, '✓ 完成本次', false], // 23:59 yesterday
      [{ repeat: 'monthly' }, '✓ 完成本次', false],
      [{ repeat: 'none', lastDoneAt: '2030-03-06T01:00:00.000Z' }, '✓ 已完成', false],
      [{ lastDoneAt: '2030-03-06T01:00:00.000Z' }, '✓ 已完成', false],
      [{ repeat: 'daily', lastDoneAt: 'junk' }, '✓ 完成本次', false],
    ];
    for (const [plan, doneButton, doneToday] of rows) {
      const view = reminderView(plan, NOW);
      assert.deepEqual([view.doneButton, view.doneToday], [doneButton, doneToday], JSON.stringify(plan));
    }
  });

  it('keeps title and content as given, with 计划提醒 for a missing title', () => {
    const xss = '<img src=x onerror=alert(1)>';
    assert.deepEqual(pick(reminderView({ title: xss, content: 'a\n- [ ] b' }, NOW)), [xss, 'a\n- [ ] b']);
    assert.deepEqual(pick(reminderView({ title: '', content: null }, NOW)), ['计划提醒', '']);
    assert.deepEqual(pick(reminderView({ title: 7, content: 8 }, NOW)), ['计划提醒', '']);
    function pick(view) { return [view.title, view.content]; }
  });
});

describe('countdown', () => {
  it('shrinks the bar, turns it red below 15% and ends at the length', () => {
    const rows = [
      [0, 30000, 1, false, false], [15000, 30000, 0.5, false, false],
      [25500, 30000, 0.15, false, false], [25600, 30000, 0.14667, true, false],
      [29900, 30000, 0.00333, true, false], [30000, 30000, 0, true, true],
      [31000, 30000, 0, true, true], [51000, 60000, 0.15, false, false], [-50, 30000, 1, false, false],
    ];
    for (const [elapsed, length, share, urgent, done] of rows) {
      const frame = countdownFrame(elapsed, length);
      assert.ok(Math.abs(frame.share - share) < 1e-4, `${elapsed}: share ${frame.share}`);
      assert.deepEqual([frame.urgent, frame.done], [urgent, done], `${elapsed} of ${length}`);
    }
  });
});

describe('snooze minutes', () => {
  it('takes a preset as a number and clamps a custom entry to 1..1440', () => {
    const rows = [
      ['30', '', 30], ['60', '5000', 60], ['240', '', 240],
      ['custom', '', 30], ['custom', '  ', 30], ['custom', 'abc', 30], ['custom', '0', 30],
      ['custom', '5000', 1440], ['custom', '1440', 1440], ['custom', '1', 1],
      ['custom', '-5', 1], ['custom', '45', 45], ['custom', '12.7', 12], ['custom', undefined, 30],
    ];
    for (const [choice, custom, minutes] of rows) {
      assert.equal(snoozeMinutes(choice, custom), minutes, `${choice} ${JSON.stringify(custom)}`);
    }
  });
});
