// The reminder bar's page: shows the next pending reminder ("minibar-data"), flashes red for
// ten seconds and then stays red when a plan has just fallen due ("minibar-alert"), slides
// along the top edge when dragged, brings the main window back on a click or Enter and hides
// the bar from its close button or Escape.
import { importanceLevel } from '../lib/importance.js';
import { DRAG_THRESHOLD_PX, FLASH_MS, alertUntil, logoTag } from '../lib/mini-bar-view.js';
import { tagIconId, tagIconSvg } from '../lib/tag-icons.js';
import { byId, setMarkup } from '../ui/dom.js';
import { icon } from '../ui/icons.js';

// setTimeout fires at once for longer delays.
const MAX_TIMEOUT_MS = 2147483647;

const api = window.api;
const bar = byId('bar');
const parts = {
  importance: byId('barImp'),
  logo: byId('barLogo'),
  time: byId('barTime'),
  title: byId('barTitle'),
  close: byId('barClose'),
};

const state = {
  tags: [],
  tagIcons: {},
  logoDrawn: null,   // the tag and icon the logo shows, as one key
  flashTimer: null,
  redTimer: null,
  alertedId: null,   // the plan the bar is red for
  alertAnswered: false, // its data came no longer overdue: snoozed, acknowledged or moved on
  pressed: false,
  dragging: false,
  moved: false,      // the last press became a drag; its click is swallowed
  pressOnClose: false, // the last press began on the close button; so does its click
  pressX: 0,
};

function textOf(value) {
  return value === undefined || value === null ? '' : String(value);
}

// ---- Drawing ---------------------------------------------------------------------------

function drawLogo() {
  const tag = logoTag(state.tags);
  const table = window.TAG_ICONS_SHARED;
  const id = tagIconId(tag, state.tagIcons, table);
  const key = `${id}\n${tag}`;
  if (key === state.logoDrawn) return;
  state.logoDrawn = key;
  parts.logo.title = `标签：${tag}`;
  setMarkup(parts.logo, tagIconSvg(id, 'bar-logo-ico', table));
}

function setImportance(value) {
  parts.importance.dataset.importance = String(importanceLevel(value));
}

// The icon choices of the settings; a failed read keeps the previous ones.
async function readTagIcons() {
  try {
    const settings = await api.getSettings();
    const icons = settings?.tagIcons;
    state.tagIcons = icons !== null && typeof icons === 'object' && !Array.isArray(icons) ? icons : {};
  } catch (error) {
    // The icons drawn stay.
  }
}

function restartAnimation(className) {
  bar.classList.remove(className);
  void bar.offsetWidth;
  bar.classList.add(className);
}

// ---- Alert state -------------------------------------------------------------------------

function endSteadyRed() {
  if (state.redTimer !== null) clearTimeout(state.redTimer);
  state.redTimer = null;
  bar.classList.remove('alerted');
  state.alertedId = null;
}

function clearAlert() {
  if (state.flashTimer !== null) clearTimeout(state.flashTimer);
  state.flashTimer = null;
  bar.classList.remove('alerting');
  endSteadyRed();
}

function endFlash(alert) {
  state.flashTimer = null;
  bar.classList.remove('alerting');
  if (state.alertAnswered) {
    endSteadyRed();
    return;
  }
  const now = Date.now();
  const until = alertUntil(alert, now);
  if (until <= now) {
    endSteadyRed();
    return;
  }
  if (state.redTimer !== null) clearTimeout(state.redTimer);
  bar.classList.add('alerted');
  state.redTimer = setTimeout(endSteadyRed, Math.min(until - now, MAX_TIMEOUT_MS));
}

// ---- Events --------------------------------------------------------------------------------

function onData(item) {
  if (item === null || typeof item !== 'object') {
    setMarkup(parts.time, icon('clock', 'bar-clock'));
    parts.title.textContent = '暂无待提醒计划';
    state.tags = [];
    drawLogo();
    delete parts.importance.dataset.importance;
    bar.classList.remove('overdue');
    clearAlert();
    return;
  }
  parts.time.textContent = textOf(item.time);
  parts.title.textContent = textOf(item.title);
  state.tags = Array.isArray(item.tags) ? item.tags : [];
  drawLogo();
  // A changed icon choice shows with the next data.
  readTagIcons().then(drawLogo);
  bar.classList.toggle('overdue', item.overdue === true);
  if (item.importance !== undefined && item.importance !== null) setImportance(item.importance);
  // Another plan's data ends the red. A flash runs its ten seconds regardless, and the
  // steady red after it lasts until the next data of another plan: forgetting the alerted
  // plan during the flash would leave the bar red for a day over plans never alerted.
  if (state.alertedId !== null && item.id !== state.alertedId && state.flashTimer === null) endSteadyRed();
  // The alerted plan no longer overdue was answered (a repeating plan acknowledged moves on
  // and stays the next reminder): its red ends, once its flash has run.
  if (state.alertedId !== null && item.id === state.alertedId && item.overdue !== true) {
    state.alertAnswered = true;
    if (state.flashTimer === null) endSteadyRed();
  }
}

