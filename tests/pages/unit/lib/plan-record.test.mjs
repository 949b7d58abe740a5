// The plan form's record: validation, the remind field read in two zones and across both
// daylight-saving changes, the repeat rule's limits and count, when repeatDone starts again,
// when an edit leaves remindAt alone, the quick times, and the repeat texts.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  QUICK_TIMES, planRecordFromForm, readLocalMinute, remindFieldText, repeatCountOf, repeatText,
} from '../../../../pages/js/lib/plan-record.js';
import { inZone, local } from '../zones.mjs';

const DAY = 86400000;

function form(fields = {}) {
  return {
    title: '写周报', content: '', summary: '', importance: 3, remindText: '', repeat: 'none',
    repeatUntil: '', repeatCountText: '', tags: [], offsets: [], ...fields,
  };
}

describe('planRecordFromForm', () => {
  it('refuses an empty title and an unreadable remind time, naming the field to focus', () => {
    const rows = [
      [{ title: '' }, '请填写计划标题', 'pTitle'],
      [{ title: ' \t　 ' }, '请填写计划标题', 'pTitle'],
      [{ remindText: '2026-02-30T09:00' }, '提醒时间格式不正确，请重新选择', 'pRemindAt'],
      [{ remindText: '2026-03-05T24:00' }, '提醒时间格式不正确，请重新选择', 'pRemindAt'],
      [{ remindText: '明天' }, '提醒时间格式不正确，请重新选择', 'pRemindAt'],
    ];
    for (const [fields, error, field] of rows) {
      assert.deepEqual(planRecordFromForm(form(fields)), { ok: false, error, field }, JSON.stringify(fields));
    }
  });

  it('builds the record of a new plan, in UTC with milliseconds', () => {
    inZone('Asia/Shanghai', () => {
      const result = planRecordFromForm(form({
        title: '  写周报 ', content: ' - [ ] 打电话\n', summary: ' 已交 ', importance: 5,
        remindText: '2026-03-05T09:30', repeat: 'weekly', repeatUntil: ' 2026-06-30 ', repeatCountText: '12',
        tags: ['会议'], offsets: [DAY, 1800000, DAY],
      }));
      assert.deepEqual(result.record, {
        title: '写周报', content: '- [ ] 打电话', summary: '已交', importance: 5,
        remindAt: '2026-03-05T01:30:00.000Z', repeat: 'weekly', repeatUntil: '2026-06-30', repeatCount: 12,
        tags: ['会议'], remindOffsets: [1800000, DAY], repeatDone: 0,
      });
    });
  });

  it('without a remind time sends no repeat, no end date and no count', () => {
    const { record } = planRecordFromForm(form({ repeat: 'daily', repeatUntil: '2026-06-30', repeatCountText: '5' }));
    assert.deepEqual([record.remindAt, record.repeat, record.repeatUntil, record.repeatCount], [null, 'none', '', 0]);
  });

  it('reads the count as a whole number from 0 to 999', () => {
    const rows = [['', 0], ['abc', 0], ['-4', 0], ['7', 7], ['2.9', 2], ['5000', 999], [' 12 ', 12]];
    for (const [text, count] of rows) assert.equal(repeatCountOf(text), count, text);
  });

  it('starts repeatDone again only when the rule changes (an absent rule differs from "none")', () => {
    const rows = [
      [{ repeat: 'daily' }, 'daily', false],
      [{ repeat: 'daily' }, 'weekly', true],
      [{ repeat: 'none' }, 'none', false],
      [{}, 'none', true],
      [null, 'none', true],
    ];
    for (const [stored, chosen, resets] of rows) {
      const editing = stored && { id: 'p', remindAt: '2026-03-05T01:30:00.000Z', ...stored };
      const { record } = planRecordFromForm(form({ remindText: '2026-03-05T09:30', repeat: chosen }), editing);
      assert.equal('repeatDone' in record, resets, `${JSON.stringify(stored)} -> ${chosen}`);
    }
  });

  it('leaves remindAt out of the patch while the field shows the stored minute', () => {
    inZone('America/Los_Angeles', () => {
      // Snoozed: seconds and milliseconds that the field does not show.
      const editing = { id: 'p', remindAt: '2026-03-05T17:42:37.125Z', ackAt: '2026-03-05T17:43:00.000Z' };
      const field = remindFieldText(editing.remindAt);
      assert.equal(field, '2026-03-05T09:42');
      const same = planRecordFromForm(form({ remindText: field }), editing);
      assert.ok(!('remindAt' in same.patch) && same.record.remindAt === '2026-03-05T17:42:00.000Z');
      const moved = planRecordFromForm(form({ remindText: '2026-03-05T09:43' }), editing);
      assert.equal(moved.patch.remindAt, '2026-03-05T17:43:00.000Z');
      const cleared = planRecordFromForm(form({ remindText: '' }), editing);
      assert.equal(cleared.patch.remindAt, null);
      // A stored time the field cannot show is replaced by what the form shows.
      const unreadable = planRecordFromForm(form({ remindText: '' }), { id: 'p', remindAt: 'soon' });
      assert.equal(unreadable.patch.remindAt, null);
      const none = planRecordFromForm(form({ remindText: '' }), { id: 'p', remindAt: null });
      assert.ok(!('remindAt' in none.patch));
    });
  });
});

