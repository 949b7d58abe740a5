// The day drawer's page (drawer.html, app.js with window.__DRAWER__): the least page that
// runs the drawer's protocol with the back end. It lists the day's plans, plays its entry on
// "drawer-shown" (or shows itself after 600 ms), plays its exit and closes through
// close_day_drawer, answers the back end's hooks and asks for its pet strip. The full drawer
// page replaces this module.
import { api, byId, dayKey, errorText, pageState, setMarkup, html } from '../main/shared.js';
import { plug } from '../main/slots.js';

const PET_STRIP = 108;
const CLOSE_MS = 190;
const FALLBACK_MS = 600;
const RELOAD_MS = 60;
const DAY_TEXT = /^\d{4}-\d{2}-\d{2}$/;

const state = {
  day: '',
  plans: [],
  petOn: true,
  closing: false,
  generation: 0,
  closeTimer: 0,
  fallbackTimer: 0,
  reloadTimer: 0,
};

const app = () => byId('app');

function play(name) {
  const element = app();
  element.classList.remove('drawer-in', 'drawer-out');
  void element.offsetWidth;  // restarts the animation from its beginning
  element.classList.add(name);
}

function cancelClose() {
  state.generation += 1;
  state.closing = false;
  clearTimeout(state.closeTimer);
}

function resetAnimation() {
  clearTimeout(state.fallbackTimer);
  cancelClose();
  const element = app();
  element.classList.remove('drawer-in', 'drawer-out', 'drawer-still');
  void element.offsetWidth;
}

function applyStrip() {
  Promise.resolve(api().setDrawerOverhang(state.petOn ? PET_STRIP : 0))
    .catch((error) => console.warn('[drawer] set_drawer_overhang:', errorText(error)));
}

function dayPlans() {
  return state.plans.filter((plan) => {
    const at = typeof plan.remindAt === 'string' && plan.remindAt !== '' ? new Date(plan.remindAt) : null;
    return at !== null && !Number.isNaN(at.getTime()) && dayKey(at) === state.day;
  });
}

function draw() {
  byId('drawerDay').textContent = state.day;
  const plans = dayPlans();
  setMarkup(byId('drawerList'), plans.length === 0
    ? html`<li class="drawer-empty">这一天没有计划</li>`
    : html`${plans.map((plan) => html`<li class="drawer-item" data-id="${plan.id}">${plan.title}</li>`)}`);
}

async function loadDay() {
  try {
    const plans = await api().listPlans();
    state.plans = Array.isArray(plans) ? plans : [];
  } catch (error) {
    console.warn('[drawer] list_plans:', errorText(error));
  }
  draw();
}

function setDay(day) {
  if (typeof day !== 'string' || !DAY_TEXT.test(day)) return;
  state.day = day;
  loadDay();
}

function close() {
  if (state.closing) return;
  state.closing = true;
  const generation = state.generation;
  play('drawer-out');
  state.closeTimer = setTimeout(() => {
    if (generation !== state.generation) return;
    Promise.resolve(api().closeDayDrawer()).catch((error) => console.warn('[drawer] close_day_drawer:', errorText(error)));
  }, CLOSE_MS);
}

function reset() {
  applyStrip();
  resetAnimation();
}

async function startDrawerPage() {
  const bridge = api();
  state.day = DAY_TEXT.test(window.__DRAWER_DATE__ || '') ? window.__DRAWER_DATE__ : dayKey(new Date());
  bridge.onDrawerShown(() => {
    clearTimeout(state.fallbackTimer);
    cancelClose();
    play('drawer-in');
  });
  bridge.onDrawerHide(() => {
    if (state.closing) return;
    state.closing = true;
    play('drawer-out');
  });
  bridge.onDataChanged(() => {
    clearTimeout(state.reloadTimer);
    state.reloadTimer = setTimeout(loadDay, RELOAD_MS);
  });
  window.__DRAWER_SETDATE__ = setDay;
  window.__DRAWER_RESET__ = reset;
  window.__DRAWER_SYNC_HIDDEN__ = reset;
  byId('drawerClose').addEventListener('click', close);
  byId('drawerHead').addEventListener('mousedown', (event) => {
    if (event.button === 0 && !event.target.closest('button')) Promise.resolve(bridge.startDragSelf()).catch(() => {});
  });
  try {
    const settings = await bridge.getSettings();
    pageState.settings = settings && typeof settings === 'object' ? settings : {};
  } catch (error) {
    console.warn('[drawer] get_settings:', errorText(error));
  }
  state.petOn = pageState.settings && pageState.settings.petEnabled !== false;
  applyStrip();
  await loadDay();
  Promise.resolve(bridge.drawerFxReady()).catch(() => {});
  state.fallbackTimer = setTimeout(() => {
    const element = app();
    if (!element.classList.contains('drawer-in') && !element.classList.contains('drawer-out')) {
      element.classList.add('drawer-still');
    }
  }, FALLBACK_MS);
  document.body.dataset.ready = 'drawer';
}

plug('startDrawerPage', () => {
  startDrawerPage().catch((error) => console.error('[drawer] start-up failed:', error));
});
