// The biweekly report dialog: the periods of today, the tags whose plans are left out (their
// own choice, apart from the monthly one) with the item counts following the boxes, then
// "生成并保存": the back end writes the Word document and opens it.
import { biweeklyCountsText, biweeklyPeriodLines, failureText } from '../lib/report-dialogs.js';
import { api, byId, closeModal, errorText, html, openModal, setMarkup, showToast, tagIconHtml } from './shared.js';
import { plug } from './slots.js';

export const COUNTS_DELAY_MS = 180;
const GO_TEXT = '生成并保存';

let opening = 0;
let countsTimer = null;
let countsAsked = 0;

const mask = () => byId('biweeklyReportModal');
const isOpen = () => {
  const element = mask();
  return Boolean(element) && !element.hidden && element.classList.contains('show');
};

function setGo(enabled, text) {
  const go = byId('bwGo');
  go.disabled = !enabled;
  go.textContent = text;
}

// Null while the box holds no check boxes (the stored choice then applies), else the
// selected names, possibly none.
function currentChoice() {
  const boxes = [...byId('bwTags').querySelectorAll('input[type="checkbox"][data-tag]')];
  if (boxes.length === 0) return null;
  return boxes.filter((box) => box.checked).map((box) => box.dataset.tag).filter((name) => name !== '');
}

function showCounts(counts) {
  byId('bwCounts').textContent = biweeklyCountsText(counts);
}

function tagBoxes(tags, excluded) {
  if (tags.length === 0) return html`<span class="rp-tags-note">暂无标签</span>`;
  return html`${tags.map((tag) => html`<label class="rp-tag"><input type="checkbox" data-tag="${tag.name}"${excluded.has(tag.name) && html` checked`}>${tagIconHtml(tag.name)}<span class="rp-tag-name">${tag.name}</span></label>`)}`;
}

async function loadTags(mine, excluded) {
  let markup;
  try {
    const answer = await api().listTags();
    if (!answer || answer.ok !== true || !Array.isArray(answer.tags)) throw new Error(failureText(answer));
    markup = tagBoxes(answer.tags.filter((tag) => tag && typeof tag.name === 'string' && tag.name !== ''), excluded);
  } catch (error) {
    console.warn('[report] listTags:', errorText(error));
    markup = html`<span class="rp-tags-note err">标签加载失败</span>`;
  }
  if (mine !== opening) return;
  setMarkup(byId('bwTags'), markup);
  setGo(true, GO_TEXT);
}

// The counts for the boxes as they stand, asked once the boxes have been still for
// COUNTS_DELAY_MS; only the latest question's answer is shown.
function countsLater() {
  clearTimeout(countsTimer);
  const mine = opening;
  countsTimer = setTimeout(async () => {
    countsTimer = null;
    countsAsked += 1;
    const asked = countsAsked;
    try {
      const answer = await api().getBiweeklyReport(currentChoice());
      if (mine === opening && asked === countsAsked && answer && answer.ok === true) showCounts(answer.counts);
    } catch (error) {
      console.warn('[api] getBiweeklyReport', errorText(error));
    }
  }, COUNTS_DELAY_MS);
}

async function generate() {
  const mine = opening;
  const choice = currentChoice();
  setGo(false, '生成中…');
  try {
    if (choice !== null) {
      await api().setBiweeklyExcluded(choice).catch((error) => console.warn('[api] setBiweeklyExcluded', errorText(error)));
    }
    const answer = await api().exportBiweeklyDocx(choice);
    if (answer && answer.ok === true) {
      showToast(`双周报已生成并打开：${answer.path}`, 'ok');
      closeBiweeklyReport();
    } else if (!(answer && answer.canceled === true)) {
      showToast(`保存失败：${failureText(answer)}`, 'err');
    }
  } catch (error) {
    console.warn('[api] exportBiweeklyDocx', errorText(error));
    showToast('双周报生成失败', 'err');
  } finally {
    if (mine === opening && isOpen()) setGo(true, GO_TEXT);
  }
}

export function closeBiweeklyReport() {
  opening += 1;
  clearTimeout(countsTimer);
  countsTimer = null;
  closeModal(mask());
}

export async function openBiweeklyReport() {
  const element = mask();
  if (!element) return;
  opening += 1;
  const mine = opening;
  let report;
  try {
    report = await api().getBiweeklyReport(null);
  } catch (error) {
    console.warn('[api] getBiweeklyReport', errorText(error));
    report = null;
  }
  if (mine !== opening) return;
  if (!report || report.ok !== true) {
    showToast('双周报数据读取失败', 'err');
    return;
  }
  const lines = biweeklyPeriodLines(report.period);
  setMarkup(byId('bwPeriods'), html`${lines.map((line) => html`<div class="bw-period">${line}</div>`)}`);
  showCounts(report.counts);
  byId('bwFile').textContent = typeof report.file_name === 'string' ? report.file_name : '';
  setMarkup(byId('bwTags'), html`<span class="rp-tags-note">加载标签中…</span>`);
  setGo(false, GO_TEXT);
  openModal(element);
  const excluded = new Set(Array.isArray(report.excluded_tags) ? report.excluded_tags : []);
  loadTags(mine, excluded);
}

function wire() {
  const element = mask();
  if (!element) return;
  element.addEventListener('click', (event) => {
    if (event.target === element || event.target.closest('[data-close]')) closeBiweeklyReport();
  });
  byId('bwTags').addEventListener('change', (event) => {
    if (event.target.matches('input[type="checkbox"][data-tag]')) countsLater();
  });
  byId('bwGo').addEventListener('click', generate);
}

wire();
plug('openBiweeklyReport', openBiweeklyReport);
