// The sidebar: today's card with its counts and ring, the four period cards and the tag
// filter. Drawn from pageState alone; a click chooses what the list shows.
import { categoryCounts, tagCounts } from '../lib/plan-counts.js';
import { progressRing } from '../lib/progress-ring.js';
import {
  api, byId, callSlot, errorText, html, icon, now, pageState, periodBounds, renderAll, setMarkup,
  findPlan, isOverdue, showCategoryList, showToast, tagIconHtml, todayKey,
} from './shared.js';
import { plug } from './slots.js';

export const PERIOD_CARDS = [
  { key: 'week', label: '本周计划', icon: 'calendar' },
  { key: 'month', label: '本月计划', icon: 'chart' },
  { key: 'year', label: '年度计划', icon: 'chart-up' },
  { key: 'all', label: '全部计划', icon: 'folder' },
];

const WEEKDAY_NAMES = ['星期日', '星期一', '星期二', '星期三', '星期四', '星期五', '星期六'];
const RING_COLOUR = 'var(--primary)';

function ratio(counts) {
  return counts.all ? counts.done / counts.all : 0;
}

function setText(id, text) {
  const element = byId(id);
  if (element) element.textContent = String(text);
}

function periodCard(card, counts) {
  const active = pageState.category === card.key ? ' active' : '';
  return html`<button type="button" class="cat-card${active}" data-cat="${card.key}">
<span class="cat-ico">${icon(card.icon)}${counts.overdue ? html`<span class="cat-badge" title="${counts.overdue} 条逾期未完成">${counts.overdue}</span>` : ''}</span>
<span class="cat-main"><span class="cat-label">${card.label}</span><span class="cat-chips"><span class="chip">待办 ${counts.pending}</span><span class="chip">完成 ${counts.done}</span></span></span>
${progressRing(ratio(counts), RING_COLOUR)}</button>`;
}

function earlyMarksToday() {
  const byDay = callSlot('earlyMarksByDay');
  const marks = byDay && byDay[todayKey()];
  return Array.isArray(marks) ? marks.length : 0;
}

function alertShown() {
  if (!(pageState.alertUntil > now())) return false;
  if (pageState.alertPlanId === null) return true;
  // Answered ends it: done, acknowledged, snoozed, or a repeat moved on (still pending, for
  // its next day); only a plan still overdue and unacknowledged keeps the mark.
  const plan = findPlan(pageState.alertPlanId);
  return Boolean(plan) && isOverdue(plan) && !plan.ackAt;
}

function renderTodayCard(bounds) {
  const today = new Date(bounds.now);
  setText('tcDay', today.getDate());
  setText('tcMon', `${today.getFullYear()} 年 ${today.getMonth() + 1} 月`);
  setText('tcDow', `${WEEKDAY_NAMES[today.getDay()]} · 今天`);
  const counts = categoryCounts(pageState.plans, 'today', bounds);
  setText('tcTodo', counts.pending);
  setText('tcDone', counts.done);
  setText('tcOverdue', counts.overdue);
  const ring = byId('tcRing');
  if (ring) setMarkup(ring, progressRing(ratio(counts), RING_COLOUR));

  const held = pageState.suppressedCount > 0;
  setText('tcEarly', held ? pageState.suppressedCount : earlyMarksToday());
  const cell = byId('tcRemindCell');
  if (cell) {
    cell.classList.toggle('has-pending', held);
    cell.title = held ? '有暂缓提醒待查看，点击补弹' : '今日提前提醒';
    if (held) cell.dataset.flush = '1';
    else delete cell.dataset.flush;
  }
  const card = byId('today-card');
  if (card) card.classList.toggle('tc-alert', alertShown());
}

function renderPeriodCards(bounds) {
  const nav = byId('catNav');
  const all = categoryCounts(pageState.plans, 'all', bounds);
  setText('sideTotal', `${all.all} 条`);
  if (!nav) return;
  setMarkup(nav, html`${PERIOD_CARDS.map((card) =>
    periodCard(card, card.key === 'all' ? all : categoryCounts(pageState.plans, card.key, bounds)))}`);
}

function renderTagFilter(bounds) {
  const nav = byId('tagNav');
  if (!nav) return;
  const tags = pageState.tags;
  if (tags.length === 0) {
    setMarkup(nav, html`<div class="side-empty">暂无标签</div><div class="side-hint">点击上方 ${icon('gear', 'ico-inline')} 新建标签</div>`);
    return;
  }
  const names = tags.map((tag) => tag.name);
  const counts = tagCounts(pageState.plans, names, pageState.category, bounds);
  const selected = new Set(pageState.tagFilter);
  const chips = names.map((name) => html`<button type="button" class="tag-chip${selected.has(name) ? ' active' : ''}" data-tag="${name}" title="点击筛选（可多选）">${tagIconHtml(name)}<span class="tag-name">${name}</span><span class="tag-count">${counts.get(name)}</span></button>`);
  const clear = pageState.tagFilter.length > 0
    ? html`<button type="button" class="tag-chip tag-clear" data-clear="1" title="清除全部标签筛选">清除筛选</button>`
    : '';
  setMarkup(nav, html`${chips}${clear}`);
}

export function renderSidebar() {
  const bounds = periodBounds();
  renderTodayCard(bounds);
  renderPeriodCards(bounds);
  renderTagFilter(bounds);
}

async function flushHeldBack() {
  try {
    const answer = await api().flushSuppressed();
    if (answer && answer.ok && answer.shown === 0) showToast('当前没有可补弹的提醒', 'ok');
  } catch (error) {
    console.warn('[sidebar] flush_suppressed:', errorText(error));
  }
}

function onTodayCardClick(event) {
  const cell = event.target.closest('#tcRemindCell');
  if (cell && cell.dataset.flush) {
    flushHeldBack();
    return;
  }
  pageState.alertUntil = 0;
  pageState.alertPlanId = null;
  showCategoryList('today');
}

function onCategoryClick(event) {
  const card = event.target.closest('.cat-card');
  if (card) showCategoryList(card.dataset.cat);
}

function onTagClick(event) {
  const chip = event.target.closest('.tag-chip');
  if (!chip) return;
  if (chip.dataset.clear) {
    pageState.tagFilter = [];
  } else {
    const name = chip.dataset.tag;
    pageState.tagFilter = pageState.tagFilter.includes(name)
      ? pageState.tagFilter.filter((each) => each !== name)
      : [...pageState.tagFilter, name];
  }
  renderAll();
}

export function wireSidebar() {
  const card = byId('today-card');
  if (card) {
    card.addEventListener('click', onTodayCardClick);
    card.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        onTodayCardClick(event);
      }
    });
  }
  byId('catNav')?.addEventListener('click', onCategoryClick);
  byId('tagNav')?.addEventListener('click', onTagClick);
}

plug('renderSidebar', renderSidebar);
plug('wireSidebar', wireSidebar);
