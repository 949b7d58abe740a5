// The frame of the main page: the title bar, the sidebar's footer buttons, the control strip
// shared by the three views, the Escape key, the window-size class, and the reload after
// "data-changed". Buttons that open another component reach it through its slot.
import {
  api, byId, callSlot, closeModal, errorText, now, pageState, renderAll, replacePlans,
  switchView, syncTagsFromSettings,
} from './shared.js';

export const RELOAD_DELAY_MS = 60;
const ALERT_DEFAULT_MS = 86400000;
const LOGO_SOURCE = 'assets/logo.svg';

// The page's own dialogs that Escape closes, in this order, when no other dialog is up.
const CLOSED_BY_ESCAPE = ['planModal', 'snoozeModal', 'settingsModal', 'aboutModal', 'tagModal'];

function onClick(id, handler) {
  const element = byId(id);
  if (element) element.addEventListener('click', handler);
}

// Window commands answer null or fail; a failure changes nothing on the page.
function windowCommand(name) {
  return () => {
    const bridge = api();
    if (!bridge || typeof bridge[name] !== 'function') return;
    bridge[name]().catch((error) => console.warn(`[main] ${name}:`, errorText(error)));
  };
}

// The logo image replaces the "V" glyph once it has loaded.
function showLogo() {
  const logo = document.querySelector('.tb-logo');
  if (!logo) return;
  const image = new Image();
  image.alt = '';
  image.addEventListener('load', () => {
    logo.replaceChildren(image);
    logo.classList.add('has-image');
  });
  image.src = LOGO_SOURCE;
}

export function wireTitleBar() {
  onClick('btnMiniBar', windowCommand('hideToBar'));
  onClick('btnMin', windowCommand('minimize'));
  onClick('btnMax', windowCommand('toggleMaximize'));
  onClick('btnClose', windowCommand('close'));
  onClick('btnAbout', () => callSlot('openAbout'));
  // A double click on the drag region maximises or restores, as on a native title bar. The
  // second press is taken, not "dblclick": the first press has started a window move.
  const bar = byId('titlebar');
  if (bar) {
    bar.addEventListener('mousedown', (event) => {
      if (event.button !== 0 || event.detail !== 2) return;
      if (event.target.closest('button, a, input, select, textarea')) return;
      windowCommand('toggleMaximize')();
    });
  }
  showLogo();
}

export function wireFooter() {
  onClick('btnReview', () => callSlot('openReview'));
  onClick('btnMonthlyReport', () => callSlot('openMonthlyReport'));
  onClick('btnBiweeklyReport', () => callSlot('openBiweeklyReport'));
  onClick('btnSettings', () => callSlot('openSettings'));
  onClick('btnExportJson', () => callSlot('exportJson'));
  onClick('btnImportJson', () => callSlot('importJson'));
  onClick('btnExport', () => callSlot('exportExcel'));
}

function stepDay(step) {
  pageState.category = 'today';
  pageState.listDayOffset = Math.max(-1, Math.min(1, pageState.listDayOffset + step));
  renderAll();
}

export function wireControlStrip() {
  for (const button of document.querySelectorAll('.view-switch .vs-btn')) {
    button.addEventListener('click', () => switchView(button.dataset.view));
  }
  onClick('hcAdd', () => callSlot('openPlanForm', null));
  onClick('hcPrev', () => (pageState.view === 'list' ? stepDay(-1) : callSlot('pageMonthOrWeek', -1)));
  onClick('hcNext', () => (pageState.view === 'list' ? stepDay(1) : callSlot('pageMonthOrWeek', 1)));
  onClick('hcToday', () => {
    if (pageState.view !== 'list') {
      callSlot('showTodayInView');
      return;
    }
    pageState.category = 'today';
    pageState.listDayOffset = 0;
    renderAll();
  });
}

function isShownMask(mask) {
  return mask.classList.contains('show') && !mask.hidden;
}

// Escape cancels the topmost dynamic dialog (a click on its veil), else closes the first
// open one of the page's own dialogs.
export function onEscape(event) {
  if (event.key !== 'Escape') return;
  const others = [...document.querySelectorAll('.modal-mask')]
    .filter((mask) => isShownMask(mask) && !CLOSED_BY_ESCAPE.includes(mask.id));
  if (others.length > 0) {
    others[others.length - 1].click();
    return;
  }
  for (const id of CLOSED_BY_ESCAPE) {
    const mask = byId(id);
    if (mask && !mask.hidden) {
      closeModal(mask);
      return;
    }
  }
}

export function wireEscape() {
  document.addEventListener('keydown', onEscape);
}

// The body's "maximized" class: the page fills the screen's available area.
export function trackMaximized() {
  const update = () => {
    const filled = window.innerWidth >= window.screen.availWidth - 2 &&
                   window.innerHeight >= window.screen.availHeight - 2;
    document.body.classList.toggle('maximized', filled);
  };
  update();
  window.addEventListener('resize', update);
}

// Every "data-changed" restarts the wait; the plans are read once it has been quiet.
export function wireReload() {
  let timer = null;
  api().onDataChanged(() => {
    clearTimeout(timer);
    timer = setTimeout(async () => {
      timer = null;
      try {
        replacePlans(await api().listPlans());
        syncTagsFromSettings();
        renderAll();
      } catch (error) {
        console.warn('[main] reload:', errorText(error));
      }
    }, RELOAD_DELAY_MS);
  });
}

export function wireMainAlert() {
  api().onMainAlert((payload) => {
    const until = payload && payload.until;
    pageState.alertUntil = typeof until === 'number' && Number.isFinite(until) ? until : now() + ALERT_DEFAULT_MS;
    pageState.alertPlanId = payload && payload.id !== undefined && payload.id !== null ? payload.id : null;
    callSlot('renderSidebar');
  });
}
