// The plan form: creates and edits one plan. The same body and code serve the main page's
// dialog `planModal` and the editor window; what differs between them is the host (host.js).
// The form's state lives in pageState: `editing`, `newImportance`, `editingTags`,
// `earlyOffsets` and `editorDirty`.
import { charCounter, checklistWarning } from '../lib/checklist.js';
import { EARLY_PRESETS, isPreset, normalizeOffsets, offsetLabel } from '../lib/early-offsets.js';
import { IMPORTANCE } from '../lib/plan-meta.js';
import {
  GONE_TEXT, QUICK_TIMES, TAG_MAX, TEXT_MAX, TITLE_MAX, formRepeat, planRecordFromForm, remindFieldText,
} from '../lib/plan-record.js';
import {
  api, byId, errorText, html, icon, now, openModal, pageState, setMarkup, showToast, tagIconHtml,
  toLocalInputValue,
} from '../main/shared.js';
import { formHost } from './host.js';

const DAY_MS = 86400000;
const FOCUS_DELAY_MS = 60;
const EARLY_DAYS_MAX = 365;
// The chips' order: 一般 to 紧急.
const IMPORTANCE_ORDER = [2, 3, 4, 5];

const REPEAT_OPTIONS = [
  ['none', '不重复'], ['daily', '每天提醒'], ['weekly', '每周提醒（同一星期几）'], ['monthly', '每月提醒（同一天）'],
];

function field(id) {
  return byId(id);
}

function label(text, note, forId) {
  return html`<label class="pf-label"${forId ? html` for="${forId}"` : ''}>${text}${note ? html`<span class="pf-note">${note}</span>` : ''}</label>`;
}

// ---- Building ----------------------------------------------------------------------------

// The form's fields inside `planFormBody`; run once when the page's script starts.
export function buildPlanFormBody() {
  const body = field('planFormBody');
  if (!body || body.dataset.built) return;
  body.dataset.built = '1';
  setMarkup(body, html`
<div class="pf-field">
  <label class="pf-label" for="pTitle">标题<span class="pf-req">*</span></label>
  <input type="text" id="pTitle" class="field" maxlength="${TITLE_MAX}" placeholder="请输入计划标题（必填）" autocomplete="off">
</div>
<div class="pf-field">
  <div class="pf-label-row">${label('内容', '', 'pContent')}<span id="pContentCount" class="pf-count"></span></div>
  <textarea id="pContent" class="field pf-area" rows="5" maxlength="${TEXT_MAX}" placeholder="计划详细内容（可选）"></textarea>
  <div class="pf-hint">支持勾选清单：每行写 <code>- [ ] 事项</code>，例如 <code>- [ ] 打电话</code></div>
  <div id="ckWarn" class="pf-warn" hidden>检测到你用了 <code>[事项]</code>？勾选清单需每行以 <code>- [ ] </code> 开头，才会变成可勾选方框。</div>
</div>
<div class="pf-field">
  <div class="pf-label-row">${label('小结', '（完成情况、心得等，可选）', 'pSummary')}<span id="pSummaryCount" class="pf-count"></span></div>
  <textarea id="pSummary" class="field pf-area" rows="5" maxlength="${TEXT_MAX}" placeholder="对计划的总结或完成情况（可选）"></textarea>
</div>
<div class="pf-field">
  ${label('重要程度', '（不同重要性以不同颜色标注）')}
  <div id="pImportance" class="pf-chips" role="radiogroup" aria-label="重要程度"></div>
</div>
<div class="pf-field">
  ${label('提醒时间', '（到点弹窗 + 声音提醒，可不填）', 'pRemindAt')}
  <input id="pRemindAt" class="field pf-dt" data-picker="datetime">
  <div id="quickTimes" class="pf-quick"></div>
</div>
<div id="pEarlyField" class="pf-field">
  ${label('提前提醒', '（可多选；到点当天仍会正常提醒）')}
  <div id="pEarlyOpts" class="pf-chips"></div>
  <div id="pEarlyCustomRow" class="pf-early-custom" hidden>
    <input type="number" id="pEarlyDays" class="field" min="1" max="${EARLY_DAYS_MAX}" step="1" placeholder="例如 2 或 7">
    <span>天前</span>
    <button type="button" id="pEarlyAdd" class="btn btn-sm">添加</button>
  </div>
</div>
<div class="pf-field">
  ${label('重复', '（按上面提醒时间循环，处理完自动排到下一次）', 'pRepeat')}
  <select id="pRepeat" class="field">${REPEAT_OPTIONS.map(([value, text]) => html`<option value="${value}">${text}</option>`)}</select>
</div>
<div id="pRepeatLimitRow" class="pf-field" hidden>
  ${label('结束条件', '（可选；到日期或次数后自动结束，不再提醒）')}
  <div class="pf-limits">
    <span>截至</span><input id="pRepeatUntil" class="field pf-until" data-picker="date" placeholder="不限">
    <span>最多</span><input type="number" id="pRepeatCount" class="field pf-count-field" min="0" max="999" step="1" placeholder="不限"><span>次</span>
  </div>
</div>
<div class="pf-field">
  ${label('标签')}
  <div id="pTagPool" class="pf-tags"></div>
</div>`);
  // The picker converts the fields present when the document was parsed; these may be later.
  const picker = window.TarnPicker;
  if (picker) for (const id of ['pRemindAt', 'pRepeatUntil']) picker.attach(field(id));
}

