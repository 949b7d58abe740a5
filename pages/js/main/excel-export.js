// The sidebar's "Excel" button: saves the list exactly as the list view computes it now
// (period, tag filter, query bar and sort), also while a calendar view is on screen. The
// bridge builds the workbook and the back end saves it.
import { api, callSlot, errorText, showToast } from './shared.js';
import { plug } from './slots.js';

export async function exportExcel() {
  const plans = callSlot('filteredPlans') || [];
  if (plans.length === 0) {
    showToast('当前没有可导出的计划', 'err');
    return;
  }
  let answer;
  try {
    answer = await api().exportExcel(plans);
  } catch (error) {
    showToast(`导出失败：${errorText(error)}`, 'err');
    return;
  }
  if (!answer) showToast('导出失败：无响应', 'err');
  else if (answer.ok === true) showToast(`已导出 ${answer.count} 条计划到 Excel`, 'ok');
  else if (answer.canceled !== true) showToast(`导出失败：${answer.error}`, 'err');
}

plug('exportExcel', exportExcel);
