// The main page's pluggable parts. The frame calls each part through its slot, so that a
// component built later plugs in without a change to the frame: its module calls
// `plug(name, fn)` when it is imported (see components.js) and the frame's call reaches it.
// An empty slot does nothing and answers undefined.
const SLOT_NAMES = [
  // Every mode, before the mode is chosen (app.js).
  'buildPlanFormBody',
  // The other two modes of app.js.
  'startDrawerPage', 'startEditorPage',
  // Drawing (renderAll).
  'renderSidebar', 'renderList', 'renderMonthView', 'renderWeekView',
  // The control strip in the month and week views: step -1 or +1, and "今天".
  'pageMonthOrWeek', 'showTodayInView',
  // The calendar's early-reminder marks by day key, for the today card.
  'earlyMarksByDay',
  // The list's plans in order (the Excel export saves them), and one action on a plan
  // (id, action, item index), which the calendar views and the day drawer use too.
  'filteredPlans', 'onPlanAction',
  // Dialogs and actions opened from the frame.
  'openPlanForm', 'openPlanView', 'openAbout', 'openReview', 'openMonthlyReport',
  'openBiweeklyReport', 'openSettings', 'openTagManager', 'exportJson', 'importJson',
  'exportExcel',
  // Start-up: the form's importance picker and quick times, then each component's controls.
  'buildFormPickers', 'wireSettings', 'wireDataTransfer', 'wireQueryBar', 'wireCalendarViews',
  'wireSidebar', 'wirePlanForm', 'wireTagManager', 'wireSnoozeDialog', 'wireAbout',
];

const slots = new Map(SLOT_NAMES.map((name) => [name, null]));
const warned = new Set();

export function plug(name, fn) {
  if (!slots.has(name)) throw new Error(`no slot named ${name}`);
  if (typeof fn !== 'function') throw new TypeError(`slot ${name} takes a function`);
  slots.set(name, fn);
}

export function isPlugged(name) {
  return Boolean(slots.get(name));
}

export function callSlot(name, ...args) {
  if (!slots.has(name)) throw new Error(`no slot named ${name}`);
  const fn = slots.get(name);
  if (fn) return fn(...args);
  if (!warned.has(name)) {
    warned.add(name);
    console.info(`[main] ${name}: not built yet`);
  }
  return undefined;
}
