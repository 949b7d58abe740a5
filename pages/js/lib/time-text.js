// The page's reader of time texts, the same forms the back end reads: stored UTC texts, RFC
// 3339 with an offset, local wall-clock forms and a bare date. Engines disagree on what
// `new Date(text)` accepts, so pages never hand a data text to the Date parser. Local times
// use the zone the page runs in; a wall-clock time that zone skips or shows twice is no
// instant, as in the back end. Pure: no DOM, no clock.

const OFFSET_FORM =
  /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:([Zz])|([+\-\u2212])(\d{2}):(\d{2}))$/;

// Tried in this order; each must consume the whole text.
const WALL_CLOCK_FORMS = [
  /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?$/,
  /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})()()$/,
  /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})()$/,
  /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2})()()$/,
];

const DATE_ONLY = /^(\d{4})-(\d{2})-(\d{2})$/;

const DAY_MS = 86400000;

function daysInMonth(year, month) {
  return [31, isLeap(year) ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][month - 1];
}

function isLeap(year) {
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

function validDate(year, month, day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

function milliseconds(fraction) {
  return fraction ? Number((fraction + '00').slice(0, 3)) : 0;
}

function sameLocalFields(date, fields) {
  return date.getFullYear() === fields.year && date.getMonth() === fields.month - 1 &&
      date.getDate() === fields.day && date.getHours() === fields.hour &&
      date.getMinutes() === fields.minute && date.getSeconds() === fields.second;
}

function offsetMinutes(ms) {
  return -new Date(ms).getTimezoneOffset();
}

// The one instant at which the local clock shows these fields, or null.
export function localInstant(fields) {
  const date = new Date(2000, 0, 1);
  date.setFullYear(fields.year, fields.month - 1, fields.day);
  date.setHours(fields.hour, fields.minute, fields.second, fields.ms || 0);
  if (Number.isNaN(date.getTime()) || !sameLocalFields(date, fields)) return null;  // skipped
  const ms = date.getTime();
  const shift = offsetMinutes(ms + DAY_MS) - offsetMinutes(ms - DAY_MS);
  if (shift !== 0) {
    for (const other of [ms + shift * 60000, ms - shift * 60000]) {
      if (sameLocalFields(new Date(other), fields)) return null;  // shown twice
    }
  }
  return ms;
}

function fieldsOf(match) {
  return {
    year: Number(match[1]), month: Number(match[2]), day: Number(match[3]),
    hour: Number(match[4] || 0), minute: Number(match[5] || 0), second: Number(match[6] || 0),
    ms: milliseconds(match[7]),
  };
}

function readWithOffset(text) {
  const match = OFFSET_FORM.exec(text);
  if (!match) return null;
  const f = fieldsOf(match);
  if (!validDate(f.year, f.month, f.day) || f.hour > 23 || f.minute > 59 || f.second > 60) return null;
  let offset = 0;
  if (!match[8]) {
    const hours = Number(match[10]);
    const minutes = Number(match[11]);
    if (hours > 23 || minutes > 59) return null;
    offset = (hours * 60 + minutes) * (match[9] === '+' ? 1 : -1);
  }
  const utc = new Date(0);
  utc.setUTCFullYear(f.year, f.month - 1, f.day);
  // A leap second reads as one second past 59.
  utc.setUTCHours(f.hour, f.minute, f.second, f.ms);
  return utc.getTime() - offset * 60000;
}

function readWallClock(text) {
  for (const form of WALL_CLOCK_FORMS) {
    const match = form.exec(text);
    if (!match) continue;
    const f = fieldsOf(match);
    if (!validDate(f.year, f.month, f.day) || f.hour > 23 || f.minute > 59 || f.second > 59) continue;
    const ms = localInstant(f);
    if (ms !== null) return ms;
  }
  return null;
}

function readDate(text) {
  const match = DATE_ONLY.exec(text);
  if (!match) return null;
  const f = fieldsOf(match);
  return validDate(f.year, f.month, f.day) ? localInstant(f) : null;
}

// Milliseconds since the epoch for a time text, or null when it is empty or unreadable.
export function parseTimeMs(text) {
  if (typeof text !== 'string') return null;
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const ms = readWithOffset(trimmed) ?? readWallClock(trimmed) ?? readDate(trimmed);
  return ms !== null && Number.isFinite(ms) ? ms : null;
}
