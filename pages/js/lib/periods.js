// Which period a plan belongs to and how late it is. An unreadable remindAt counts as no
// remind time everywhere, so a plan's date is then its createdAt; a plan whose date cannot be
// read at all belongs to no period but "all". Pure: `now` (ms) is an argument, and `dates`
// is the cache set to read through (the page's shared one unless a caller gives another).
import { sharedDates } from './date-cache.js';

const DAY_MS = 86400000;

export const CATEGORIES = ['today', 'week', 'month', 'year', 'all'];

// The plan's remind time in ms, or NaN when it has none or it cannot be read.
export function remindMs(plan, dates = sharedDates) {
  const date = dates.parseDateCached(plan && plan.remindAt);
  return date ? date.getTime() : NaN;
}

// The text that dates a plan in the periods and the calendar: remindAt when it can be read,
// else createdAt (which may itself be empty or unreadable).
export function planDateText(plan, dates = sharedDates) {
  if (!plan) return '';
  if (dates.parseDateCached(plan.remindAt)) return plan.remindAt;
  return typeof plan.createdAt === 'string' ? plan.createdAt : '';
}

export function isOverdue(plan, now, dates = sharedDates) {
  if (!plan || plan.status === 'done') return false;
  const remind = remindMs(plan, dates);
  return remind < now;
}

// Whole local days from the remind day to today (DST days round to the nearest day).
export function overdueDays(plan, now, dates = sharedDates) {
  return Math.round((dates.todayStart(now) - dates.dayStartCached(plan && plan.remindAt)) / DAY_MS);
}

export function overdueLabel(plan, now, dates = sharedDates) {
  const days = overdueDays(plan, now, dates);
  if (!(days > 0)) return '已逾期';
  if (days === 1) return '昨天到期';
  return `逾期 ${days} 天`;
}

// Local midnight `days` calendar days after the local midnight `start` (DST-safe).
function addDays(start, days) {
  const date = new Date(start);
  date.setDate(date.getDate() + days);
  return date.getTime();
}

// The bounds the period tests compare with: today's local midnight, this week from Monday's
// midnight to the next Monday's, this year and month index (0-11), and `now` itself.
export function periodBounds(now, dates = sharedDates) {
  const today0 = dates.todayStart(now);
  const weekday = new Date(today0).getDay();
  const weekStart = addDays(today0, -((weekday + 6) % 7));
  const date = new Date(now);
  return { today0, weekStart, weekEnd: addDays(weekStart, 7), year: date.getFullYear(),
           month: date.getMonth(), now };
}

export function inCategory(plan, category, bounds, dates = sharedDates) {
  if (category === 'all') return true;
  const text = planDateText(plan, dates);
  const date = dates.parseDateCached(text);
  if (!date) return false;
  const ms = date.getTime();
  switch (category) {
    case 'today':
      return dates.dayStartCached(text) === bounds.today0 || isOverdue(plan, bounds.now, dates);
    case 'week':
      return bounds.weekStart <= ms && ms < bounds.weekEnd;
    case 'month':
      return date.getFullYear() === bounds.year && date.getMonth() === bounds.month;
    case 'year':
      return date.getFullYear() === bounds.year;
    default:
      return false;
  }
}
