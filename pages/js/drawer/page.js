// The day drawer's page (drawer.html in the window dayDrawer): one day's plans beside the
// desktop, its controls, the entry and exit as the window is shown and hidden, the reload
// after a data change, and the hooks the back end calls. The window is hidden, never closed,
// so this state lives as long as the window.
import { addDays } from '../lib/calendar.js';
import { DrawerFx } from '../lib/drawer-fx.js';
import { isDayKeyText } from '../lib/drawer-day.js';
import { newPlanOnSelectedDay } from '../main/calendar.js';
import {
  api, byId, errorText, invalidateViewCaches, pageState, replacePlans, syncTagsFromSettings, todayKey,
} from '../main/shared.js';
import { plug } from '../main/slots.js';
import { openPlanCard } from '../plan-form/editor-window.js';
import { setPlanFormHost } from '../plan-form/host.js';
import { renderDrawerDay, wireDrawerList } from './day.js';
import { applyPetStrip, startPet, wirePetClick } from './pet.js';

export const RELOAD_DELAY_MS = 60;
const FX_CLASSES = ['drawer-fx-in', 'drawer-fx-out'];

let started = false;
let startDay = null; // a date the set-date hook brought before start-up was over
let reloadTimer = null;

function logFailure(what) {
  return (error) => console.warn(`[drawer] ${what}:`, errorText(error));
}

function app() {
  return byId('app');
}

const fx = new DrawerFx({
  play(name) {
    const element = app();
    element.classList.remove(...FX_CLASSES);
    void element.offsetWidth; // restart the animation from its beginning
    element.classList.add(`drawer-fx-${name}`);
  },
  clear() {
    const element = app();
    element.classList.remove(...FX_CLASSES);
    element.style.opacity = '';
    element.style.transform = '';
    void element.offsetWidth;
  },
  animating: () => FX_CLASSES.some((name) => app().classList.contains(name)),
  showInPlace() {
    app().style.opacity = '1';
    app().style.transform = 'none';
  },
  motionAllowed: () => typeof window.matchMedia === 'function' &&
    !window.matchMedia('(prefers-reduced-motion: reduce)').matches,
  sendClose() {
    const bridge = api();
    if (bridge && bridge.closeDayDrawer) bridge.closeDayDrawer().catch(logFailure('close_day_drawer'));
  },
}, { timers: window });

function showDay(key) {
  pageState.mvSel = key;
  pageState.mvY = Number(key.slice(0, 4));
  pageState.mvM = Number(key.slice(5, 7)) - 1;
}

// ---- hooks the back end evaluates ---------------------------------------------------------

function onSetDate(day) {
  if (!isDayKeyText(day)) return;
  if (!started) {
    startDay = day; // newer than the init script's date
    return;
  }
  showDay(day);
  renderDrawerDay();
  scheduleReload();
}

function onReset() {
  const only = byId('mvDrawerOnly');
  if (only) only.checked = false;
  if (started) applyPetStrip();
  fx.reset();
}

// Set before anything is awaited, so that a date given during start-up is kept.
function installHooks() {
  window.__DRAWER_SETDATE__ = onSetDate;
  window.__DRAWER_RESET__ = onReset;
  window.__DRAWER_SYNC_HIDDEN__ = () => onReset();
}

// ---- reload after a data change -------------------------------------------------------------

async function reloadPlans() {
  try {
    const plans = await api().listPlans();
    replacePlans(Array.isArray(plans) ? plans : []);
  } catch (error) {
    logFailure('list_plans')(error);
  }
  invalidateViewCaches();
  renderDrawerDay();
}

async function reloadSettings() {
  try {
    const settings = await api().getSettings();
    if (settings && typeof settings === 'object') pageState.settings = settings;
  } catch (error) {
    logFailure('get_settings')(error);
    return;
  }
  syncTagsFromSettings();
  const petOn = pageState.settings.petEnabled !== false;
  if (petOn !== pageState.petOn) {
    pageState.petOn = petOn;
    applyPetStrip();
  }
}

