// The reminder pop-up's page. The window `reminder` is made once and reused: the page stays
// loaded, shows each "show-reminder" in place, rings three times, counts down to its own
// close, and answers with snooze, acknowledge or complete. A generation number orders
// overlapping renders and closes, so a close never hides a reminder that came after it.
import { html } from '../lib/html.js';
import {
  CLOSE_ANIMATION_MS, COMPLETE_FX_MS, COMPLETE_WAIT_MS, COUNTDOWN_TICK_MS, EARLY_HINT_TEXT,
  RING_INTERVAL_MS, RING_PLAYS, countdownFrame, reminderView, snoozeMinutes,
} from '../lib/reminder-view.js';
import { byId, setMarkup } from '../ui/dom.js';
import { icon } from '../ui/icons.js';

const api = window.api;
const pop = byId('pop');
const parts = {
  icon: byId('popIco'),
  head: byId('popHeadT'),
  time: byId('popTime'),
  badge: byId('popImp'),
  title: byId('popTitle'),
  content: byId('popContent'),
  doneToday: byId('popDone'),
  actions: pop.querySelector('.pop-actions'),
  snoozeSelect: byId('snoozeSel'),
  snoozeCustom: byId('snoozeCustom'),
  earlyBox: byId('earlyBox'),
  earlyHint: byId('earlyHint'),
  progress: byId('popProgressBar'),
  completeFx: byId('popCompleteFx'),
};
const buttons = {
  done: byId('btnDone'),
  snooze: byId('btnSnooze'),
  ack: byId('btnAck'),
  close: byId('btnClose'),
  earlyAck: byId('btnEarlyAck'),
};

const state = {
  shown: null,          // the reminder on screen (a plan copy), or null
  pending: null,        // a payload waiting for the settings
  settings: {},
  settingsLoaded: false,
  generation: 0,        // advanced by every render and every reset
  ringTimer: null,
  countdownTimer: null,
  countdownStart: 0,
  countdownLength: 0,
  completeFxTimer: null,
};

const delay = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

// The settings as stored now; a failed read keeps what was read before ({} at first).
async function loadSettings() {
  try {
    const settings = await api.getSettings();
    if (settings !== null && typeof settings === 'object') state.settings = settings;
  } catch (error) {
    console.warn('[reminder] 读取设置失败', error);
  }
}

// ---- Ring and countdown ----------------------------------------------------------------

function stopRing() {
  if (state.ringTimer !== null) clearInterval(state.ringTimer);
  state.ringTimer = null;
  window.AppSound.stop();
}

function startRing() {
  stopRing();
  let plays = 0;
  const ring = () => {
    plays += 1;
    window.AppSound.play(state.settings.sound, state.settings.volume);
  };
  ring();
  state.ringTimer = setInterval(() => {
    if (plays >= RING_PLAYS) stopRing();
    else ring();
  }, RING_INTERVAL_MS);
}

function stopCountdown() {
  if (state.countdownTimer !== null) clearInterval(state.countdownTimer);
  state.countdownTimer = null;
}

function tickCountdown() {
  const frame = countdownFrame(Date.now() - state.countdownStart, state.countdownLength);
  parts.progress.style.width = `${frame.share * 100}%`;
  pop.classList.toggle('progress-urgent', frame.urgent);
  if (!frame.done) return;
  stopCountdown();
  closeReminder(null).catch((error) => console.error('[reminder] 自动关闭失败', error));
}

function startCountdown(lengthMs) {
  stopCountdown();
  state.countdownLength = lengthMs;
  state.countdownStart = Date.now();
  parts.progress.style.width = '100%';
  pop.classList.remove('progress-urgent');
  state.countdownTimer = setInterval(tickCountdown, COUNTDOWN_TICK_MS);
}

// ---- Rendering ---------------------------------------------------------------------------

function hideCompleteFx() {
  if (state.completeFxTimer !== null) clearTimeout(state.completeFxTimer);
  state.completeFxTimer = null;
  parts.completeFx.hidden = true;
}

function showCompleteFx() {
  hideCompleteFx();
  parts.completeFx.hidden = false;
  state.completeFxTimer = setTimeout(hideCompleteFx, COMPLETE_FX_MS);
}

function syncSnoozeCustom() {
  parts.snoozeCustom.hidden = parts.snoozeSelect.value !== 'custom';
}

function vibrate() {
  if (typeof navigator.vibrate !== 'function') return;
  try {
    navigator.vibrate([200, 100, 200]);
  } catch (error) {
    // Vibration is a courtesy.
  }
}