// The importance chips and the quick times (start-up, once the body exists).
export function buildFormPickers() {
  const chips = field('pImportance');
  if (chips) {
    setMarkup(chips, html`${IMPORTANCE_ORDER.map((value) => {
      const colours = IMPORTANCE[value];
      return html`<button type="button" class="imp-chip" data-imp="${value}" role="radio" aria-checked="false" style="--imp: var(${colours.color}); --imp-soft: var(${colours.soft}); --imp-ink: var(${colours.ink})">${colours.name}</button>`;
    })}`);
    markImportance();
  }
  const quick = field('quickTimes');
  if (quick) {
    setMarkup(quick, html`${QUICK_TIMES.map((entry) => html`<button type="button" class="qt-btn" data-qt="${entry.key}">${entry.label}</button>`)}`);
  }
}

// ---- Parts of the form -------------------------------------------------------------------

function markImportance() {
  for (const chip of document.querySelectorAll('#pImportance .imp-chip')) {
    const on = Number(chip.dataset.imp) === pageState.newImportance;
    chip.classList.toggle('active', on);
    chip.setAttribute('aria-checked', on ? 'true' : 'false');
  }
}

function updateCounter(inputId, counterId) {
  const input = field(inputId);
  const counter = field(counterId);
  if (!input || !counter) return;
  const { text, state } = charCounter(input.value, TEXT_MAX);
  counter.textContent = text;
  counter.classList.toggle('near', state === 'near');
  counter.classList.toggle('full', state === 'full');
}

function updateContentHints() {
  updateCounter('pContent', 'pContentCount');
  const warning = field('ckWarn');
  if (warning) warning.hidden = !checklistWarning(field('pContent').value);
}

// The end condition belongs to a repeating plan with a remind time.
function applyEndCondition() {
  const row = field('pRepeatLimitRow');
  if (row) row.hidden = !(field('pRepeat').value !== 'none' && field('pRemindAt').value !== '');
}

function drawTagPool() {
  const pool = field('pTagPool');
  if (!pool) return;
  const tags = pageState.tags;
  if (tags.length === 0) {
    setMarkup(pool, html`<div class="pf-empty">暂无标签，请先在左侧「标签」栏点击 ${icon('gear', 'ico-inline')} 新建</div>`);
    return;
  }
  const chosen = new Set(pageState.editingTags);
  setMarkup(pool, html`${tags.map((tag) => html`<button type="button" class="pf-tag${chosen.has(tag.name) ? ' sel' : ''}" data-tag="${tag.name}" aria-pressed="${chosen.has(tag.name) ? 'true' : 'false'}">${tagIconHtml(tag.name)}<span>${tag.name}</span></button>`)}`);
}

function drawEarlyChips() {
  const box = field('pEarlyOpts');
  if (!box) return;
  const chosen = pageState.earlyOffsets;
  const customOpen = !field('pEarlyCustomRow').hidden;
  const chip = (attributes, text, active) => html`<button type="button" class="early-chip${active ? ' active' : ''}" ${attributes}>${text}</button>`;
  setMarkup(box, html`${chip(html`data-early="none"`, '无', chosen.length === 0)}${
    EARLY_PRESETS.map((preset) => chip(html`data-early="${preset.ms}"`, preset.label, chosen.includes(preset.ms)))}${
    chip(html`data-early="custom"`, '自定义', customOpen)}${
    chosen.filter((ms) => !isPreset(ms)).map((ms) => html`<button type="button" class="early-chip active removable" data-early-remove="${ms}" title="移除">${offsetLabel(ms)}<span class="early-x" aria-hidden="true">×</span></button>`)}`);
}