function scheduleReload() {
  clearTimeout(reloadTimer);
  reloadTimer = setTimeout(() => {
    reloadTimer = null;
    reloadPlans();
    reloadSettings();
  }, RELOAD_DELAY_MS);
}

// ---- controls ---------------------------------------------------------------------------------

function stepDay(step) {
  const base = pageState.mvSel || todayKey();
  showDay(step === 0 ? todayKey() : addDays(base, step));
  renderDrawerDay();
  const bridge = api();
  if (bridge && bridge.syncDrawerDate) bridge.syncDrawerDate(pageState.mvSel).catch(logFailure('drawer_sync_date'));
}

function wireDrag() {
  const bridge = api();
  const head = document.querySelector('.mv-drawer-head');
  if (!head || !bridge || typeof bridge.startDragSelf !== 'function') return;
  head.classList.add('can-drag');
  head.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || event.target.closest('button, input')) return;
    event.preventDefault();
    bridge.startDragSelf().catch(logFailure('win_start_drag_self'));
  });
}

function wireControls() {
  byId('mvDrawerClose').addEventListener('click', () => fx.close());
  byId('mvDrawerAdd').addEventListener('click', () => newPlanOnSelectedDay());
  for (const button of document.querySelectorAll('.mv-navbtn')) {
    button.addEventListener('click', () => stepDay(Number(button.dataset.day)));
  }
  byId('mvDrawerOnly').addEventListener('change', (event) => {
    if (event.target.checked) fx.close();
  });
  wireDrag();
  wireDrawerList();
}

// ---- start-up -------------------------------------------------------------------------------

function subscribe(bridge) {
  const guard = (promise, name) => Promise.resolve(promise).catch(logFailure(`subscribing to ${name}`));
  guard(bridge.onDrawerShown(() => fx.shown()), 'drawer-shown');
  guard(bridge.onDrawerHide(() => fx.hide()), 'drawer-hide');
}

async function loadData(bridge) {
  const [plans, settings] = await Promise.allSettled([bridge.listPlans(), bridge.getSettings()]);
  if (plans.status === 'rejected') logFailure('list_plans')(plans.reason);
  if (settings.status === 'rejected') logFailure('get_settings')(settings.reason);
  replacePlans(plans.status === 'fulfilled' && Array.isArray(plans.value) ? plans.value : []);
  const value = settings.status === 'fulfilled' ? settings.value : null;
  pageState.settings = value && typeof value === 'object' ? value : {};
}

export async function startDrawerPage() {
  installHooks();
  document.body.classList.add('drawer-window');
  // The plan form and view of this page always open in the editor window.
  setPlanFormHost({ openElsewhere: (payload) => { openPlanCard(payload); return true; } });
  startPet();
  const bridge = api();
  if (!bridge) {
    console.error('[drawer] window.api is missing: the page runs outside the window shell');
    return;
  }
  subscribe(bridge);
  await loadData(bridge);
  pageState.mvHist = pageState.settings.mvShowHistory === true;
  pageState.petOn = pageState.settings.petEnabled !== false;
  try {
    syncTagsFromSettings();
  } catch (error) {
    // The tags only name icons; the day still shows.
  }
  const given = window.__DRAWER_DATE__;
  showDay(startDay || (isDayKeyText(given) ? given : todayKey()));
  byId('monthView').hidden = false;
  byId('mvDrawer').hidden = false;
  started = true;
  renderDrawerDay();
  wireControls();
  applyPetStrip();
  if (bridge.drawerFxReady) bridge.drawerFxReady().catch(() => {});
  fx.startFallback();
  wirePetClick();
  Promise.resolve(bridge.onDataChanged(scheduleReload)).catch(logFailure('subscribing to data-changed'));
  document.body.dataset.ready = 'drawer';
}

plug('startDrawerPage', () => {
  startDrawerPage().catch((error) => console.error('[drawer] start-up failed:', error));
});