function render(plan) {
  state.shown = plan;
  state.generation += 1;
  const view = reminderView(plan, Date.now());

  pop.classList.remove('closing', 'pulse');
  pop.style.animation = '';
  hideCompleteFx();
  for (const button of Object.values(buttons)) button.disabled = false;
  stopCountdown();

  pop.classList.toggle('urgent', view.urgent);
  if (view.urgent) vibrate();
  setMarkup(parts.icon, icon(view.head.icon));
  parts.head.textContent = view.head.text;
  parts.actions.hidden = view.early;
  parts.earlyBox.hidden = !view.early;
  parts.earlyHint.textContent = view.early ? EARLY_HINT_TEXT : '';

  pop.dataset.importance = String(view.level);
  parts.badge.textContent = view.badge;
  const { text, repeat } = view.time;
  setMarkup(parts.time, html`${text}${repeat && html` · ${icon('repeat', 'pop-time-ico')}${repeat}`}`);

  buttons.done.textContent = view.doneButton;
  parts.title.textContent = view.title;
  parts.title.title = view.title;
  parts.content.textContent = view.content;
  parts.content.hidden = view.content === '';
  parts.content.scrollTop = 0;
  parts.doneToday.hidden = !view.doneToday;

  window.renderSnoozeOptions(parts.snoozeSelect, state.settings.snoozeMinutes);
  parts.snoozeCustom.value = '30';
  syncSnoozeCustom();

  startRing();
  startCountdown(view.countdownMs);
}

function tryRender() {
  if (!state.settingsLoaded || state.pending === null) return;
  const plan = state.pending;
  state.pending = null;
  try {
    render(plan);
  } catch (error) {
    console.error('[reminder] 渲染失败', error);
  }
}

// ---- Closing -----------------------------------------------------------------------------

// Ends what is shown: runs `action` with the reminder (when one is shown), then closes the
// window unless a newer reminder or a reset came meanwhile.
async function closeReminder(action, { completeFx = false } = {}) {
  stopRing();
  stopCountdown();
  const generation = state.generation;
  const shown = state.shown;
  state.shown = null;
  if (completeFx) {
    showCompleteFx();
    await delay(COMPLETE_WAIT_MS);
  }
  if (shown !== null && action) {
    try {
      await action(shown);
    } catch (error) {
      console.error('[reminder] 操作失败', error);
    }
  }
  if (generation !== state.generation) {
    if (shown !== null) console.info('[reminder] 旧提醒已结束，跳过关闭新窗');
    return;
  }
  pop.classList.add('closing');
  try {
    await delay(CLOSE_ANIMATION_MS);
    if (generation === state.generation) await api.closeSelf();
  } finally {
    pop.classList.remove('closing');
  }
}

// A button stays disabled while its close runs.
function onClick(button, run) {
  button.addEventListener('click', async () => {
    if (button.disabled) return;
    button.disabled = true;
    try {
      await run();
    } catch (error) {
      console.error('[reminder] 关闭失败', error);
    } finally {
      button.disabled = false;
    }
  });
}

// ---- Events --------------------------------------------------------------------------------

function onShowReminder(payload) {
  if (payload === null || typeof payload !== 'object') {
    console.warn('[reminder] 提醒数据无效', payload);
    return;
  }
  state.pending = payload;
  // The window lives all session: each reminder rings with the settings of its moment.
  if (state.settingsLoaded) loadSettings().then(tryRender);
}

function onReminderReset() {
  stopRing();
  stopCountdown();
  state.shown = null;
  state.generation += 1;
}

function onReRemind() {
  if (state.shown === null) return;
  startRing();
  pop.classList.remove('pulse');
  void pop.offsetWidth; // restarts the animation
  pop.classList.add('pulse');
  startCountdown(state.countdownLength);
}

function attachHandlers() {
  onClick(buttons.snooze, () => {
    const minutes = snoozeMinutes(parts.snoozeSelect.value, parts.snoozeCustom.value);
    return closeReminder((plan) => api.snoozePlan(plan.id, minutes));
  });
  onClick(buttons.ack, () => closeReminder((plan) => api.ackPlan(plan.id)));
  onClick(buttons.done, () => closeReminder((plan) => api.completePlan(plan.id), { completeFx: true }));
  onClick(buttons.close, () => closeReminder(null));
  onClick(buttons.earlyAck, () => closeReminder(null));
  parts.snoozeSelect.addEventListener('change', syncSnoozeCustom);
  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || state.shown === null) return;
    event.preventDefault();
    closeReminder(null).catch((error) => console.error('[reminder] 关闭失败', error));
  });
}

function start() {
  setMarkup(buttons.close, icon('x'));
  attachHandlers();
  if (!api) {
    console.error('[reminder] window.api 不可用，无法接收提醒');
    return;
  }
  const subscribed = api.onShowReminder(onShowReminder);
  api.onReminderReset(onReminderReset);
  api.onReRemind(onReRemind);
  // The back end hands over the reminder only after this call.
  Promise.resolve(subscribed)
    .then(() => api.reminderReady())
    .catch((error) => console.error('[reminder] 就绪握手失败', error));
  loadSettings().then(() => {
    state.settingsLoaded = true;
    tryRender();
  });
}

start();