function setEarlyOffsets(offsets) {
  pageState.earlyOffsets = normalizeOffsets(offsets);
  pageState.editorDirty = true;
  drawEarlyChips();
}

function showEarlyCustom(shown) {
  field('pEarlyCustomRow').hidden = !shown;
  drawEarlyChips();
  if (shown) field('pEarlyDays').focus();
}

function addEarlyDays() {
  const input = field('pEarlyDays');
  const days = Number.parseInt(input.value, 10);
  if (!Number.isFinite(days) || days < 1 || days > EARLY_DAYS_MAX) {
    showToast('请输入 1 ~ 365 之间的天数', 'err');
    return;
  }
  input.value = '';
  field('pEarlyCustomRow').hidden = true;
  setEarlyOffsets([...pageState.earlyOffsets, days * DAY_MS]);
}

function onEarlyClick(event) {
  const remove = event.target.closest('[data-early-remove]');
  if (remove) {
    const ms = Number(remove.dataset.earlyRemove);
    setEarlyOffsets(pageState.earlyOffsets.filter((each) => each !== ms));
    return;
  }
  const button = event.target.closest('[data-early]');
  if (!button) return;
  const key = button.dataset.early;
  if (key === 'none') setEarlyOffsets([]);
  else if (key === 'custom') showEarlyCustom(field('pEarlyCustomRow').hidden);
  else {
    const ms = Number(key);
    const chosen = pageState.earlyOffsets;
    setEarlyOffsets(chosen.includes(ms) ? chosen.filter((each) => each !== ms) : [...chosen, ms]);
  }
}

function onTagClick(event) {
  const button = event.target.closest('[data-tag]');
  if (!button) return;
  const name = button.dataset.tag;
  const chosen = pageState.editingTags;
  if (chosen.includes(name)) {
    pageState.editingTags = chosen.filter((each) => each !== name);
  } else if (chosen.length >= TAG_MAX) {
    showToast('最多选择 10 个标签', 'err');
    return;
  } else {
    pageState.editingTags = [...chosen, name];
  }
  pageState.editorDirty = true;
  drawTagPool();
}

function onImportanceClick(event) {
  const chip = event.target.closest('[data-imp]');
  if (!chip) return;
  pageState.newImportance = Number(chip.dataset.imp);
  pageState.editorDirty = true;
  markImportance();
}

// A quick time writes the field as the picker does, so that the form hears it the same way.
function onQuickTime(event) {
  const button = event.target.closest('[data-qt]');
  const entry = button && QUICK_TIMES.find((each) => each.key === button.dataset.qt);
  if (!entry) return;
  const remind = field('pRemindAt');
  remind.value = toLocalInputValue(new Date(entry.at(now(), remind.value)));
  remind.dispatchEvent(new Event('input', { bubbles: true }));
  remind.dispatchEvent(new Event('change', { bubbles: true }));
}

// ---- Wiring ------------------------------------------------------------------------------

let wired = false;

function onClick(id, handler) {
  const element = field(id);
  if (element) element.addEventListener('click', handler);
}

// The form's listeners, attached once; `openPlanForm` wires the form when no page did.
export function wirePlanForm() {
  if (wired || !field('planFormBody')) return;
  wired = true;
  const mask = field('planModal');
  // Whatever the user changes marks the form as holding unsaved content.
  for (const type of ['input', 'change']) mask.addEventListener(type, () => { pageState.editorDirty = true; });
  field('pContent').addEventListener('input', updateContentHints);
  field('pSummary').addEventListener('input', () => updateCounter('pSummary', 'pSummaryCount'));
  for (const id of ['pRepeat', 'pRemindAt']) {
    field(id).addEventListener('input', applyEndCondition);
    field(id).addEventListener('change', applyEndCondition);
  }
  field('pImportance').addEventListener('click', onImportanceClick);
  field('quickTimes').addEventListener('click', onQuickTime);
  field('pEarlyOpts').addEventListener('click', onEarlyClick);
  field('pEarlyAdd').addEventListener('click', addEarlyDays);
  field('pEarlyDays').addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.isComposing) {
      event.preventDefault();
      addEarlyDays();
    }
  });
  field('pTagPool').addEventListener('click', onTagClick);
  onClick('planSave', () => savePlanForm());
  onClick('planCancel', () => formHost.closeForm());
  onClick('planModalClose', () => formHost.closeForm());
}

