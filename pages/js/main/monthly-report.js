// The monthly report dialog: the month and the tags whose plans are left out, then
// "生成并保存": the choice is stored in the tags' noReport flags, the back end computes the
// figures, the page builds the self-contained document and the back end saves and opens it.
import { buildReportDocument } from '../lib/monthly-report-doc.js';
import { failureText, monthChoices, yearChoices } from '../lib/report-dialogs.js';
import { api, byId, closeModal, errorText, html, now, openModal, pageState, setMarkup, showToast, tagIconHtml } from './shared.js';
import { plug } from './slots.js';

export const LOGO_PATH = 'assets/logo-96.png';
const FOCUS_DELAY_MS = 60;
const GO_TEXT = '生成并保存';

// Each opening counts; answers that arrive for an earlier opening change nothing.
let opening = 0;
let logoDataUrl = null;

const mask = () => byId('monthlyReportModal');
const isOpen = () => {
  const element = mask();
  return Boolean(element) && !element.hidden && element.classList.contains('show');
};

function fillSelect(select, choices) {
  setMarkup(select, html`${choices.map((choice) => html`<option value="${choice.value}"${choice.selected && html` selected`}>${choice.label}</option>`)}`);
}

function setGo(enabled, text) {
  const go = byId('rpGo');
  go.disabled = !enabled;
  go.textContent = text;
}

function tagBoxes(tags) {
  if (tags.length === 0) return html`<span class="rp-tags-note">暂无标签</span>`;
  return html`${tags.map((tag) => html`<label class="rp-tag"><input type="checkbox" data-tag="${tag.name}"${tag.noReport === true && html` checked`}>${tagIconHtml(tag.name)}<span class="rp-tag-name">${tag.name}</span></label>`)}`;
}

async function loadTags(mine) {
  const box = byId('rpTags');
  let markup;
  try {
    const answer = await api().listTags();
    if (!answer || answer.ok !== true || !Array.isArray(answer.tags)) throw new Error(failureText(answer));
    markup = tagBoxes(answer.tags.filter((tag) => tag && typeof tag.name === 'string' && tag.name !== ''));
  } catch (error) {
    console.warn('[report] listTags:', errorText(error));
    markup = html`<span class="rp-tags-note err">标签加载失败</span>`;
  }
  if (mine !== opening) return;
  setMarkup(box, markup);
  setGo(true, GO_TEXT);
}

// The product logo as a data URL, read once from the page set; "" when it cannot be read.
async function logo() {
  if (logoDataUrl !== null) return logoDataUrl;
  try {
    const response = await fetch(LOGO_PATH);
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    const bytes = new Uint8Array(await response.arrayBuffer());
    let binary = '';
    for (let index = 0; index < bytes.length; index += 0x8000) {
      binary += String.fromCharCode(...bytes.subarray(index, index + 0x8000));
    }
    logoDataUrl = `data:image/png;base64,${btoa(binary)}`;
  } catch (error) {
    console.warn('[report] logo:', errorText(error));
    return '';
  }
  return logoDataUrl;
}

function chosenNames() {
  return [...byId('rpTags').querySelectorAll('input[type="checkbox"][data-tag]')]
    .filter((box) => box.checked).map((box) => box.dataset.tag).filter((name) => name !== '');
}

async function generate() {
  const mine = opening;
  const year = Number(byId('rpYear').value);
  const month = Number(byId('rpMonth').value);
  setGo(false, '生成中…');
  try {
    await api().setReportExcluded(chosenNames()).catch((error) => console.warn('[report] setReportExcluded:', errorText(error)));
    const report = await api().getMonthlyReport(year, month);
    if (!report || report.ok !== true) {
      showToast(`月报生成失败：${failureText(report)}`, 'err');
      return;
    }
    const documentText = buildReportDocument(report, { plans: pageState.plans, logoDataUrl: await logo() });
    const answer = await api().exportReportHtml(year, month, documentText);
    if (answer && answer.ok === true) {
      showToast(`月报已生成并打开：${answer.path}`, 'ok');
      closeMonthlyReport();
    } else if (!(answer && answer.canceled === true)) {
      showToast(`保存失败：${failureText(answer)}`, 'err');
    }
  } catch (error) {
    showToast(`月报生成失败：${errorText(error)}`, 'err');
  } finally {
    if (mine === opening && isOpen()) setGo(true, GO_TEXT);
  }
}

export function closeMonthlyReport() {
  opening += 1;
  closeModal(mask());
}

export function openMonthlyReport() {
  const element = mask();
  if (!element) return;
  opening += 1;
  const mine = opening;
  const today = new Date(now());
  fillSelect(byId('rpYear'), yearChoices(today));
  fillSelect(byId('rpMonth'), monthChoices(today));
  setMarkup(byId('rpTags'), html`<span class="rp-tags-note">加载标签中…</span>`);
  setGo(false, GO_TEXT);
  openModal(element);
  setTimeout(() => {
    if (mine === opening) byId('rpYear').focus();
  }, FOCUS_DELAY_MS);
  loadTags(mine);
}

function wire() {
  const element = mask();
  if (!element) return;
  // A click on the veil (Escape clicks it too) or on a close control ends the dialog.
  element.addEventListener('click', (event) => {
    if (event.target === element || event.target.closest('[data-close]')) closeMonthlyReport();
  });
  byId('rpGo').addEventListener('click', generate);
}

wire();
plug('openMonthlyReport', openMonthlyReport);
