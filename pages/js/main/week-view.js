// The week view: the seven days of the anchor's week in one row of cells, and below them the
// detail of the selected day with its plans in two columns, their tick lists and actions.
import * as calendar from '../lib/calendar.js';
import { checklistClass, checklistHtml, checklistMark } from '../lib/checklist.js';
import { sharedDates } from '../lib/date-cache.js';
import {
  dayCell, locatePlan, newPlanOnSelectedDay, plansByDay, showHiddenHint, toggleDone,
} from './calendar.js';
import {
  byId, callSlot, findPlan, html, pageState, repeatName, setMarkup, tagIconHtml,
  todayKey,
} from './shared.js';
import { plug } from './slots.js';

const TAG_ICONS_SHOWN = 2;

function setText(id, text) {
  const element = byId(id);
  if (element) element.textContent = text;
}

export function renderWeekView() {
  if (pageState.mvSel === null) pageState.mvSel = todayKey();
  const header = calendar.weekHeader(pageState.wvAnchor);
  setText('wvTitle', header.title);
  setText('wvNum', header.num);
  setText('wvEn', header.en);
  let hidden = 0;
  const markup = header.keys.map((key) => {
    const drawn = dayCell(key, { capacity: calendar.WEEK_CAPACITY });
    hidden += drawn.hidden;
    return drawn.markup;
  });
  const cells = byId('wvCells');
  if (cells) setMarkup(cells, html`${markup}`);
  showHiddenHint('wvHint', hidden, 'week');
  const box = byId('wvHist');
  if (box) box.checked = pageState.mvHist;
  renderWeekDetail(pageState.mvSel);
}

function itemHtml(plan) {
  const done = plan.status === 'done';
  const colour = calendar.importanceColor(plan.importance, 3);
  const tags = Array.isArray(plan.tags) ? plan.tags.slice(0, TAG_ICONS_SHOWN) : [];
  const repeat = repeatName(plan.repeat);
  const limits = repeat ? calendar.repeatLimits(plan) : [];
  const body = calendar.proseSummary(plan.content);
  const ticks = calendar.tickLinesOnly(plan.content);
  const summary = typeof plan.summary === 'string' ? plan.summary.trim() : '';
  return html`<div class="wv-item${done ? ' done' : ''}${checklistClass(plan.content)} hi-imp" data-id="${plan.id}" style="--imp: var(${colour})" title="${calendar.planTooltip(plan)}">
<div class="wv-top"><span class="mv-check${done ? ' on' : ''}" data-act="done" role="button" tabindex="0" title="${done ? '重新开始' : '标记完成'}">${done ? '✓' : ''}</span><span class="wv-title">${plan.title}</span>${checklistMark(plan.content)}</div>
<div class="wv-meta">${tags.map((name) => html`<span class="wv-tag-ic" title="${name}">${tagIconHtml(name)}</span>`)}<i class="wv-imp"></i><span class="wv-time">${calendar.remindTimeText(plan, sharedDates)}</span>${
  repeat && html`<span class="wv-tag">${repeat}</span>`}${limits.length > 0 && html`<span class="wv-tag">${limits.join(' · ')}</span>`}</div>
${body && html`<div class="wv-body">${body}</div>`}${ticks && html`<div class="wv-ck">${checklistHtml(ticks, { clickable: true, fold: false })}</div>`}${
  summary && html`<div class="wv-sum">小结：${summary}</div>`}</div>`;
}

// The selected day's plans, dealt alternately into two columns, the first to the left.
export function renderWeekDetail(key) {
  const list = byId('wvDetailList');
  if (!list || !key) return;
  const counts = calendar.dayCounts(plansByDay()[key], pageState.mvHist);
  setText('wvDetailTitle', calendar.dayDetailTitle(key));
  setText('wvDetailSub', calendar.dayDetailSubtitle(counts));
  if (counts.shown.length === 0) {
    setMarkup(list, html`<div class="wv-empty">${calendar.emptyDayText(counts.hidden)}</div>`);
    return;
  }
  const columns = [[], []];
  counts.shown.forEach((plan, index) => columns[index % 2].push(itemHtml(plan)));
  setMarkup(list, html`${columns.map((items) => html`<div class="wv-col">${items}</div>`)}`);
}

function onCellsClick(event) {
  const bell = event.target.closest('.mv-bell');
  if (bell) {
    locatePlan(bell.dataset.bellId, bell);
    return;
  }
  const cell = event.target.closest('.mv-cell');
  if (!cell) return;
  pageState.mvSel = cell.dataset.k;
  for (const each of event.currentTarget.querySelectorAll('.mv-cell')) {
    each.classList.toggle('mv-sel', each === cell);
  }
  renderWeekDetail(pageState.mvSel);
}

async function onDetailAction(target) {
  const item = target.closest('.wv-item');
  if (!item) return;
  const plan = findPlan(item.dataset.id);
  if (!plan) return;
  const box = target.closest('.ck-box[data-act="ck"]');
  if (box) {
    await callSlot('onPlanAction', plan.id, 'ck', Number(box.dataset.idx));
    renderWeekDetail(pageState.mvSel);
    return;
  }
  if (target.closest('.mv-check[data-act="done"]')) {
    await toggleDone(plan);
    return;
  }
  callSlot('openPlanView', plan);
}

function onDetailKey(event) {
  if (event.key !== 'Enter' && event.key !== ' ') return;
  if (!event.target.closest('.ck-box[data-act="ck"], .mv-check[data-act="done"]')) return;
  event.preventDefault();
  onDetailAction(event.target);
}

export function wireWeekView() {
  byId('wvCells')?.addEventListener('click', onCellsClick);
  const list = byId('wvDetailList');
  if (list) {
    list.addEventListener('click', (event) => onDetailAction(event.target));
    list.addEventListener('keydown', onDetailKey);
  }
  byId('wvDetailAdd')?.addEventListener('click', () => {
    if (pageState.mvSel === null) pageState.mvSel = todayKey();
    newPlanOnSelectedDay();
  });
}

plug('renderWeekView', renderWeekView);
