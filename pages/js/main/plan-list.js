// The list view: the period's plans as cards, narrowed by the query bar and the sidebar's tag
// filter, in the chosen order; today's overdue plans stand apart in foldable groups. The
// query bar's controls take effect through "查询" (the keyword also as it is typed).
import { filtersActive, filteredPlans as filterPlans, overdueSplit } from '../lib/plan-filter.js';
import { initialFilters } from './state.js';
import { planCardHtml } from './plan-card.js';
import { PERIOD_CARDS } from './sidebar.js';
import { onPlanAction } from './plan-actions.js';
import {
  byId, findByData, html, icon, now, pageState, periodBounds, renderAll, setMarkup,
} from './shared.js';
import { plug } from './slots.js';

export const KEYWORD_DELAY_MS = 180;


// The plans the list shows, in order (the Excel export saves exactly these).
export function filteredPlans() {
  return filterPlans(pageState.plans, pageState, periodBounds());
}

function listTitle() {
  if (pageState.category !== 'today') {
    const period = PERIOD_CARDS.find((card) => card.key === pageState.category);
    return period ? period.label : '全部计划';
  }
  if (pageState.listDayOffset > 0) return '明日计划';
  if (pageState.listDayOffset < 0) return '昨日计划';
  return '今日计划';
}

function emptyBox() {
  const narrowed = filtersActive(pageState.filters, pageState.tagFilter);
  return html`<div class="list-empty">${icon('folder', 'list-empty-ico')}
<div class="list-empty-title">${narrowed ? '没有符合条件的计划' : '暂无计划'}</div>
<div class="list-empty-hint">${narrowed ? '试试调整查询条件或点击「重置」' : '点击右上角「新建计划」开始管理你的工作计划'}</div></div>`;
}

function cards(plans) {
  return plans.map(planCardHtml);
}

function groupHead(fold, title, count, expanded) {
  return html`<button type="button" class="list-group${expanded ? ' open' : ''}" data-fold="${fold}" aria-expanded="${expanded ? 'true' : 'false'}">
<span class="lg-title">${title}</span><span class="lg-count">${count} 条</span>
<span class="lg-toggle">${expanded ? '收起' : '点击展开'}${icon(expanded ? 'caret-u' : 'caret-d', 'ico-inline')}</span></button>`;
}

function todayHead(count) {
  return html`<div class="list-group list-group-static"><span class="lg-title">今天</span><span class="lg-count">${count} 条</span></div>`;
}

// Today's list with its overdue plans in groups: folded, one header and a hint; unfolded,
// the recent ones, then the older ones under a header of their own.
function groupedMarkup(recent, older, rest) {
  const parts = [];
  const overdueCount = recent.length + older.length;
  if (!pageState.overdueExpanded) {
    parts.push(groupHead('overdue', '逾期未完成', overdueCount, false));
    parts.push(html`<div class="list-hint">积压较多已折叠；展开后近 7 天与更早逾期分别成组。</div>`);
  } else {
    parts.push(groupHead('overdue', '逾期未完成', overdueCount, true), cards(recent));
    if (older.length > 0) {
      parts.push(groupHead('old', '更早逾期', older.length, pageState.oldOverdueExpanded));
      if (pageState.oldOverdueExpanded) parts.push(cards(older));
    }
  }
  if (rest.length > 0) parts.push(todayHead(rest.length), cards(rest));
  return html`${parts}`;
}

function listMarkup() {
  const plans = filteredPlans();
  if (plans.length === 0) return emptyBox();
  // The groups belong to today's own list; yesterday's and tomorrow's show their days whole.
  if (pageState.category === 'today' && pageState.listDayOffset === 0) {
    const { recent, older, rest } = overdueSplit(plans, now());
    if (recent.length + older.length > 0) return groupedMarkup(recent, older, rest);
  }
  return html`${cards(plans)}`;
}

// The control that has the keyboard's focus in the list, by what it is rather than by the
// element, which the next drawing replaces.
function focusedControl(list) {
  const active = document.activeElement;
  if (!active || active === list || !list.contains(active)) return null;
  if (active.dataset.fold) return { fold: active.dataset.fold };
  const card = active.closest('.plan-card');
  return card && active.dataset.act ? { id: card.dataset.id, act: active.dataset.act, idx: active.dataset.idx } : null;
}

