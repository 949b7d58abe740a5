// The main page's one state object. Every component of the page reads and writes
// `pageState` directly; nothing keeps a copy of `plans` or `settings`, which are replaced
// whole by the back end's answers. No DOM here, so Node's test runner imports it.
import { dayKey } from '../lib/time-format.js';

export function initialFilters() {
  return { status: '', importance: '', keyword: '', from: '', to: '', sort: 'time-asc' };
}

// Keys added later by their components: `editorDirty` (plan form), `petOn` (start-up).
export function createPageState(now = new Date()) {
  return {
    category: 'today',        // list period: today, week, month, year, all
    listDayOffset: 0,         // today's list moved by -1 or +1 day
    plans: [],                // the last list_plans answer, done plans included
    settings: {},             // the last settings object received
    filters: initialFilters(),
    editing: null,            // plan open in the form; null for a new plan
    newImportance: 3,
    snoozeTarget: null,
    snoozeValue: 30,          // minutes, or "custom"
    overdueExpanded: false,
    oldOverdueExpanded: false,
    alertUntil: 0,            // ms until which the today card shows an unanswered reminder
    alertPlanId: null,
    suppressedCount: 0,       // held-back reminders last announced
    tags: [],                 // taken from settings.tags by syncTagsFromSettings
    tagFilter: [],            // names selected in the sidebar
    editingTags: [],
    earlyOffsets: [],
    view: 'month',            // list, month or week
    mvY: now.getFullYear(),
    mvM: now.getMonth(),
    mvSel: null,              // selected day "YYYY-MM-DD"
    mvHist: false,
    wvAnchor: dayKey(now),
    viewing: null,
    // The calendar's day maps, valid while their source is the very `plans` array.
    _mvMap: null,
    _mvMapSrc: null,
    _earlyMap: null,
    _earlyMapSrc: null,
  };
}

export const pageState = createPageState();

export function invalidateViewCaches(state = pageState) {
  state._mvMap = null;
  state._mvMapSrc = null;
  state._earlyMap = null;
  state._earlyMapSrc = null;
}

// Every replacement of the plans goes through here, so the day maps never outlive them.
export function replacePlans(plans, state = pageState) {
  state.plans = Array.isArray(plans) ? plans : [];
  invalidateViewCaches(state);
}

// The settings' "tags" when it is an array, keeping the entries with a non-empty name.
export function tagsFromSettings(settings) {
  const tags = settings && settings.tags;
  if (!Array.isArray(tags)) return [];
  return tags.filter((tag) => tag !== null && typeof tag === 'object' &&
                              typeof tag.name === 'string' && tag.name !== '');
}

export function syncTagsFromSettings(state = pageState) {
  state.tags = tagsFromSettings(state.settings);
}
