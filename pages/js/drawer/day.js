// The drawer's day: its title and summary, one card per plan the history rule shows, and the
// day's early reminders as a group at the end; the clicks on cards and reminders.
import * as calendar from '../lib/calendar.js';
import { checklistClass, checklistHtml, checklistMark, parseChecklist } from '../lib/checklist.js';
import { sharedDates } from '../lib/date-cache.js';
import {
  countdownText, dayFigures, drawerSubtitle, drawerTitle, emptyDayTexts, prosePreview,
} from '../lib/drawer-day.js';
import { normalizeOffsets, offsetLabel } from '../lib/early-offsets.js';
import {
  earlyMarksByDay, locatePlan, plansByDay, toggleDone,
} from '../main/calendar.js';
import {
  byId, callSlot, findPlan, html, icon, isOverdue, now, overdueLabel, pageState, remindMs,
  repeatName, setMarkup, tagIconHtml,
} from '../main/shared.js';

const TAG_ICONS_SHOWN = 2;

function markGroupHtml(marks) {
  if (marks.length === 0) return html``;
  return html`<div class="mv-bell-group"><div class="mv-bell-head">今日提醒（不是任务）</div>${marks.map((mark) =>
    html`<div class="mv-bell-item" data-bell-id="${mark.id}" role="button" tabindex="0">${calendar.bellSvg()}<span class="mv-bell-title" title="${mark.title}">${mark.title}</span><span class="mv-bell-off">提前 ${offsetLabel(mark.off)}</span></div>`)}</div>`;
}

function bodyHtml(plan) {
  const content = String(plan.content ?? '');
  if (parseChecklist(content).total > 0) {
    return html`<div class="dw-body" title="${content}">${checklistHtml(content, { clickable: true, fold: false })}</div>`;
  }
  const preview = prosePreview(content);
  if (preview.lines.length === 0) return html``;
  return html`<div class="dw-prose" title="${preview.tooltip}">${preview.lines.map((line) => html`<div class="dw-line">${line}</div>`)}</div>`;
}

function cardHtml(plan) {
  const done = plan.status === 'done';
  const overdue = !done && isOverdue(plan);
  const tags = Array.isArray(plan.tags) ? plan.tags : [];
  const repeat = repeatName(plan.repeat);
  const countdown = countdownText(plan, remindMs(plan), now());
  const classes = `mv-item${done ? ' done' : ''}${overdue ? ' od' : ''}${checklistClass(plan.content)} hi-imp`;
  return html`<div class="${classes}" data-id="${plan.id}" style="--imp: var(${calendar.importanceColor(plan.importance, 3)})">
<div class="mv-item-top"><span class="mv-check${done ? ' on' : ''}" data-chk="1" role="button" tabindex="0" title="${done ? '重新开始' : '标记完成'}">${done ? '✓' : ''}</span><span class="mv-item-title">${plan.title}</span>${
  checklistMark(plan.content)}${normalizeOffsets(plan.remindOffsets).length > 0 && html`<span class="mv-item-bell" title="提前提醒">${calendar.bellSvg()}</span>`}</div>
<div class="mv-item-meta${tags.length > 0 ? ' has-tag' : ''}">${tags.slice(0, TAG_ICONS_SHOWN).map((name) =>
  html`<span class="mv-tag-ic" title="${name}">${tagIconHtml(name)}</span>`)}<i class="mv-imp-dot" style="background: var(${calendar.importanceColor(plan.importance, 2)})"></i><span class="mv-time">${
  calendar.remindTimeText(plan, sharedDates)}</span>${overdue && html`<span class="odtag">${overdueLabel(plan)}</span>`}${
  countdown && html`<span class="mv-tag mv-countdown">${countdown}</span>`}${repeat && html`<span class="mv-tag">${repeat}</span>`}</div>
${bodyHtml(plan)}</div>`;
}

export function renderDrawerDay(key = pageState.mvSel) {
  const list = byId('mvDrawerList');
  if (!list || !key) return;
  const figures = dayFigures(plansByDay()[key], earlyMarksByDay()[key], pageState.mvHist, isOverdue);
  byId('mvDrawerTitle').textContent = drawerTitle(key);
  const subtitle = drawerSubtitle(key, figures);
  setMarkup(byId('mvDrawerSub'), html`${subtitle.text}${subtitle.overdue &&
    html`<br><span class="od">${icon('warn', 'ico-inline')}${subtitle.overdue}</span>`}`);
  let items;
  if (figures.shown.length === 0) {
    const empty = emptyDayTexts(figures.hidden);
    items = html`<div class="mv-empty">${empty.main}${empty.small && html`<small>${empty.small}</small>`}</div>`;
  } else {
    items = html`${figures.shown.map(cardHtml)}`;
  }
  setMarkup(list, html`${items}${markGroupHtml(figures.marks)}`);
}

// Redraws the shown day once `promise` (an action on a plan) is over.
async function thenRedraw(promise) {
  await promise;
  renderDrawerDay();
}

function onListClick(event) {
  const bell = event.target.closest('.mv-bell-item');
  if (bell) {
    locatePlan(bell.dataset.bellId, bell);
    return;
  }
  const card = event.target.closest('.mv-item');
  if (!card) return;
  const plan = findPlan(card.dataset.id);
  if (!plan) return;
  const box = event.target.closest('.ck-box[data-act="ck"]');
  if (box) {
    thenRedraw(callSlot('onPlanAction', plan.id, 'ck', Number(box.dataset.idx)));
    return;
  }
  if (event.target.closest('.mv-check[data-chk="1"]')) {
    toggleDone(plan);
    return;
  }
  callSlot('openPlanView', plan);
}

function onListKey(event) {
  if (event.key !== 'Enter' && event.key !== ' ') return;
  if (!event.target.closest('.ck-box[data-act="ck"], .mv-check[data-chk="1"], .mv-bell-item')) return;
  event.preventDefault();
  onListClick(event);
}

export function wireDrawerList() {
  const list = byId('mvDrawerList');
  list.addEventListener('click', onListClick);
  list.addEventListener('keydown', onListKey);
}