function refocus(list, mark) {
  if (!mark) return;
  let target = null;
  if (mark.fold) {
    target = findByData(list.querySelectorAll('[data-fold]'), 'fold', mark.fold);
  } else {
    const card = findByData(list.querySelectorAll('.plan-card'), 'id', mark.id);
    target = card && [...card.querySelectorAll('[data-act]')]
      .find((each) => each.dataset.act === mark.act && each.dataset.idx === mark.idx);
  }
  if (target) target.focus({ preventScroll: true });
}

// Draws the list; a tick box or button that had the focus keeps it, so that the keyboard
// goes on where it was when a tick or a reload draws the list again.
export function renderList() {
  const title = byId('catTitle');
  if (title) title.textContent = listTitle();
  const list = byId('planList');
  if (!list) return;
  const focused = focusedControl(list);
  setMarkup(list, listMarkup());
  refocus(list, focused);
}

// ---- Clicks in the list --------------------------------------------------------------------

function onListClick(event) {
  const fold = event.target.closest('[data-fold]');
  if (fold) {
    if (fold.dataset.fold === 'overdue') pageState.overdueExpanded = !pageState.overdueExpanded;
    else pageState.oldOverdueExpanded = !pageState.oldOverdueExpanded;
    renderList();
    return;
  }
  const control = event.target.closest('[data-act]');
  const card = control && control.closest('.plan-card');
  if (!card) return;
  if (control.dataset.act === 'ck') onPlanAction(card.dataset.id, 'ck', Number(control.dataset.idx));
  else onPlanAction(card.dataset.id, control.dataset.act);
}

// The tick boxes are focusable checkboxes: Space and Enter tick them.
function onListKey(event) {
  if (event.key !== ' ' && event.key !== 'Enter') return;
  const box = event.target.closest('.ck-box[data-act="ck"]');
  const card = box && box.closest('.plan-card');
  if (!card) return;
  event.preventDefault();
  onPlanAction(card.dataset.id, 'ck', Number(box.dataset.idx));
}

// ---- The query bar -------------------------------------------------------------------------

const QUERY_CONTROLS = { status: 'fStatus', importance: 'fImportance', from: 'fFrom', to: 'fTo', sort: 'fSort', keyword: 'fKeyword' };

let keywordTimer = null;

function cancelKeywordWait() {
  clearTimeout(keywordTimer);
  keywordTimer = null;
}

function runQuery() {
  cancelKeywordWait();
  const filters = {};
  for (const [key, id] of Object.entries(QUERY_CONTROLS)) {
    const control = byId(id);
    filters[key] = control ? control.value : '';
  }
  filters.keyword = filters.keyword.trim();
  filters.sort = filters.sort || 'time-asc';
  pageState.filters = filters;
  renderList();
}

function resetQuery() {
  cancelKeywordWait();
  pageState.filters = initialFilters();
  pageState.tagFilter = [];
  for (const [key, id] of Object.entries(QUERY_CONTROLS)) {
    const control = byId(id);
    if (control) control.value = key === 'sort' ? 'time-asc' : '';
  }
  renderAll();
}

export function wireQueryBar() {
  byId('btnQuery')?.addEventListener('click', runQuery);
  byId('btnReset')?.addEventListener('click', resetQuery);
  const keyword = byId('fKeyword');
  if (keyword) {
    keyword.addEventListener('input', () => {
      pageState.filters = { ...pageState.filters, keyword: keyword.value.trim() };
      cancelKeywordWait();
      keywordTimer = setTimeout(() => {
        keywordTimer = null;
        renderList();
      }, KEYWORD_DELAY_MS);
    });
    keyword.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' && !event.isComposing) {
        event.preventDefault();
        runQuery();
      }
    });
  }
  const list = byId('planList');
  list?.addEventListener('click', onListClick);
  list?.addEventListener('keydown', onListKey);
}

plug('renderList', renderList);
plug('filteredPlans', filteredPlans);
plug('wireQueryBar', wireQueryBar);
