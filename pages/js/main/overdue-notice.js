// The notice shown once at start-up when plans are overdue: their titles with how late each
// is, and a way straight to today's list.
import {
  html, icon, isOverdue, openDialog, overdueLabel, pageState, remindMs, showCategoryList,
} from './shared.js';

export function showOverdueNotice() {
  const overdue = pageState.plans.filter(isOverdue).sort((a, b) => remindMs(a) - remindMs(b));
  if (overdue.length === 0) return null;
  const mask = openDialog({
    className: 'modal-sm overdue-notice',
    content: html`<div class="modal-head"><h3 class="modal-title">${icon('clock', 'od-ico')}逾期提醒</h3></div>
<div class="modal-body"><p class="od-lead">你有 <b>${overdue.length}</b> 条逾期未完成的计划：</p>
<ul class="od-list">${overdue.map((plan) => html`<li class="od-item"><span class="od-title" title="${plan.title}">${plan.title}</span><span class="od-label">${overdueLabel(plan)}</span></li>`)}</ul></div>
<div class="modal-foot"><button type="button" class="btn" data-act="later">稍后处理</button><button type="button" class="btn primary" data-act="today">查看今日计划</button></div>`,
  });
  mask.querySelector('.modal-foot').addEventListener('click', (event) => {
    const button = event.target.closest('button[data-act]');
    if (!button) return;
    mask.close();
    if (button.dataset.act === 'today') showCategoryList('today');
  });
  return mask;
}
