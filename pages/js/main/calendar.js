// The calendar views' shared part, bound to the page state: the plans and early-reminder
// marks by day, the history rule, the day cells both grids are made of, and the actions a
// view or the day drawer starts from a plan (locate it, complete or reopen it, add one on the
// selected day).
import * as calendar from '../lib/calendar.js';
import { checklistClass, checklistMark } from '../lib/checklist.js';
import { sharedDates } from '../lib/date-cache.js';
import {
  api, byId, callSlot, errorText, findByData, findPlan, html, now, pageState, showToast, todayKey,
} from './shared.js';
import { plug } from './slots.js';

export const FLASH_MS = 1600;

export const dayKey = calendar.dayKey;
export const parseDayKey = calendar.parseDayKey;

export function planDate(plan) {
  return calendar.planDate(plan, sharedDates);
}

export function plansByDay() {
  return calendar.cachedPlansByDay(pageState, sharedDates);
}

export function earlyMarksByDay() {
  return calendar.cachedEarlyMarksByDay(pageState, sharedDates);
}

export function visibleForHistory(list) {
  return calendar.visibleForHistory(list, pageState.mvHist);
}

// ---- cells -------------------------------------------------------------------------------

export function chipHtml(plan) {
  const done = plan.status === 'done' ? ' done' : '';
  const colour = calendar.importanceColor(plan.importance, 2);
  return html`<div class="mv-chip${done}${checklistClass(plan.content)}" data-id="${plan.id}"><i class="mv-bar" style="background: var(${colour})"></i><span class="mv-chip-t" title="${plan.title}">${plan.title}</span>${checklistMark(plan.content)}</div>`;
}

// The day's bell: its earliest mark's title, and a count when there are more.
export function bellMarkHtml(marks) {
  if (marks.length === 0) return '';
  const first = marks[0];
  return html`<span class="mv-bell" data-bell-id="${first.id}" title="${calendar.bellTooltip(marks)}">${calendar.bellSvg()}<span class="mv-bell-t">${first.title}</span>${
    marks.length > 1 && html`<span class="mv-bell-n">${marks.length}</span>`}</span>`;
}

// One day cell; answers its markup and how many plans the history rule left out of it.
export function dayCell(key, { capacity, out = false }) {
  const content = calendar.cellContent(plansByDay()[key], earlyMarksByDay()[key], pageState.mvHist, capacity);
  const classes = `mv-cell${out ? ' out' : ''}${pageState.mvSel === key ? ' mv-sel' : ''}`;
  const today = key === todayKey() ? ' today' : '';
  const markup = html`<div class="${classes}" data-k="${key}"><div class="mv-drow"><span class="mv-dnum${today}">${Number(key.slice(8, 10))}</span>${
    bellMarkHtml(content.marks)}${content.more > 0 && html`<span class="mv-more">+${content.more}</span>`}</div>${
    content.chips.map(chipHtml)}</div>`;
  return { markup, hidden: content.hidden };
}

// The hidden-history hint of a view: shown with the count, hidden at 0.
export function showHiddenHint(id, count, view) {
  const hint = byId(id);
  if (!hint) return;
  hint.hidden = count === 0;
  hint.textContent = count === 0 ? '' : calendar.hiddenHint(count, view);
}

// ---- actions -------------------------------------------------------------------------------

const flashTimers = new WeakMap();

// Scrolls the element to the middle of its scroll area and rings it for a moment.
export function flash(element) {
  if (!element) return;
  try {
    element.scrollIntoView({ block: 'center', inline: 'nearest', behavior: 'smooth' });
  } catch (error) {
    // Where smooth scrolling is missing the element just stays where it is.
  }
  clearTimeout(flashTimers.get(element));
  element.classList.add('locate-flash');
  flashTimers.set(element, setTimeout(() => {
    flashTimers.delete(element);
    element.classList.remove('locate-flash');
  }, FLASH_MS));
}

// From a bell: shows where the plan is in the grids and opens it.
export function locatePlan(id, element) {
  const plan = findPlan(id);
  if (!plan) {
    showToast('该计划已不存在', 'err');
    return;
  }
  flash(element);
  for (const gridId of ['mvCells', 'wvCells']) {
    const grid = byId(gridId);
    if (grid) flash(findByData(grid.querySelectorAll('.mv-chip'), 'id', id));
  }
  callSlot('openPlanView', plan);
}

// Completes a plan that is open, reopens a done one. The reload after "data-changed" redraws.
export async function toggleDone(plan) {
  try {
    if (plan.status === 'done') await api().reopenPlan(plan.id);
    else await api().completePlan(plan.id);
  } catch (error) {
    showToast(`操作失败：${errorText(error)}`, 'err');
  }
}

// A new plan on the selected day: at 09:00, or at the time now on today.
export function newPlanOnSelectedDay() {
  return callSlot('openPlanForm', null, { remindAt: calendar.newPlanRemindAt(pageState.mvSel, now()) });
}

plug('earlyMarksByDay', earlyMarksByDay);
