// Times as the pages show them, in local time. Pure: `now` (ms) is an argument.
import { sharedDates } from './date-cache.js';

export const WEEKDAY_CHARS = ['日', '一', '二', '三', '四', '五', '六'];

function pad2(number) {
  return String(number).padStart(2, '0');
}

// The local calendar date "YYYY-MM-DD" of a Date.
export function dayKey(date) {
  return `${String(date.getFullYear()).padStart(4, '0')}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

export function hourMinute(date) {
  return `${pad2(date.getHours())}:${pad2(date.getMinutes())}`;
}

// The value of a date-time field: local "YYYY-MM-DDTHH:MM".
export function toLocalInputValue(date) {
  return `${dayKey(date)}T${hourMinute(date)}`;
}

// Local "YYYY-MM-DD HH:MM", or "" for an empty or unreadable text.
export function formatDateTime(text, dates = sharedDates) {
  const date = dates.parseDateCached(text);
  return date ? `${dayKey(date)} ${hourMinute(date)}` : '';
}

// "今天 09:30", "明天 …", "昨天 …", else "03-08 周五 09:30".
export function formatRemindFriendly(text, now, dates = sharedDates) {
  if (typeof text !== 'string' || text === '') return '未设置提醒';
  const date = dates.parseDateCached(text);
  if (!date) return '时间无效';
  const today = new Date(dates.todayStart(now));
  const offset = (days) => dayKey(new Date(today.getFullYear(), today.getMonth(), today.getDate() + days));
  const key = dayKey(date);
  let day;
  if (key === dayKey(today)) day = '今天';
  else if (key === offset(1)) day = '明天';
  else if (key === offset(-1)) day = '昨天';
  else day = `${pad2(date.getMonth() + 1)}-${pad2(date.getDate())} 周${WEEKDAY_CHARS[date.getDay()]}`;
  return `${day} ${hourMinute(date)}`;
}