function onAlert(alert) {
  if (alert === null || typeof alert !== 'object') return;
  if (alert.time !== undefined) parts.time.textContent = textOf(alert.time);
  if (alert.title !== undefined) parts.title.textContent = textOf(alert.title);
  if (alert.tags !== undefined) {
    state.tags = Array.isArray(alert.tags) ? alert.tags : [];
    drawLogo();
  }
  if (alert.importance !== undefined) setImportance(alert.importance);
  if (alert.flash === false) return;
  state.alertedId = alert.id ?? null;
  state.alertAnswered = false;
  restartAnimation('alerting');
  if (state.flashTimer !== null) clearTimeout(state.flashTimer);
  state.flashTimer = setTimeout(() => endFlash(alert), FLASH_MS);
}

// ---- Commands ------------------------------------------------------------------------------

function restoreMain() {
  clearAlert();
  api.restoreMain().catch((error) => console.error('[mini-bar] restoreMain 失败', error));
}

function hideBar() {
  api.hideMiniBar().catch((error) => console.error('[mini-bar] hideMiniBar 失败', error));
}

// ---- Pointer and keys ----------------------------------------------------------------------

function endPress() {
  state.pressed = false;
  state.dragging = false;
  bar.classList.remove('dragging');
}

// The release of a press, or a loss of focus: the back end's follower stops.
function endDrag() {
  endPress();
  api.endDrag().catch((error) => console.error('[api] endDrag', error));
}

function attachHandlers() {
  bar.addEventListener('pointerdown', (event) => {
    state.pressOnClose = parts.close.contains(event.target);
    if (event.button !== 0 || state.pressOnClose) return;
    state.pressed = true;
    state.dragging = false;
    state.moved = false;
    state.pressX = event.clientX;
  });
  window.addEventListener('pointermove', (event) => {
    if (!state.pressed) return;
    if ((event.buttons & 1) === 0) {
      if (state.dragging) endDrag();
      else endPress();
      return;
    }
    if (state.dragging || Math.abs(event.clientX - state.pressX) <= DRAG_THRESHOLD_PX) return;
    state.dragging = true;
    state.moved = true;
    bar.classList.add('dragging');
    api.beginDragTop().catch((error) => console.error('[api] beginDragTop', error));
  });
  window.addEventListener('pointerup', () => {
    if (state.pressed || state.dragging) endDrag();
  });
  window.addEventListener('pointercancel', endPress);
  window.addEventListener('blur', endDrag);
  document.documentElement.addEventListener('pointerleave', () => {
    if (state.pressed && !state.dragging) endPress();
  });
  bar.addEventListener('dragstart', (event) => event.preventDefault());
  bar.addEventListener('selectstart', (event) => event.preventDefault());

  bar.addEventListener('click', (event) => {
    if (parts.close.contains(event.target)) return;
    if (state.moved || state.pressOnClose) {
      state.moved = false;
      state.pressOnClose = false;
      return;
    }
    restoreMain();
  });
  parts.close.addEventListener('click', (event) => {
    event.stopPropagation();
    hideBar();
  });
  bar.addEventListener('keydown', (event) => {
    if (event.target !== bar) return;
    if (event.key === 'Enter' || event.key === ' ' || event.key === 'Spacebar') {
      event.preventDefault();
      restoreMain();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      hideBar();
    }
  });
  // The window is hidden and shown again, not reloaded: slide in on every show.
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) restartAnimation('slide-in');
  });
}

async function start() {
  setMarkup(parts.close, icon('x'));
  drawLogo();
  if (!api) {
    console.error('[mini-bar] window.api 不可用');
    return;
  }
  attachHandlers();
  // Subscribed before the back end is told to send the first data.
  await Promise.allSettled([api.onMiniBarData(onData), api.onMiniBarAlert(onAlert)]);
  await readTagIcons();
  drawLogo();
  api.notifyReady().catch((error) => console.error('[mini-bar] notifyReady 失败', error));
}

start();
