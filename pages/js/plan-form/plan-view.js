// The read-only plan view `planViewModal`: one plan's times, importance, repeat rule, status,
// tags, content and summary. Its tick boxes are live only in the editor window, which keeps
// the copy it was given (`pageState.viewing`) and ticks through the back end.
import { checklistHtml, parseChecklist, tickChecklist } from '../lib/checklist.js';
import { normalizeOffsets, offsetLabel } from '../lib/early-offsets.js';
import { GONE_TEXT, repeatText } from '../lib/plan-record.js';
import {
  api, byId, closeModal, errorText, findPlan, formatDateTime, html, icon, importanceOf, openModal, pageState,
  setMarkup, showToast, tagIconHtml,
} from '../main/shared.js';
import { formHost } from './host.js';
import { openPlanForm } from './plan-form.js';

const faint = html`<span class="pv-none">无</span>`;

function metaRow(name, value) {
  return html`<div class="pv-row"><dt>${name}</dt><dd>${value}</dd></div>`;
}

function metaRows(plan) {
  const offsets = normalizeOffsets(plan.remindOffsets);
  const importance = importanceOf(plan.importance);
  const tags = Array.isArray(plan.tags) ? plan.tags.filter((tag) => typeof tag === 'string') : [];
  return html`${metaRow('提醒时间', formatDateTime(plan.remindAt) || '未设置提醒')}${
    metaRow('提前提醒', offsets.length
      ? html`${icon('bell', 'ico-inline')}${offsets.map((ms) => html`<span class="pv-chip">${offsetLabel(ms)}</span>`)}`
      : faint)}${
    metaRow('重要程度', html`<span class="pv-imp" style="--imp: var(${importance.color})">${importance.name}</span>`)}${
    metaRow('重复', repeatText(plan) || '不重复')}${
    metaRow('状态', plan.status === 'done' ? '完成' : '待办')}${
    metaRow('标签', tags.length
      ? html`${tags.map((tag) => html`<span class="pv-chip pv-tag">${tagIconHtml(tag)}${tag}</span>`)}`
      : faint)}`;
}

function drawView() {
  const plan = pageState.viewing;
  if (!plan) return;
  byId('pvTitle').textContent = plan.title ? String(plan.title) : '（无标题）';
  setMarkup(byId('pvMeta'), metaRows(plan));
  const content = String(plan.content ?? '').trim();
  const contentBox = byId('pvContent');
  byId('pvContentSec').hidden = content === '';
  contentBox.classList.toggle('pv-ck', parseChecklist(content).total > 0);
  if (parseChecklist(content).total > 0) {
    setMarkup(contentBox, checklistHtml(content, { clickable: formHost.inEditor, fold: false }));
  } else {
    contentBox.textContent = content;
  }
  const summary = String(plan.summary ?? '').trim();
  byId('pvSummarySec').hidden = summary === '';
  byId('pvSummary').textContent = summary;
}

// Opens the view on `plan`; outside the editor window the editor window is asked first.
export function openPlanView(plan) {
  if (!plan || typeof plan !== 'object') return;
  if (formHost.openElsewhere({ plan })) return;
  wirePlanView();
  pageState.editorDirty = false;
  pageState.viewing = plan;
  drawView();
  openModal(byId('planViewModal'));
}

// ---- Ticking (editor window) -----------------------------------------------------------

let ticking = false;

async function tick(index) {
  const plan = pageState.viewing;
  if (!plan || ticking) return;
  const { content, changed, autoComplete } = tickChecklist(plan, index, pageState.settings);
  if (!changed) return;
  ticking = true;
  try {
    const answer = await api().updatePlan(plan.id, { content });
    // null: the plan is gone; the viewed copy stays as it was.
    if (!answer || typeof answer !== 'object') throw new Error(GONE_TEXT);
    pageState.viewing = { ...plan, ...answer };
    drawView();
    if (autoComplete) {
      const completed = await api().completePlan(plan.id);
      pageState.viewing = completed && typeof completed === 'object' && completed.id
        ? completed : { ...pageState.viewing, status: 'done' };
      drawView();
      showToast(`「${plan.title}」子项全部勾完，已自动完成`, 'ok');
    }
  } catch (error) {
    showToast(`勾选失败：${errorText(error)}`, 'err');
  } finally {
    ticking = false;
    formHost.afterCardChange();
  }
}

function onContentClick(event) {
  const box = event.target.closest('.ck-box[data-act="ck"]');
  if (box && formHost.inEditor) tick(Number(box.dataset.idx));
}

function onContentKey(event) {
  if (event.key !== ' ' && event.key !== 'Enter') return;
  const box = event.target.closest('.ck-box[data-act="ck"]');
  if (!box || !formHost.inEditor) return;
  event.preventDefault();
  tick(Number(box.dataset.idx));
}

// ---- Wiring ----------------------------------------------------------------------------

let wired = false;

export function wirePlanView() {
  const mask = byId('planViewModal');
  if (wired || !mask) return;
  wired = true;
  byId('pvClose')?.addEventListener('click', () => formHost.closeView());
  byId('pvCloseX')?.addEventListener('click', () => formHost.closeView());
  // A view holds nothing to lose: its veil closes it (and so does Escape, which clicks it).
  mask.addEventListener('click', (event) => {
    if (event.target === mask) formHost.closeView();
  });
  // The view gives way to the form on the freshest copy of its plan.
  byId('pvEdit')?.addEventListener('click', () => {
    const viewed = pageState.viewing;
    closeModal(mask);
    if (!viewed) return;
    openPlanForm(findPlan(viewed.id) || viewed);
    formHost.afterCardChange();
  });
  byId('pvContent')?.addEventListener('click', onContentClick);
  byId('pvContent')?.addEventListener('keydown', onContentKey);
}
