// What the reminder pop-up shows for one reminder, and the timings of its ring, countdown
// and close. Pure: plans and `now` (ms) come in as arguments.
import { sharedDates } from './date-cache.js';
import { importanceLabel, importanceLevel } from './importance.js';
import { formatRemindFriendly } from './time-format.js';

export const RING_INTERVAL_MS = 6500;
export const RING_PLAYS = 3;
export const COUNTDOWN_MS = 30000;
export const URGENT_COUNTDOWN_MS = 60000;
export const COUNTDOWN_TICK_MS = 100;
// Below this share of the countdown left, the bar turns red.
export const COUNTDOWN_URGENT_SHARE = 0.15;
export const CLOSE_ANIMATION_MS = 120;
export const COMPLETE_FX_MS = 1200;
export const COMPLETE_WAIT_MS = 600;

export const EARLY_HINT_TEXT = '这条只是提前提醒，不是任务；到点当天还会正常提醒一次。';

const DAY_MS = 86400000;
const HOUR_MS = 3600000;
const MINUTE_MS = 60000;

const REPEAT_LABELS = new Map([['daily', '每天'], ['weekly', '每周'], ['monthly', '每月']]);

const SNOOZE_MIN = 1;
const SNOOZE_MAX = 1440;
const SNOOZE_FALLBACK = 30;

export function isEarlyHint(plan) {
  return Boolean(plan._earlyHint || plan.early);
}

// "每天", "每周", "每月", or null for a plan that does not repeat.
export function repeatLabel(repeat) {
  return REPEAT_LABELS.get(repeat) ?? null;
}

// How far ahead an early hint is: "1.5 天", "2 小时", "1 分钟".
export function earlyOffsetText(ms) {
  if (ms >= DAY_MS) return `${Math.round((ms / DAY_MS) * 10) / 10} 天`;
  if (ms >= HOUR_MS) return `${Math.round(ms / HOUR_MS)} 小时`;
  return `${Math.max(1, Math.round(ms / MINUTE_MS))} 分钟`;
}

// The reminder time as the pop-up writes it; "--:--" when it cannot be read.
export function reminderTimeText(text, now) {
  return sharedDates.parseDateCached(text) ? formatRemindFriendly(text, now) : '--:--';
}

function hasRemindAt(plan) {
  return plan.remindAt !== undefined && plan.remindAt !== null && plan.remindAt !== '';
}

// The hint's offset as queued; a copy without one counts from now to the plan's time.
function earlyOffsetMs(plan, now) {
  const offset = plan._earlyOffsetMs;
  if (typeof offset === 'number' && Number.isFinite(offset)) return offset;
  const due = sharedDates.parseDateCached(plan.remindAt);
  return due ? Math.max(0, due.getTime() - now) : 0;
}

// The time line: its text and, for a repeating plan, the repeat label shown after an icon.
export function timeLine(plan, now) {
  if (isEarlyHint(plan)) {
    const when = hasRemindAt(plan) ? reminderTimeText(plan.remindAt, now) : '待定';
    return { text: `距到期还有 ${earlyOffsetText(earlyOffsetMs(plan, now))} · ${when}`, repeat: null };
  }
  const when = hasRemindAt(plan) ? reminderTimeText(plan.remindAt, now) : '现在';
  return { text: when, repeat: repeatLabel(plan.repeat) };
}

function textOr(value, fallback) {
  return typeof value === 'string' && value !== '' ? value : fallback;
}

// Everything the pop-up shows for `plan`, a reminder copy as the back end queued it.
export function reminderView(plan, now) {
  const level = importanceLevel(plan.importance);
  const urgent = level === 5;
  const early = isEarlyHint(plan);
  const repeating = repeatLabel(plan.repeat) !== null;
  let head = urgent ? { icon: 'fire', text: '紧急计划！' } : { icon: 'clock', text: '计划提醒' };
  if (early) head = { icon: 'bell', text: '提前提醒' };
  return {
    level,
    badge: importanceLabel(level),
    urgent,
    early,
    head,
    time: timeLine(plan, now),
    title: textOr(plan.title, '计划提醒'),
    content: typeof plan.content === 'string' ? plan.content : '',
    doneButton: repeating ? '✓ 完成本次' : '✓ 已完成',
    doneToday: repeating && sharedDates.dayStartCached(plan.lastDoneAt) === sharedDates.todayStart(now),
    countdownMs: urgent ? URGENT_COUNTDOWN_MS : COUNTDOWN_MS,
  };
}

// The countdown bar `elapsedMs` into a countdown of `lengthMs`.
export function countdownFrame(elapsedMs, lengthMs) {
  const share = Math.min(1, Math.max(0, 1 - elapsedMs / lengthMs));
  return { share, urgent: share < COUNTDOWN_URGENT_SHARE, done: share <= 0 };
}

// The minutes a snooze asks for: the chosen preset, or for "custom" the typed whole number
// within 1..1440 (30 when it is empty, not a number or 0).
export function snoozeMinutes(choice, customText) {
  if (choice !== 'custom') {
    const preset = Number.parseInt(choice, 10);
    return Number.isFinite(preset) && preset > 0 ? preset : SNOOZE_FALLBACK;
  }
  const typed = Number.parseInt(String(customText ?? '').trim(), 10);
  if (!Number.isFinite(typed) || typed === 0) return SNOOZE_FALLBACK;
  return Math.min(SNOOZE_MAX, Math.max(SNOOZE_MIN, typed));
}
