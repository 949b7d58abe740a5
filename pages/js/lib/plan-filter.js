// The list view's plans: the period (or one day next to today), the tag filter, the query
// bar's filters, the four orders, and today's overdue groups. Pure: the period bounds carry
// `now`, and `dates` is the cache set to read times through.
import { sharedDates } from './date-cache.js';
import { inCategory, isOverdue, overdueDays, planDateText } from './periods.js';

export const NO_REMIND = Number.MAX_SAFE_INTEGER;
export const RECENT_OVERDUE_DAYS = 7;

export const SORTS = ['time-asc', 'time-desc', 'imp-desc', 'created-desc'];

// Local midnight `days` calendar days after the local midnight `start`.
function addDays(start, days) {
  const date = new Date(start);
  date.setDate(date.getDate() + days);
  return date.getTime();
}

const DAY_TEXT = /^(\d{4})-(\d{2})-(\d{2})$/;

// The first and the last millisecond of a local day "YYYY-MM-DD", or null.
function dayBounds(text) {
  const match = DAY_TEXT.exec(String(text ?? '').trim());
  if (!match) return null;
  const [year, month, day] = match.slice(1).map(Number);
  const start = new Date(2000, 0, 1);
  start.setFullYear(year, month - 1, day);
  if (start.getMonth() !== month - 1 || start.getDate() !== day) return null;
  const end = new Date(start);
  end.setHours(23, 59, 59, 999);
  return { start: start.getTime(), end: end.getTime() };
}

// Whether the query bar or the tag filter narrows the list (the empty list says so).
export function filtersActive(filters, tagFilter) {
  return Boolean(filters.status || filters.importance || filters.keyword || filters.from ||
                 filters.to || (filters.sort && filters.sort !== 'time-asc') ||
                 (Array.isArray(tagFilter) && tagFilter.length > 0));
}

function basePlans(plans, view, bounds, dates) {
  const offset = view.listDayOffset || 0;
  if (view.category === 'today' && offset !== 0) {
    // Only that day's plans: overdue plans of other days belong to today's list alone.
    const day = addDays(bounds.today0, offset);
    return plans.filter((plan) => dates.dayStartCached(planDateText(plan, dates)) === day);
  }
  return plans.filter((plan) => inCategory(plan, view.category, bounds, dates));
}

function remindKey(plan, dates) {
  const date = dates.parseDateCached(plan.remindAt);
  return date ? date.getTime() : NO_REMIND;
}

function createdKey(plan, dates) {
  const date = dates.parseDateCached(plan.createdAt);
  return date ? date.getTime() : 0;
}

function importanceKey(plan) {
  const value = Number(plan.importance);
  return Number.isFinite(value) ? value : 3;
}

const ORDERS = {
  'time-asc': (a, b) => a.remind - b.remind || b.created - a.created,
  'time-desc': (a, b) => b.remind - a.remind || b.created - a.created,
  'imp-desc': (a, b) => b.importance - a.importance || a.remind - b.remind || b.created - a.created,
  'created-desc': (a, b) => b.created - a.created,
};

// The plans in the chosen order (stable; an unknown order is "time-asc"). Each plan's keys
// are read once.
export function sortPlans(plans, sort, dates = sharedDates) {
  const order = Object.hasOwn(ORDERS, sort) ? ORDERS[sort] : ORDERS['time-asc'];
  return plans
    .map((plan) => ({ plan, remind: remindKey(plan, dates), created: createdKey(plan, dates),
                      importance: importanceKey(plan) }))
    .sort(order)
    .map((entry) => entry.plan);
}

// `view`: {category, listDayOffset, filters, tagFilter} as in pageState.
export function filteredPlans(plans, view, bounds, dates = sharedDates) {
  const filters = view.filters || {};
  let result = basePlans(plans.filter((plan) => plan && typeof plan === 'object'), view, bounds, dates);
  const tagFilter = Array.isArray(view.tagFilter) ? view.tagFilter : [];
  if (tagFilter.length > 0) {
    result = result.filter((plan) => Array.isArray(plan.tags) && plan.tags.some((tag) => tagFilter.includes(tag)));
  }
  if (filters.status) result = result.filter((plan) => plan.status === filters.status);
  if (filters.importance) result = result.filter((plan) => String(plan.importance) === filters.importance);
  const keyword = String(filters.keyword ?? '').trim().toLowerCase();
  if (keyword) {
    result = result.filter((plan) => String(plan.title ?? '').toLowerCase().includes(keyword) ||
                                     String(plan.content ?? '').toLowerCase().includes(keyword));
  }
  const from = filters.from ? dayBounds(filters.from) : null;
  const to = filters.to ? dayBounds(filters.to) : null;
  if (from || to) {
    result = result.filter((plan) => {
      const date = dates.parseDateCached(plan.remindAt);
      if (!date) return false;
      const ms = date.getTime();
      return (!from || ms >= from.start) && (!to || ms <= to.end);
    });
  }
  return sortPlans(result, filters.sort, dates);
}

// Today's list split for its groups: the overdue plans overdue 7 days or fewer, those overdue
// longer, and the rest; each keeps the list's order.
export function overdueSplit(plans, now, dates = sharedDates) {
  const recent = [];
  const older = [];
  const rest = [];
  for (const plan of plans) {
    if (!isOverdue(plan, now, dates)) rest.push(plan);
    else if (overdueDays(plan, now, dates) > RECENT_OVERDUE_DAYS) older.push(plan);
    else recent.push(plan);
  }
  return { recent, older, rest };
}
