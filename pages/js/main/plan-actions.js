// The actions of a plan's card, one command each: complete, reopen, snooze (through its
// dialog), edit, delete (after a question) and ticking an item of its tick list. The list
// changes only once the back end has answered: its "data-changed" reloads the plans; a tick
// is applied to the page's copy as soon as update_plan has answered.
import { tickChecklist } from '../lib/checklist.js';
import { GONE_TEXT } from '../lib/plan-record.js';
import { openSnoozeDialog } from './snooze-dialog.js';
import {
  api, byId, callSlot, confirmDialog, errorText, findPlan, formatRemindFriendly, pageState,
  repeatName, replacePlans, showToast,
} from './shared.js';
import { plug } from './slots.js';

// Plans with an action on its way: a second click is dropped until the first has answered,
// so that a double click cannot complete a repeating plan twice or toggle old content twice.
const busy = new Set();

function gone() {
  return new Error(GONE_TEXT);
}

// The page's copy of a plan replaced by `plan` (the lists and views read the new array).
function replaceCopy(plan) {
  replacePlans(pageState.plans.map((each) => (each && each.id === plan.id ? plan : each)));
}

function drawList() {
  if (byId('planList')) callSlot('renderList');
}

async function complete(plan) {
  const answer = await api().completePlan(plan.id);
  if (!answer || typeof answer !== 'object') throw gone();
  if (repeatName(plan.repeat) !== '' && answer.remindAt) {
    showToast(`已完成本次「${plan.title}」，下次提醒：${formatRemindFriendly(answer.remindAt)}`, 'ok');
  } else {
    showToast(`已完成「${plan.title}」`, 'ok');
  }
}

async function reopen(plan) {
  const answer = await api().reopenPlan(plan.id);
  if (!answer || typeof answer !== 'object') throw gone();
  showToast(`「${plan.title}」已重新开始`, 'ok');
}

async function remove(plan) {
  const confirmed = await confirmDialog('删除计划', `确定删除「${plan.title}」吗？此操作不可恢复。`, '删除');
  if (!confirmed) return;
  const answer = await api().deletePlan(plan.id);
  if (answer !== true) throw gone();
  showToast('已删除', 'ok');
}

async function tick(plan, index) {
  const { content, changed, autoComplete } = tickChecklist(plan, index, pageState.settings);
  if (!changed) return;
  const answer = await api().updatePlan(plan.id, { content });
  if (!answer || typeof answer !== 'object') throw gone();
  replaceCopy({ ...plan, ...answer });
  drawList();
  if (!autoComplete) return;
  const completed = await api().completePlan(plan.id);
  if (completed && typeof completed === 'object' && completed.id) replaceCopy(completed);
  drawList();
  showToast(`「${plan.title}」子项全部勾完，已自动完成`, 'ok');
}

// Runs one action on the plan with that id; an unknown id does nothing. Resolves once the
// action is over (also after a failure, which a toast has told).
export async function onPlanAction(id, action, index) {
  const plan = findPlan(id);
  if (!plan || busy.has(plan.id)) return;
  busy.add(plan.id);
  try {
    switch (action) {
      case 'complete': await complete(plan); break;
      case 'reopen': await reopen(plan); break;
      case 'snooze': openSnoozeDialog(plan); break;
      case 'edit': callSlot('openPlanForm', plan); break;
      case 'delete': await remove(plan); break;
      case 'ck': await tick(plan, index); break;
      default: break;
    }
  } catch (error) {
    showToast(`操作失败：${errorText(error)}`, 'err');
  } finally {
    busy.delete(plan.id);
  }
}

plug('onPlanAction', onPlanAction);