// ---- Opening and saving ------------------------------------------------------------------

// Opens the form on `plan`, or for a new plan (null) with `remindAt` ("YYYY-MM-DDTHH:MM" or
// ""). Outside the editor window the editor window is asked first.
export function openPlanForm(plan = null, { remindAt = '' } = {}) {
  const payload = plan ? { edit: plan } : { plan: null, remindAt: remindAt || '' };
  if (formHost.openElsewhere(payload)) return;
  wirePlanForm();
  if (!field('planFormBody')) return;
  pageState.editing = plan || null;
  field('planModalTitle').textContent = plan ? '编辑计划' : '新建计划';
  field('pTitle').value = plan ? String(plan.title ?? '') : '';
  field('pContent').value = plan ? String(plan.content ?? '') : '';
  field('pSummary').value = plan ? String(plan.summary ?? '') : '';
  updateContentHints();
  updateCounter('pSummary', 'pSummaryCount');
  const importance = Number(plan && plan.importance);
  pageState.newImportance = plan && IMPORTANCE_ORDER.includes(importance) ? importance : 3;
  markImportance();
  field('pRemindAt').value = plan ? (remindFieldText(plan.remindAt) ?? '') : (remindAt || '');
  field('pRepeat').value = formRepeat(plan);
  field('pRepeatUntil').value = plan && typeof plan.repeatUntil === 'string' ? plan.repeatUntil : '';
  const count = Math.trunc(Number(plan && plan.repeatCount));
  field('pRepeatCount').value = count > 0 ? String(count) : '';
  applyEndCondition();
  pageState.editingTags = plan && Array.isArray(plan.tags) ? plan.tags.slice(0, TAG_MAX) : [];
  drawTagPool();
  pageState.earlyOffsets = normalizeOffsets(plan && plan.remindOffsets);
  field('pEarlyDays').value = '';
  field('pEarlyCustomRow').hidden = true;
  drawEarlyChips();
  field('planSave').disabled = false;
  pageState.editorDirty = false;
  openModal(field('planModal'));
  setTimeout(() => field('pTitle').focus(), FOCUS_DELAY_MS);
}

function formFields() {
  return {
    title: field('pTitle').value,
    content: field('pContent').value,
    summary: field('pSummary').value,
    importance: pageState.newImportance,
    remindText: field('pRemindAt').value,
    repeat: field('pRepeat').value,
    repeatUntil: field('pRepeatUntil').value,
    repeatCountText: field('pRepeatCount').value,
    tags: pageState.editingTags,
    offsets: pageState.earlyOffsets,
  };
}

async function send(editing, checked) {
  if (editing) {
    const answer = await api().updatePlan(editing.id, checked.patch);
    // null: the plan was deleted meanwhile; nothing was stored.
    if (!answer || typeof answer !== 'object') throw new Error(GONE_TEXT);
    showToast('计划已更新', 'ok');
    return answer;
  }
  const answer = await api().addPlan(checked.record);
  if (!answer || typeof answer !== 'object' || answer.ok === false) {
    showToast(`创建失败：${(answer && answer.error) || '未知错误'}`, 'err');
    return null;
  }
  showToast('计划已创建', 'ok');
  return answer;
}

// Checks the form and sends it. Answers true when the plan was stored.
export async function savePlanForm() {
  const editing = pageState.editing;
  const checked = planRecordFromForm(formFields(), editing);
  if (!checked.ok) {
    showToast(checked.error, 'err');
    field(checked.field)?.focus();
    return false;
  }
  const button = field('planSave');
  button.disabled = true;
  let plan = null;
  try {
    plan = await send(editing, checked);
  } catch (error) {
    showToast(`保存失败：${errorText(error)}`, 'err');
  }
  if (!plan) {
    button.disabled = false;
    return false;
  }
  pageState.editorDirty = false;
  if (!formHost.inEditor) button.disabled = false;
  formHost.afterSave({ plan, created: !editing });
  return true;
}
