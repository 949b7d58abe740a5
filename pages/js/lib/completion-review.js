// The completion review's figures: what was done today and this week (from Monday), what is
// still open today and what was done in all. A repeating plan stays open after each
// completion, so only its lastDoneAt tells that it was done today. Pure: `now` (ms) is an
// argument, and `dates` is the cache set to read through.
import { sharedDates } from './date-cache.js';
import { inCategory, periodBounds } from './periods.js';
import { repeatName } from './plan-meta.js';

function isDone(plan) {
  return plan.status === 'done';
}

function repeatDoneToday(plan, bounds, dates) {
  return repeatName(plan.repeat) !== '' && dates.dayStartCached(plan.lastDoneAt) === bounds.today0;
}

function completedMs(plan, dates) {
  const date = dates.parseDateCached(plan.completedAt);
  return date ? date.getTime() : NaN;
}

// { doneToday, doneWeek, openToday, doneTotal, week }: the counts, and this week's plans
// latest completion first (those without completedAt last, in list order), each entry
// { plan, today } with `today` set for a plan done today.
export function completionReview(plans, now, dates = sharedDates) {
  const bounds = periodBounds(now, dates);
  const list = (Array.isArray(plans) ? plans : []).filter((plan) => plan && typeof plan === 'object');
  let doneToday = 0;
  let openToday = 0;
  let doneTotal = 0;
  const week = [];
  for (const plan of list) {
    const done = isDone(plan);
    const completed = completedMs(plan, dates);
    const repeatedToday = repeatDoneToday(plan, bounds, dates);
    const today = (done && dates.dayStartCached(plan.completedAt) === bounds.today0) || repeatedToday;
    const thisWeek = (done && bounds.weekStart <= completed && completed < bounds.weekEnd) || repeatedToday;
    if (today) doneToday += 1;
    if (thisWeek) week.push({ plan, today, completed });
    if (done) doneTotal += 1;
    else if (inCategory(plan, 'today', bounds, dates)) openToday += 1;
  }
  // Stable: equal times and missing ones keep the list's order.
  week.sort((a, b) => {
    const aMissing = Number.isNaN(a.completed);
    const bMissing = Number.isNaN(b.completed);
    if (aMissing || bMissing) return Number(aMissing) - Number(bMissing);
    return b.completed - a.completed;
  });
  return {
    doneToday,
    doneWeek: week.length,
    openToday,
    doneTotal,
    week: week.map(({ plan, today }) => ({ plan, today })),
  };
}
