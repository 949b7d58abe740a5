// The date caches every view draws through: the plans' time texts are read again on every
// redraw, so each text is parsed once. A cache that reaches its limit is emptied whole, not
// trimmed. Pure: `now` is always an argument.
import { parseTimeMs } from './time-text.js';

export const CACHE_LIMIT = 4096;

function localMidnight(ms) {
  const date = new Date(ms);
  date.setHours(0, 0, 0, 0);
  return date.getTime();
}

export function createDateCaches(limit = CACHE_LIMIT) {
  const dates = new Map();     // text -> Date or null
  const dayStarts = new Map(); // text -> local midnight ms or NaN
  let today = { year: NaN, month: NaN, day: NaN, start: NaN };

  function remember(map, text, value) {
    if (map.size >= limit) map.clear();
    map.set(text, value);
    return value;
  }

  // The Date of a time text, or null when it is empty or unreadable. The Date is shared by
  // every caller: read it, never change it.
  function parseDateCached(text) {
    if (typeof text !== 'string' || text === '') return null;
    if (dates.has(text)) return dates.get(text);
    const ms = parseTimeMs(text);
    return remember(dates, text, ms === null ? null : new Date(ms));
  }

  // Local midnight (ms) of the day a time text falls on, or NaN.
  function dayStartCached(text) {
    if (typeof text !== 'string' || text === '') return NaN;
    if (dayStarts.has(text)) return dayStarts.get(text);
    const date = parseDateCached(text);
    return remember(dayStarts, text, date ? localMidnight(date.getTime()) : NaN);
  }

  // Local midnight of the day `now` falls on; computed again only when that day changes.
  function todayStart(now) {
    const date = new Date(now);
    if (date.getFullYear() !== today.year || date.getMonth() !== today.month ||
        date.getDate() !== today.day) {
      today = { year: date.getFullYear(), month: date.getMonth(), day: date.getDate(),
                start: localMidnight(now) };
    }
    return today.start;
  }

  function sizes() {
    return { dates: dates.size, dayStarts: dayStarts.size };
  }

  return { parseDateCached, dayStartCached, todayStart, sizes };
}

// The caches the page shares.
export const sharedDates = createDateCaches();
