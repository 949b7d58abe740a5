// The JSON export dialog and the JSON import of the sidebar. The back end builds and checks
// the documents and asks for the files; the page picks what goes out, checks a range against
// its own plans first, and reports the answers.
import {
  CHECKSUM_WARNING, exportFileName, exportMonthChoices, exportRange, exportYearChoices, importSummary, rangeHasPlans,
} from '../lib/data-transfer.js';
import {
  api, byId, closeModal, errorText, html, now, openModal, pageState, remindMs, renderAll, setMarkup, showToast,
  syncTagsFromSettings,
} from './shared.js';
import { plug } from './slots.js';

const NO_MATCH = '所选时间范围内没有带提醒时间的计划';

const mask = () => byId('exportModal');

function fillSelect(select, choices) {
  setMarkup(select, html`${choices.map((choice) => html`<option value="${choice.value}"${choice.selected && html` selected`}>${choice.label}</option>`)}`);
}

export function openExportModal() {
  openModal(mask());
}

export function closeExportModal() {
  closeModal(mask());
}

async function runExport(name, days, dateFrom, dateTo) {
  try {
    const answer = await api().exportJson(name, days, dateFrom, dateTo);
    if (answer === null || answer === undefined) showToast('导出失败：无响应', 'err');
    else if (answer.ok === true) showToast(`已导出 ${answer.count} 条计划（含全部字段）`, 'ok');
    else if (answer.canceled !== true) showToast(`导出失败：${answer.error}`, 'err');
  } catch (error) {
    showToast(`导出失败：${errorText(error)}`, 'err');
  }
}

function exportRecent(days) {
  closeExportModal();
  return runExport(exportFileName(new Date(now()), { days }), days, null, null);
}

function exportChosenRange() {
  const granularity = byId('exGran').value === 'year' ? 'year' : 'month';
  const year = Number(byId('exYear').value);
  const month = granularity === 'year' ? 1 : Number(byId('exMonth').value);
  const range = byId('exYear').value === '' ? null : exportRange(granularity, year, month);
  if (!range) {
    showToast('请选择有效的年份和月份', 'err');
    return undefined;
  }
  if (!rangeHasPlans(pageState.plans, range, remindMs)) {
    showToast(NO_MATCH, 'err');
    return undefined;
  }
  closeExportModal();
  const name = exportFileName(new Date(now()), { granularity, year, month });
  return runExport(name, 0, new Date(range.from).toISOString(), new Date(range.to).toISOString());
}

let importing = false;

export async function importJson() {
  if (importing) return;
  importing = true;
  try {
    let answer;
    try {
      answer = await api().importJson();
    } catch (error) {
      showToast(`导入失败：${errorText(error)}`, 'err');
      return;
    }
    if (answer === null || answer === undefined) {
      showToast('导入失败：无响应', 'err');
      return;
    }
    if (answer.ok !== true) {
      if (answer.canceled !== true) showToast(`导入失败：${answer.error}`, 'err');
      return;
    }
    // New tags may have come with the plans; the plans themselves follow "data-changed".
    try {
      const settings = await api().getSettings();
      if (settings && typeof settings === 'object') pageState.settings = settings;
      syncTagsFromSettings();
    } catch (error) {
      console.warn('[import] get_settings:', errorText(error));
    }
    renderAll();
    showToast(importSummary(answer), 'ok');
    if (answer.checksumWarning === true) showToast(CHECKSUM_WARNING, 'err');
  } finally {
    importing = false;
  }
}

function wireDataTransfer() {
  const element = mask();
  if (!element) return;
  const today = new Date(now());
  fillSelect(byId('exYear'), exportYearChoices(today));
  fillSelect(byId('exMonth'), exportMonthChoices(today));
  const granularity = byId('exGran');
  const followGranularity = () => { byId('exMonth').disabled = granularity.value === 'year'; };
  granularity.addEventListener('change', followGranularity);
  followGranularity();

  // A click on the veil (Escape clicks it too) or on the close button ends the dialog.
  element.addEventListener('click', (event) => {
    if (event.target === element || event.target.closest('#exportModalClose')) {
      closeExportModal();
      return;
    }
    const choice = event.target.closest('.export-opt');
    if (choice) exportRecent(Number(choice.dataset.days) || 0);
  });
  byId('btnExportRange').addEventListener('click', exportChosenRange);
}

plug('wireDataTransfer', wireDataTransfer);
plug('exportJson', openExportModal);
plug('importJson', importJson);
