// The main page's shared functions, in one place: every component imports what it uses
// from here. The pure helpers are bound to the page's clock and date caches; the drawing
// functions `renderAll` and `switchView` reach the components through their slots.
import { errorText } from '../lib/error-text.js';
import { html, escapeHtml } from '../lib/html.js';
import { sharedDates } from '../lib/date-cache.js';
import * as periods from '../lib/periods.js';
import * as timeFormat from '../lib/time-format.js';
import { tagIconId as resolveTagIcon, tagIconSvg, iconsWithChoice } from '../lib/tag-icons.js';
import { byId, findByData, setMarkup } from '../ui/dom.js';
import { icon } from '../ui/icons.js';
import { closeModal, confirmDialog, openDialog, openModal } from '../ui/modal.js';
import { showToast } from '../ui/toasts.js';
import { callSlot } from './slots.js';
import { pageState, invalidateViewCaches, replacePlans, syncTagsFromSettings } from './state.js';

export { html, escapeHtml, errorText, byId, findByData, setMarkup, icon };
export { openModal, closeModal, openDialog, confirmDialog, showToast };
export { pageState, invalidateViewCaches, replacePlans, syncTagsFromSettings };
export { callSlot };
export { dayKey, toLocalInputValue, hourMinute, WEEKDAY_CHARS } from '../lib/time-format.js';
export { importanceOf, repeatName, IMPORTANCE, REPEAT_NAMES } from '../lib/plan-meta.js';

// The bridge; absent when the page runs outside the window shell.
export function api() {
  return window.api;
}

export function now() {
  return Date.now();
}

// The plan with this id in `plans`, or null. Ids are data: compared, never put in a selector.
export function findPlan(id) {
  return pageState.plans.find((plan) => plan && plan.id === id) || null;
}

// ---- dates and periods --------------------------------------------------------------------

export function parseDateCached(text) { return sharedDates.parseDateCached(text); }
export function dayStartCached(text) { return sharedDates.dayStartCached(text); }
export function todayStart() { return sharedDates.todayStart(now()); }
export function todayKey() { return timeFormat.dayKey(new Date(now())); }
export function remindMs(plan) { return periods.remindMs(plan, sharedDates); }
export function planDateText(plan) { return periods.planDateText(plan, sharedDates); }
export function isOverdue(plan) { return periods.isOverdue(plan, now(), sharedDates); }
export function overdueDays(plan) { return periods.overdueDays(plan, now(), sharedDates); }
export function overdueLabel(plan) { return periods.overdueLabel(plan, now(), sharedDates); }
export function periodBounds() { return periods.periodBounds(now(), sharedDates); }
export function inCategory(plan, category, bounds) {
  return periods.inCategory(plan, category, bounds || periodBounds(), sharedDates);
}
export function formatRemindFriendly(text) {
  return timeFormat.formatRemindFriendly(text, now(), sharedDates);
}
export function formatDateTime(text) { return timeFormat.formatDateTime(text, sharedDates); }

// ---- tag icons -------------------------------------------------------------------------------

function iconTable() {
  return window.TAG_ICONS_SHARED;
}

export function tagIconId(name) {
  return resolveTagIcon(name, pageState.settings && pageState.settings.tagIcons, iconTable());
}

export function tagIconHtml(name, className = 'tag-ic') {
  return tagIconSvg(tagIconId(name), className, iconTable());
}

export function iconSvgById(id, className = 'tag-ic') {
  return tagIconSvg(id, className, iconTable());
}

// Stores the icon chosen for a tag; answers the new settings, which the page then holds.
export async function saveTagIcon(name, id) {
  const patch = { tagIcons: iconsWithChoice(pageState.settings && pageState.settings.tagIcons, name, id) };
  const answer = await api().updateSettings(patch);
  if (answer && typeof answer === 'object') pageState.settings = answer;
  return answer;
}

// ---- drawing ---------------------------------------------------------------------------------

const STRIP_TITLES = {
  list: { prev: '昨日计划', next: '明日计划', today: '回到今天' },
  month: { prev: '上个月', next: '下个月', today: '回到本月' },
  week: { prev: '上一周', next: '下一周', today: '回到本周' },
};

function setShown(id, shown) {
  const element = byId(id);
  if (element) element.hidden = !shown;
}

// Draws everything that shows the state: the sidebar, the control strip and the current view.
export function renderAll() {
  callSlot('renderSidebar');
  const view = pageState.view;
  const titles = STRIP_TITLES[view] || STRIP_TITLES.list;
  const prev = byId('hcPrev');
  const next = byId('hcNext');
  const today = byId('hcToday');
  if (prev) {
    prev.title = titles.prev;
    prev.disabled = view === 'list' && pageState.listDayOffset <= -1;
  }
  if (next) {
    next.title = titles.next;
    next.disabled = view === 'list' && pageState.listDayOffset >= 1;
  }
  if (today) today.title = titles.today;
  setShown('monthView', view === 'month');
  setShown('weekView', view === 'week');
  for (const id of ['query-bar', 'planList', 'main-head', 'main-head-text']) setShown(id, view === 'list');
  if (view === 'month') callSlot('renderMonthView');
  else if (view === 'week') callSlot('renderWeekView');
  else callSlot('renderList');
}

export function switchView(name) {
  const view = name === 'month' || name === 'week' ? name : 'list';
  const from = pageState.view;
  if ((from === 'month' && view === 'week') || (from === 'week' && view === 'month')) {
    const day = pageState.mvSel || todayKey();
    if (view === 'week') {
      pageState.wvAnchor = day;
    } else {
      pageState.mvY = Number(day.slice(0, 4));
      pageState.mvM = Number(day.slice(5, 7)) - 1;
    }
  }
  pageState.view = view;
  if (view === 'list') {
    const bridge = api();
    if (bridge && bridge.closeDayDrawer) {
      bridge.closeDayDrawer().catch((error) => console.warn('[main] close_day_drawer:', errorText(error)));
    }
  }
  for (const button of document.querySelectorAll('.view-switch .vs-btn')) {
    button.classList.toggle('active', button.dataset.view === view);
  }
  renderAll();
}

// Opens today's list with both overdue groups folded (period cards, today card, notice).
export function showCategoryList(category) {
  pageState.category = category;
  pageState.listDayOffset = 0;
  pageState.overdueExpanded = false;
  pageState.oldOverdueExpanded = false;
  switchView('list');
}
