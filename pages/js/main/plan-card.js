// The card of one plan in the list: its colour bar, title row with its marks, content or tick
// list, summary, times and tags, and its action buttons (which carry data-act for
// onPlanAction; the card carries the plan's id as data-id).
import { checklistHtml, parseChecklist } from '../lib/checklist.js';
import { normalizeOffsets, offsetLabel } from '../lib/early-offsets.js';
import { repeatText } from '../lib/plan-record.js';
import { reopenMinutes } from '../lib/snooze.js';
import {
  dayStartCached, formatDateTime, formatRemindFriendly, html, icon, importanceOf, isOverdue,
  overdueLabel, pageState, repeatName, tagIconHtml, todayStart,
} from './shared.js';

function doneToday(plan) {
  return dayStartCached(plan.lastDoneAt) === todayStart();
}

function earlyBadge(offsets) {
  if (offsets.length === 0) return '';
  const labels = offsets.map(offsetLabel);
  const more = offsets.length > 1 ? ` 等 ${offsets.length} 档` : '';
  return html`<span class="pc-mark pc-early" title="提前提醒：${labels.join('、')}">${icon('bell', 'ico-inline')}提前 ${labels[0]}${more}</span>`;
}

function titleRow(plan, { done, overdue, checklist, repeating }) {
  const importance = importanceOf(plan.importance);
  const snoozed = Number(plan.snoozed) || 0;
  const all = checklist.done === checklist.total ? ' all' : '';
  return html`<div class="pc-head">
<span class="pc-title" title="${plan.title}">${plan.title}</span>
<span class="pc-imp">${importance.name}</span>${
  checklist.total > 0 && html`<span class="pc-mark pc-ck${all}" title="内容勾选清单 ${checklist.done}/${checklist.total}">清单 ${checklist.done}/${checklist.total}</span>`}${
  done && html`<span class="pc-mark pc-done">✓ 完成</span>`}${
  overdue && html`<span class="pc-mark pc-overdue">${overdueLabel(plan)}</span>`}${
  repeating && html`<span class="pc-mark pc-repeat">${icon('repeat', 'ico-inline')}${repeatText(plan)}</span>`}${
  repeating && doneToday(plan) && html`<span class="pc-mark pc-today">今日完成 ✓</span>`}${
  !done && snoozed !== 0 && html`<span class="pc-mark pc-snoozed">稍后×${snoozed}</span>`}${
  earlyBadge(normalizeOffsets(plan.remindOffsets))}
</div>`;
}

function body(plan, checklist) {
  const content = typeof plan.content === 'string' ? plan.content : '';
  const summary = typeof plan.summary === 'string' ? plan.summary : '';
  let contentPart = '';
  if (checklist.total > 0) contentPart = html`<div class="pc-cklist">${checklistHtml(content, { clickable: true })}</div>`;
  else if (content !== '') contentPart = html`<div class="pc-line" title="${content}">内容：${content}</div>`;
  return html`${contentPart}${summary !== '' && html`<div class="pc-line" title="${summary}">小结：${summary}</div>`}`;
}

function metaLine(plan, repeating) {
  const tags = Array.isArray(plan.tags) ? plan.tags.filter((tag) => typeof tag === 'string') : [];
  const completed = formatDateTime(plan.completedAt);
  return html`<div class="pc-meta">
<span class="pc-when" title="${formatDateTime(plan.remindAt)}">${icon('clock', 'ico-inline')}${formatRemindFriendly(plan.remindAt)}</span>
<span class="pc-dot">·</span><span>创建于 ${formatDateTime(plan.createdAt)}</span>${
  tags.map((tag) => html`<span class="pc-tag">${tagIconHtml(tag)}${tag}</span>`)}${
  plan.completedAt && html`<span class="pc-dot">·</span><span>${repeating ? '最近完成于' : '完成于'} ${completed}</span>`}
</div>`;
}

function actions(plan, { done, repeating }) {
  // The tooltips state the delay the back end gives a reopened plan.
  const later = reopenMinutes(pageState.settings && pageState.settings.snoozeMinutes);
  const button = (act, text, title, extra = '', className = 'btn btn-sm') =>
    html`<button type="button" class="${className}" data-act="${act}"${title ? html` title="${title}"` : ''}>${extra}${text}</button>`;
  return html`<div class="pc-actions">${
    done && button('reopen', '重启', `重新开始（${later} 分钟后再提醒一次）`, icon('undo', 'ico-inline'))}${
    !done && button('complete', '✓ 完成', '标记完成', '', 'btn btn-sm primary')}${
    !done && button('snooze', '稍后', '稍后提醒', icon('stopwatch', 'ico-inline'))}${
    !done && repeating && doneToday(plan) && button('reopen', '重开', `撤销今日完成（${later} 分钟后再提醒一次）`)}${
    button('edit', '编辑', '', icon('pencil', 'ico-inline'))}${
    button('delete', '删除', '', icon('trash', 'ico-inline'), 'btn btn-sm danger')}</div>`;
}

export function planCardHtml(plan) {
  const done = plan.status === 'done';
  const facts = {
    done,
    overdue: !done && isOverdue(plan),
    checklist: parseChecklist(plan.content),
    repeating: repeatName(plan.repeat) !== '',
  };
  const importance = importanceOf(plan.importance);
  const classes = `plan-card${done ? ' done' : ''}${facts.overdue ? ' overdue' : ''}${facts.checklist.total > 0 ? ' has-ck' : ''}`;
  return html`<article class="${classes}" data-id="${plan.id}" style="--imp: var(${importance.color}); --imp-soft: var(${importance.soft}); --imp-ink: var(${importance.ink})">
<div class="pc-bar" aria-hidden="true"></div>
<div class="pc-main">${titleRow(plan, facts)}${body(plan, facts.checklist)}${metaLine(plan, facts.repeating)}${actions(plan, facts)}</div>
</article>`;
}