describe('readLocalMinute', () => {
  it('reads the field in the zone, the repeated hour as its first showing, the skipped one past the jump', () => {
    inZone('America/Los_Angeles', () => {
      const rows = [
        ['2026-03-05T09:30', '2026-03-05T17:30:00.000Z'],
        ['2026-03-08T02:30', '2026-03-08T10:30:00.000Z'],  // 02:30 does not exist: 03:30 PDT
        ['2026-03-08T03:00', '2026-03-08T10:00:00.000Z'],
        ['2026-11-01T01:30', '2026-11-01T08:30:00.000Z'],  // shown twice: the PDT one
        ['0099-01-01T00:00', '0099-01-01T07:52:58.000Z'],  // no 1999 from the two-digit year
      ];
      for (const [text, iso] of rows) assert.equal(new Date(readLocalMinute(text)).toISOString(), iso, text);
    });
    inZone('Asia/Shanghai', () => {
      assert.equal(new Date(readLocalMinute('2026-03-08T02:30')).toISOString(), '2026-03-07T18:30:00.000Z');
    });
    for (const bad of ['', '2026-3-5T09:30', '2026-03-05 09:30', '2026-13-01T00:00', '2026-03-05T09:60']) {
      assert.equal(readLocalMinute(bad), null, bad);
    }
  });
});

describe('the quick times', () => {
  const at = (key, now, field = '') => QUICK_TIMES.find((entry) => entry.key === key).at(now, field);

  it('label the four buttons in order', () => {
    assert.deepEqual(QUICK_TIMES.map((entry) => entry.label), ['1 小时后', '计划时间24小时后', '明天 09:00', '下周一 09:00']);
  });

  it('find next Monday strictly after today and tomorrow at 09:00, across the spring change', () => {
    inZone('America/Los_Angeles', () => {
      const rows = [
        // now, next Monday 09:00, tomorrow 09:00
        [local(2026, 3, 2, 8), local(2026, 3, 9, 9), local(2026, 3, 3, 9)],    // a Monday, before 09:00
        [local(2026, 3, 8, 23, 59), local(2026, 3, 9, 9), local(2026, 3, 9, 9)], // the Sunday of the jump
        [local(2026, 3, 7, 10), local(2026, 3, 9, 9), local(2026, 3, 8, 9)],   // Saturday: tomorrow is 23 h long
        [local(2026, 3, 4, 12), local(2026, 3, 9, 9), local(2026, 3, 5, 9)],   // a Wednesday
      ];
      for (const [now, monday, tomorrow] of rows) {
        assert.equal(at('monday', now), monday, new Date(now).toString());
        assert.equal(at('tomorrow', now), tomorrow, new Date(now).toString());
      }
      assert.equal(at('hour', local(2026, 3, 8, 1, 30)), local(2026, 3, 8, 3, 30));
    });
  });

  it('move the field one calendar day on, or now by 24 hours when the field is empty', () => {
    inZone('America/Los_Angeles', () => {
      const now = local(2026, 3, 4, 12);
      assert.equal(at('plus-day', now, '2026-03-07T09:00'), local(2026, 3, 8, 9)); // 23 hours later
      assert.equal(at('plus-day', now, ''), now + DAY);
      assert.equal(at('plus-day', now, '2026-02-30T09:00'), now + DAY);
    });
  });
});

describe('repeatText', () => {
  it('names the rule and its limits', () => {
    const rows = [
      [{ repeat: 'none', repeatCount: 3 }, ''],
      [{}, ''],
      [{ repeat: 'daily' }, '每天'],
      [{ repeat: 'weekly', repeatUntil: '2026-06-30' }, '每周 · 至 06-30'],
      [{ repeat: 'monthly', repeatUntil: '2026-06-30', repeatCount: 5, repeatDone: 2 }, '每月 · 至 06-30 · 最多 5 次（已 2）'],
      [{ repeat: 'daily', repeatCount: 5 }, '每天 · 最多 5 次（已 0）'],
      [{ repeat: 'daily', repeatCount: 5, repeatDone: -3 }, '每天 · 最多 5 次（已 0）'],
    ];
    for (const [plan, text] of rows) assert.equal(repeatText(plan), text, JSON.stringify(plan));
  });
});
