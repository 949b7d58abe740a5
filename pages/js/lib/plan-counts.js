// The sidebar's figures: done, pending and overdue plans of a period, and how many plans of a
// period carry each tag. Pure: the period bounds carry `now`.
import { sharedDates } from './date-cache.js';
import { inCategory, isOverdue } from './periods.js';

export function categoryCounts(plans, category, bounds, dates = sharedDates) {
  const counts = { all: 0, done: 0, pending: 0, overdue: 0 };
  for (const plan of plans) {
    if (!plan || typeof plan !== 'object' || !inCategory(plan, category, bounds, dates)) continue;
    counts.all += 1;
    if (plan.status === 'done') counts.done += 1;
    else counts.pending += 1;
    if (isOverdue(plan, bounds.now, dates)) counts.overdue += 1;
  }
  return counts;
}

// name -> number of plans of the period whose "tags" hold that name, for the given names.
export function tagCounts(plans, names, category, bounds, dates = sharedDates) {
  const counts = new Map(names.map((name) => [name, 0]));
  for (const plan of plans) {
    if (!plan || !Array.isArray(plan.tags) || plan.tags.length === 0) continue;
    if (!inCategory(plan, category, bounds, dates)) continue;
    for (const name of new Set(plan.tags)) {
      if (counts.has(name)) counts.set(name, counts.get(name) + 1);
    }
  }
  return counts;
}
