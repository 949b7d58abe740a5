// The calendar views' controls: paging and "今天" from the control strip, the "显示历史"
// switches, the "隐藏主窗口" switches that hand the desktop over to the day drawer, and the
// redraw after a resize.
import * as calendar from '../lib/calendar.js';
import { renderMonthView, wireMonthView } from './month-view.js';
import { renderWeekView, wireWeekView } from './week-view.js';
import { api, byId, errorText, pageState, renderAll, showToast, todayKey } from './shared.js';
import { plug } from './slots.js';

export const RESIZE_DELAY_MS = 150;
const HIDE_MAIN_BOXES = ['mvHideMain', 'wvHideMain'];
const HISTORY_BOXES = ['mvHist', 'wvHist'];

function renderCurrentView() {
  if (pageState.view === 'month') renderMonthView();
  else if (pageState.view === 'week') renderWeekView();
}

export function pageMonthOrWeek(step) {
  if (pageState.view === 'week') calendar.pageWeek(pageState, step);
  else if (pageState.view === 'month') calendar.pageMonth(pageState, step);
  else return;
  renderAll();
}

export function showTodayInView() {
  if (pageState.view !== 'month' && pageState.view !== 'week') return;
  calendar.showToday(pageState, pageState.view, todayKey());
  renderAll();
}

// ---- "显示历史" ------------------------------------------------------------------------------

async function onHistoryChange(event) {
  const shown = event.target.checked;
  pageState.mvHist = shown;
  renderCurrentView();
  try {
    const settings = await api().updateSettings({ mvShowHistory: shown });
    if (settings && typeof settings === 'object') pageState.settings = settings;
  } catch (error) {
    // The page keeps the new state; the setting is written again by the next change.
  }
}

// ---- "隐藏主窗口" ----------------------------------------------------------------------------

function setHideMainBoxes(checked) {
  for (const id of HIDE_MAIN_BOXES) {
    const box = byId(id);
    if (box) box.checked = checked;
  }
}

async function onHideMainChange(event) {
  const hide = event.target.checked;
  setHideMainBoxes(hide);
  try {
    if (hide) {
      await api().openDayDrawer(pageState.mvSel || todayKey(), pageState.petOn);
      await api().setMainHidden(true);
    } else {
      await api().closeDayDrawer();
    }
  } catch (error) {
    setHideMainBoxes(false);
    showToast(`隐藏主窗口失败：${errorText(error)}`, 'err');
  }
}

// The main window is back (from the drawer, the tray or anywhere): the switches say so.
function syncHidden(flag) {
  setHideMainBoxes(Boolean(flag));
}

// Set when the module loads, so the hook is there before the page says it is ready.
window.__WV_SYNC_HIDDEN__ = syncHidden;

// The switches start hidden: outside the window shell there is no drawer to hand over to.
function wireHideMain() {
  const bridge = api();
  if (!bridge || typeof bridge.openDayDrawer !== 'function') return;
  for (const label of document.querySelectorAll('label.mv-hide-main')) label.hidden = false;
  for (const id of HIDE_MAIN_BOXES) byId(id)?.addEventListener('change', onHideMainChange);
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) syncHidden(false);
  });
  window.addEventListener('focus', () => syncHidden(false));
}

// ---- resize ------------------------------------------------------------------------------------

// The month's chips per cell follow the window's height; a burst of resizes redraws once.
function wireResize() {
  let timer = null;
  let view = null;
  window.addEventListener('resize', () => {
    if (pageState.view !== 'month' && pageState.view !== 'week') return;
    view = pageState.view;
    clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      if (pageState.view === view) renderCurrentView();
    }, RESIZE_DELAY_MS);
  });
}

export function wireCalendarViews() {
  wireMonthView();
  wireWeekView();
  for (const id of HISTORY_BOXES) byId(id)?.addEventListener('change', onHistoryChange);
  wireHideMain();
  wireResize();
}

plug('pageMonthOrWeek', pageMonthOrWeek);
plug('showTodayInView', showTodayInView);
plug('wireCalendarViews', wireCalendarViews);
