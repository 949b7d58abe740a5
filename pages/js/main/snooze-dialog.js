// The snooze dialog: how much later a plan reminds again. The choices are the bridge's shared
// list (KESTO_SNOOZE_OPTS); the first choice comes from the setting "snoozeMinutes".
import {
  CUSTOM, initialSnoozeValue, snoozeLine, snoozeMinutesToSend, snoozeOptionLabel,
} from '../lib/snooze.js';
import {
  api, byId, closeModal, errorText, html, openModal, pageState, setMarkup, showToast,
} from './shared.js';
import { GONE_TEXT } from '../lib/plan-record.js';
import { plug } from './slots.js';

const FALLBACK_OPTIONS = [30, 60, 240, CUSTOM];

function options() {
  const shared = window.KESTO_SNOOZE_OPTS;
  return Array.isArray(shared) ? shared : FALLBACK_OPTIONS;
}

function draw() {
  const plan = pageState.snoozeTarget;
  const value = pageState.snoozeValue;
  byId('snoozePlanTitle').textContent = snoozeLine(plan ? plan.title : '', value);
  setMarkup(byId('snoozeOpts'), html`${options().map((option) => html`<button type="button" class="sz-opt${option === value ? ' active' : ''}" data-snooze="${option}" aria-pressed="${option === value ? 'true' : 'false'}">${snoozeOptionLabel(option)}</button>`)}`);
  byId('customWrap').hidden = value !== CUSTOM;
}

export function openSnoozeDialog(plan) {
  pageState.snoozeTarget = plan;
  pageState.snoozeValue = initialSnoozeValue(pageState.settings && pageState.settings.snoozeMinutes);
  draw();
  byId('snoozeOk').disabled = false;
  openModal(byId('snoozeModal'));
}

function close() {
  closeModal(byId('snoozeModal'));
  pageState.snoozeTarget = null;
}

function onOptionClick(event) {
  const button = event.target.closest('[data-snooze]');
  if (!button) return;
  const key = button.dataset.snooze;
  pageState.snoozeValue = key === CUSTOM ? CUSTOM : Number(key);
  draw();
  if (key === CUSTOM) byId('snoozeCustom').focus();
}

async function confirm() {
  const plan = pageState.snoozeTarget;
  if (!plan) return;
  const minutes = snoozeMinutesToSend(pageState.snoozeValue, byId('snoozeCustom').value);
  const button = byId('snoozeOk');
  button.disabled = true;
  try {
    const answer = await api().snoozePlan(plan.id, minutes);
    if (!answer || typeof answer !== 'object') throw new Error(GONE_TEXT);
    showToast(`「${plan.title}」将在 ${minutes} 分钟后再次提醒`, 'ok');
    close();
  } catch (error) {
    // The dialog stays open, so that the user can try again or cancel.
    showToast(`操作失败：${errorText(error)}`, 'err');
  } finally {
    button.disabled = false;
  }
}

export function wireSnoozeDialog() {
  byId('snoozeOpts')?.addEventListener('click', onOptionClick);
  byId('snoozeOk')?.addEventListener('click', confirm);
  byId('snoozeCancel')?.addEventListener('click', close);
  byId('snoozeModalClose')?.addEventListener('click', close);
  byId('snoozeCustom')?.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.isComposing) {
      event.preventDefault();
      confirm();
    }
  });
}

plug('wireSnoozeDialog', wireSnoozeDialog);
