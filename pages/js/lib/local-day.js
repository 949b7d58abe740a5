// Local calendar days and the friendly "day word + time" of a reminder time. Pure: the
// caller passes `now`, and the time zone is the environment's (pinned in tests).

const WEEKDAYS = ['日', '一', '二', '三', '四', '五', '六'];
const DAY_WORDS = new Map([[0, '今天'], [1, '明天'], [-1, '昨天']]);

function two(number) {
  return String(number).padStart(2, '0');
}

// The Date of a stored time text, or null when it is missing or cannot be read.
export function parseTimeText(text) {
  if (typeof text !== 'string' || text === '') return null;
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
}

// Whole local calendar days from `now`'s date to `date`'s (1 = tomorrow). Counted on the
// calendar, so a day of 23 or 25 hours still counts as one.
export function localDaysBetween(now, date) {
  const start = Date.UTC(now.getFullYear(), now.getMonth(), now.getDate());
  const end = Date.UTC(date.getFullYear(), date.getMonth(), date.getDate());
  return Math.round((end - start) / 86400000);
}

export function isSameLocalDay(a, b) {
  return localDaysBetween(a, b) === 0;
}

// "今天", "明天", "昨天", else "MM-DD 周X".
export function dayWord(date, now) {
  const word = DAY_WORDS.get(localDaysBetween(now, date));
  if (word) return word;
  return `${two(date.getMonth() + 1)}-${two(date.getDate())} 周${WEEKDAYS[date.getDay()]}`;
}

// "今天 09:30", "03-07 周六 18:05".
export function formatDayTime(date, now) {
  return `${dayWord(date, now)} ${two(date.getHours())}:${two(date.getMinutes())}`;
}
