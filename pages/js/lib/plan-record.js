// The plan form's rules without the form: reading its remind field, checking what was typed,
// the record sent to add_plan and update_plan, the quick times, and the repeat limits that
// the cards and the read-only view show. Pure: `now` (ms) is an argument.
import { normalizeOffsets } from './early-offsets.js';
import { repeatName } from './plan-meta.js';
import { parseTimeMs } from './time-text.js';
import { toLocalInputValue } from './time-format.js';

export const TITLE_MAX = 60;
export const TEXT_MAX = 8000;
export const REPEAT_COUNT_MAX = 999;
export const TAG_MAX = 10;
export const REPEATS = ['none', 'daily', 'weekly', 'monthly'];
// The failure of a command whose plan the back end no longer has (it answered null).
export const GONE_TEXT = '计划已不存在（可能已被删除）';

const DAY_MS = 86400000;
const HOUR_MS = 3600000;
const LOCAL_MINUTE = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})$/;

// The instant of the date-time field's local "YYYY-MM-DDTHH:MM", or null. A minute the zone
// shows twice reads as its first showing and a minute the zone skips as the same distance
// past the jump, as the web view's own date-time inputs read them.
export function readLocalMinute(text) {
  const match = LOCAL_MINUTE.exec(String(text ?? '').trim());
  if (!match) return null;
  const [year, month, day, hour, minute] = match.slice(1).map(Number);
  if (month < 1 || month > 12 || hour > 23 || minute > 59) return null;
  const date = new Date(2000, 0, 1, hour, minute);
  date.setFullYear(year, month - 1, day);
  if (date.getMonth() !== month - 1 || date.getDate() !== day) return null; // 2026-02-30
  return date.getTime();
}

// The field's text for a stored remind time: "" for none, null when it cannot be read.
export function remindFieldText(remindAt) {
  if (remindAt === null || remindAt === undefined || remindAt === '') return '';
  const ms = parseTimeMs(remindAt);
  return ms === null ? null : toLocalInputValue(new Date(ms));
}

// The whole number typed into the count field: 0 when none or negative, at most 999.
export function repeatCountOf(text) {
  const number = Number.parseInt(String(text ?? '').trim(), 10);
  if (!Number.isFinite(number) || number < 0) return 0;
  return Math.min(REPEAT_COUNT_MAX, number);
}

// The repeat rule the form shows for a stored plan.
export function formRepeat(plan) {
  const repeat = plan && plan.repeat;
  return REPEATS.includes(repeat) ? repeat : 'none';
}

// The form's values checked and turned into the record to send.
// `fields`: {title, content, summary, importance, remindText, repeat, repeatUntil,
// repeatCountText, tags, offsets}; `editing`: the stored plan, or null for a new one.
// Answers {ok: true, record, patch} (patch: what update_plan gets, without remindAt when
// the field still shows the stored minute, so that an acknowledged or snoozed reminder stays
// as it is) or {ok: false, error, field} (the id of the field to focus).
export function planRecordFromForm(fields, editing = null) {
  const title = String(fields.title ?? '').trim();
  if (title === '') return { ok: false, error: '请填写计划标题', field: 'pTitle' };
  const remindText = String(fields.remindText ?? '').trim();
  let remindAt = null;
  if (remindText !== '') {
    const ms = readLocalMinute(remindText);
    if (ms === null) return { ok: false, error: '提醒时间格式不正确，请重新选择', field: 'pRemindAt' };
    remindAt = new Date(ms).toISOString();
  }
  const repeat = remindAt === null ? 'none' : (REPEATS.includes(fields.repeat) ? fields.repeat : 'none');
  const record = {
    title,
    content: String(fields.content ?? '').trim(),
    summary: String(fields.summary ?? '').trim(),
    importance: fields.importance,
    remindAt,
    repeat,
    repeatUntil: repeat === 'none' ? '' : String(fields.repeatUntil ?? '').trim(),
    repeatCount: repeat === 'none' ? 0 : repeatCountOf(fields.repeatCountText),
    tags: [...(fields.tags || [])],
    remindOffsets: normalizeOffsets(fields.offsets),
  };
  // A changed rule starts its count again; an absent rule differs from "none".
  if (!editing || editing.repeat !== repeat) record.repeatDone = 0;
  const patch = { ...record };
  if (editing && remindFieldText(editing.remindAt) === remindText) delete patch.remindAt;
  return { ok: true, record, patch };
}

// The quick times: each answers the instant to write into the remind field.
function atNine(base, days) {
  const date = new Date(base);
  date.setDate(date.getDate() + days);
  date.setHours(9, 0, 0, 0);
  return date.getTime();
}

export const QUICK_TIMES = Object.freeze([
  { key: 'hour', label: '1 小时后', at: (now) => now + HOUR_MS },
  {
    key: 'plus-day',
    label: '计划时间24小时后',
    at: (now, fieldText) => {
      const ms = readLocalMinute(fieldText);
      if (ms === null) return now + DAY_MS;
      const date = new Date(ms);
      date.setDate(date.getDate() + 1);
      return date.getTime();
    },
  },
  { key: 'tomorrow', label: '明天 09:00', at: (now) => atNine(now, 1) },
  {
    key: 'monday',
    label: '下周一 09:00',
    // The next Monday strictly after today: a week on, on a Monday.
    at: (now) => atNine(now, ((8 - new Date(now).getDay()) % 7) || 7),
  },
]);

// The limits of a repeating plan, each after " · ": "至 MM-DD" and "最多 n 次（已 m）".
export function repeatLimits(plan) {
  const parts = [];
  if (typeof plan.repeatUntil === 'string' && plan.repeatUntil !== '') parts.push(`至 ${plan.repeatUntil.slice(5)}`);
  const count = Number(plan.repeatCount);
  if (count > 0) {
    const done = Math.max(0, Number(plan.repeatDone) || 0);
    parts.push(`最多 ${count} 次（已 ${done}）`);
  }
  return parts;
}

// "每天 · 至 03-31 · 最多 5 次（已 2）", or "" for a plan that does not repeat.
export function repeatText(plan) {
  const name = repeatName(plan && plan.repeat);
  if (!name) return '';
  return [name, ...repeatLimits(plan)].join(' · ');
}
