// The completion review: a small dialog built each time it opens, with today's and this
// week's completions, today's open plans, the total, and this week's list.
import { completionReview } from '../lib/completion-review.js';
import { formatDateTime, html, icon, importanceOf, now, openDialog, pageState } from './shared.js';
import { plug } from './slots.js';

function figure(value, caption) {
  return html`<div class="rv-fig"><div class="rv-num">${value}</div><div class="rv-cap">${caption}</div></div>`;
}

function weekRow({ plan, today }) {
  const when = plan.completedAt ? formatDateTime(plan.completedAt) : '';
  return html`<li class="rv-item${today ? ' rv-today' : ''}"><i class="rv-dot" style="background: var(${importanceOf(plan.importance).color})"></i><span class="rv-title" title="${plan.title ?? ''}">${plan.title ?? ''}</span><span class="rv-when">${when || (today ? '今日' : '')}</span></li>`;
}

export function openReview() {
  const review = completionReview(pageState.plans, now());
  const list = review.week.length > 0
    ? html`<ul class="rv-list">${review.week.map(weekRow)}</ul>`
    : html`<p class="rv-empty">本周还没有完成的计划，去完成一条吧～</p>`;
  const mask = openDialog({
    className: 'modal-sm review-dialog',
    content: html`<div class="modal-head"><h3 class="modal-title">${icon('chart-up')}完成回顾</h3><button type="button" class="icon-btn" data-close title="关闭">${icon('x')}</button></div>
<div class="modal-body">
<div class="rv-figs">${figure(review.doneToday, '今日完成')}${figure(review.doneWeek, '本周完成')}${figure(review.openToday, '今日待办')}${figure(review.doneTotal, '累计完成')}</div>
<p class="rv-cheer">每完成一条都是进步</p>
<div class="rv-sub">本周完成（${review.doneWeek}）</div>
${list}
</div>
<div class="modal-foot"><button type="button" class="btn primary" data-close>好的</button></div>`,
  });
  mask.addEventListener('click', (event) => {
    if (event.target.closest('[data-close]')) mask.close();
  });
  return mask;
}

plug('openReview', openReview);
