// The date and date-time picker's logic: reading and writing the field texts in the forms the
// native inputs use ("YYYY-MM-DD", "YYYY-MM-DDTHH:MM"), the month grid, the steps, the clamps
// and the pop-up's place. Pure: no DOM and no clock; `now` comes from the caller.
//
// Days are {year, month, day} with month 0-11. Calendar arithmetic runs on UTC dates, where
// every day has 24 hours, so a day that the local zone shortens or lengthens cannot repeat
// or vanish from the grid.

export const WEEKDAY_NAMES = ['日', '一', '二', '三', '四', '五', '六'];
export const MINUTE_PRESETS = [0, 15, 30, 45];
const GAP = 6;    // between the field and the pop-up
const MARGIN = 8; // between the pop-up and the window's edge

const DAY_TEXT = /^(\d{4})-(\d{2})-(\d{2})$/;
const DAY_TIME_TEXT = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?$/;
// A stored time: the same with a zone, such as the back end's "2026-03-05T01:30:00.000Z".
const ZONED_TEXT = /^(\d{4})-(\d{2})-(\d{2})T\d{2}:\d{2}(?::\d{2}(?:\.\d{1,3})?)?(?:Z|[+-]\d{2}:\d{2})$/;

function pad2(value) {
  return String(value).padStart(2, '0');
}

export function daysInMonth(year, month) {
  return new Date(Date.UTC(year, month + 1, 0)).getUTCDate();
}

function validDay(year, month, day) {
  return month >= 0 && month <= 11 && day >= 1 && day <= daysInMonth(year, month);
}

// The local calendar fields of an instant (a Date or milliseconds).
export function localParts(instant) {
  const date = new Date(instant instanceof Date ? instant.getTime() : instant);
  return {
    year: date.getFullYear(), month: date.getMonth(), day: date.getDate(),
    hour: date.getHours(), minute: date.getMinutes(),
  };
}

// A field's text as local calendar fields, or null for none. A bare day is that day at
// midnight in any zone; a date-time text is read as an instant, so a local time that the zone
// skips reads as the time the clock shows then (02:30 on a spring-forward day is 03:30).
// Only these forms are read: engines disagree on what else Date.parse accepts.
export function readFieldValue(text) {
  const value = String(text ?? '').trim();
  if (value === '') return null;
  const day = DAY_TEXT.exec(value);
  if (day) {
    const [year, month, date] = [Number(day[1]), Number(day[2]) - 1, Number(day[3])];
    return validDay(year, month, date) ? { year, month, day: date, hour: 0, minute: 0 } : null;
  }
  const local = DAY_TIME_TEXT.exec(value);
  if (local) {
    const [year, month, date, hour, minute, second] =
      [1, 2, 3, 4, 5, 6].map((index) => Number(local[index] ?? 0));
    if (!validDay(year, month - 1, date) || hour > 23 || minute > 59 || second > 59) return null;
    const instant = new Date(year, month - 1, date, hour, minute, second);
    instant.setFullYear(year); // the constructor maps years 0-99 to 1900-1999
    return localParts(instant);
  }
  const zoned = ZONED_TEXT.exec(value);
  if (!zoned || !validDay(Number(zoned[1]), Number(zoned[2]) - 1, Number(zoned[3]))) return null;
  const parsed = Date.parse(value);
  return Number.isFinite(parsed) ? localParts(parsed) : null;
}

export function formatDay({ year, month, day }) {
  return `${String(year).padStart(4, '0')}-${pad2(month + 1)}-${pad2(day)}`;
}

export function formatDayTime(day, hour, minute) {
  return `${formatDay(day)}T${pad2(hour)}:${pad2(minute)}`;
}

export function sameDay(a, b) {
  return a !== null && b !== null && a.year === b.year && a.month === b.month && a.day === b.day;
}

export function monthTitle({ year, month }) {
  return `${year} 年 ${month + 1}月`;
}

// The month `delta` months away, wrapping the month across years.
export function shiftMonth({ year, month }, delta) {
  const index = year * 12 + month + delta;
  return { year: Math.floor(index / 12), month: ((index % 12) + 12) % 12 };
}

export function addDays({ year, month, day }, delta) {
  const date = new Date(Date.UTC(year, month, day + delta));
  return { year: date.getUTCFullYear(), month: date.getUTCMonth(), day: date.getUTCDate() };
}

// The day of `day` in the month `delta` months away, cut to that month's last day.
export function addMonths(day, delta) {
  const target = shiftMonth(day, delta);
  return { ...target, day: Math.min(day.day, daysInMonth(target.year, target.month)) };
}

// 0 for Sunday.
export function weekday({ year, month, day }) {
  return new Date(Date.UTC(year, month, day)).getUTCDay();
}

// The month grid, Sunday first: `leading` empty cells, then the days 1..`days`.
export function monthGrid({ year, month }) {
  return { leading: weekday({ year, month, day: 1 }), days: daysInMonth(year, month) };
}

// The picker's state when it opens on a field: the month on view, the day to mark as the
// field's value (null when it has none), and for date-time fields the chosen day and time.
// An empty or unreadable field starts at `now`.
export function openingState(text, now) {
  const value = readFieldValue(text);
  const base = value ?? localParts(now);
  const chosen = { year: base.year, month: base.month, day: base.day };
  return {
    view: { year: base.year, month: base.month },
    marked: value === null ? null : chosen,
    chosen,
    hour: base.hour,
    minute: base.minute,
  };
}

// The keyboard's moves in the grid: a day, a week, a month (PageUp/PageDown), a year (with
// Shift), the week's Sunday and Saturday (Home/End). Null for any other key.
export function keyedDay(day, key, { shift = false } = {}) {
  switch (key) {
    case 'ArrowLeft': return addDays(day, -1);
    case 'ArrowRight': return addDays(day, 1);
    case 'ArrowUp': return addDays(day, -7);
    case 'ArrowDown': return addDays(day, 7);
    case 'PageUp': return addMonths(day, shift ? -12 : -1);
    case 'PageDown': return addMonths(day, shift ? 12 : 1);
    case 'Home': return addDays(day, -weekday(day));
    case 'End': return addDays(day, 6 - weekday(day));
    default: return null;
  }
}

// The spinners wrap around.
export function stepHour(hour, delta) {
  return (((hour + delta) % 24) + 24) % 24;
}

export function stepMinute(minute, delta) {
  return (((minute + delta) % 60) + 60) % 60;
}

// A typed hour or minute: the whole number typed, 0 when it is none, clamped to 0..max.
export function clampTyped(text, max) {
  const number = Number.parseInt(String(text ?? '').trim(), 10);
  if (!Number.isFinite(number)) return 0;
  return Math.min(max, Math.max(0, number));
}

export function presetLabel(minute) {
  return `: ${pad2(minute)}`;
}

export function twoDigits(value) {
  return pad2(value);
}

// Where the pop-up goes: 6 px under the field, or above it when it would run past the bottom
// of the window and fits above; its left edge at the field's, pulled left to stay 8 px inside
// the right edge, never nearer than 8 px to the left edge.
export function placePopup(field, popup, viewport) {
  let top = field.bottom + GAP;
  const above = field.top - popup.height - GAP;
  if (top + popup.height > viewport.height && above > 0) top = above;
  let left = field.left;
  if (left + popup.width > viewport.width - MARGIN) left = viewport.width - MARGIN - popup.width;
  return { top, left: Math.max(MARGIN, left) };
}
