// The month and week views' logic: day keys and the two grids, the plans and the early-
// reminder marks of each day, the history rule, paging, and the texts of the week's day
// detail. Pure: `now` (ms), the page state and the date caches are arguments. Every day step
// is a step of the calendar, never 86,400,000 ms, so days stay whole across daylight saving.
import { parseChecklist } from './checklist.js';
import { sharedDates } from './date-cache.js';
import { normalizeOffsets, offsetLabel } from './early-offsets.js';
import { trusted } from './html.js';
import { planDateText } from './periods.js';
import { IMPORTANCE } from './plan-meta.js';
import { WEEKDAY_CHARS, dayKey, hourMinute } from './time-format.js';

export { dayKey };

export const MONTH_NAMES_EN = Object.freeze([
  'JANUARY', 'FEBRUARY', 'MARCH', 'APRIL', 'MAY', 'JUNE', 'JULY', 'AUGUST', 'SEPTEMBER',
  'OCTOBER', 'NOVEMBER', 'DECEMBER',
]);

export const UNTITLED = '（无标题）';
// Chips a month cell shows, by its height: the date row and the cell's margins take 28 px,
// each chip 16 px.
export const MONTH_CAPACITY = Object.freeze({ min: 3, max: 6, reservedPx: 28, chipPx: 16 });
export const WEEK_CAPACITY = 8;

const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;
const FENCES = ['```', '~~~'];

// ---- days ------------------------------------------------------------------------------

// The text has the form of a day key (the date itself may still be impossible).
export function isDayKey(text) {
  return typeof text === 'string' && DAY_KEY.test(text);
}

// Local midnight of the date a key names, from its characters 1-4, 6-7 and 9-10.
export function parseDayKey(key) {
  const text = String(key);
  return localDate(Number(text.slice(0, 4)), Number(text.slice(5, 7)) - 1, Number(text.slice(8, 10)));
}

// Local midnight of year, month index and day, which may overflow into the next months.
function localDate(year, month, day) {
  const date = new Date(2000, 0, 1);
  date.setFullYear(year, month, day);
  date.setHours(0, 0, 0, 0);
  return date;
}

export function addDays(key, days) {
  const date = parseDayKey(key);
  return dayKey(localDate(date.getFullYear(), date.getMonth(), date.getDate() + days));
}

export function keyInMonth(key, year, month) {
  return Number(key.slice(0, 4)) === year && Number(key.slice(5, 7)) - 1 === month;
}

// ---- plans and marks by day -------------------------------------------------------------

// The date a plan stands on in the views: its remindAt, else its createdAt; invalid when
// neither can be read.
export function planDate(plan, dates = sharedDates) {
  return dates.parseDateCached(planDateText(plan, dates)) || new Date(NaN);
}

// Day key -> the plans of that local day, by their date, plans of one instant in list order.
// Done plans are in; the history rule leaves them out later. A plan without a readable date
// is nowhere.
export function plansByDay(plans, dates = sharedDates) {
  const dated = [];
  (Array.isArray(plans) ? plans : []).forEach((plan, index) => {
    const date = dates.parseDateCached(planDateText(plan, dates));
    if (date) dated.push({ plan, ms: date.getTime(), key: dayKey(date), index });
  });
  dated.sort((a, b) => a.ms - b.ms || a.index - b.index);
  const map = Object.create(null);
  for (const { plan, key } of dated) (map[key] ||= []).push(plan);
  return map;
}

function hasAck(plan) {
  return plan.ackAt !== undefined && plan.ackAt !== null && plan.ackAt !== '';
}

// Day key -> the early-reminder marks {id, title, off, fire} whose fire instant (remindAt -
// off) falls on that local day, earliest first; one mark per plan and day, the earliest. Only
// plans that are not done, not acknowledged and have a readable remindAt. Marks of the past
// stay.
export function earlyMarksByDay(plans, dates = sharedDates) {
  const map = Object.create(null);
  for (const plan of Array.isArray(plans) ? plans : []) {
    if (!plan || plan.status === 'done' || hasAck(plan)) continue;
    const remind = dates.parseDateCached(plan.remindAt);
    if (!remind) continue;
    const title = plan.title === undefined || plan.title === null || plan.title === '' ? UNTITLED : String(plan.title);
    const earliest = new Map();
    for (const off of normalizeOffsets(plan.remindOffsets)) {
      const fire = remind.getTime() - off;
      const key = dayKey(new Date(fire));
      const held = earliest.get(key);
      if (!held || fire < held.fire) earliest.set(key, { id: plan.id, title, off, fire });
    }
    for (const [key, mark] of earliest) (map[key] ||= []).push(mark);
  }
  for (const key of Object.keys(map)) map[key].sort((a, b) => a.fire - b.fire);
  return map;
}

// The two maps kept on the page state, each valid while its source is the very `plans` array.
export function cachedPlansByDay(state, dates = sharedDates) {
  if (!state._mvMap || state._mvMapSrc !== state.plans) {
    state._mvMap = plansByDay(state.plans, dates);
    state._mvMapSrc = state.plans;
  }
  return state._mvMap;
}

export function cachedEarlyMarksByDay(state, dates = sharedDates) {
  if (!state._earlyMap || state._earlyMapSrc !== state.plans) {
    state._earlyMap = earlyMarksByDay(state.plans, dates);
    state._earlyMapSrc = state.plans;
  }
  return state._earlyMap;
}

// The history rule: without history, done plans are left out.
export function visibleForHistory(list, showHistory) {
  const plans = Array.isArray(list) ? list : [];
  return showHistory ? plans : plans.filter((plan) => plan.status !== 'done');
}

// ---- the grids ----------------------------------------------------------------------------

// The month from its Monday-started first week to the end of its last: 4, 5 or 6 rows.
export function monthGrid(year, month) {
  const lead = (localDate(year, month, 1).getDay() + 6) % 7;
  const days = localDate(year, month + 1, 0).getDate();
  const count = 7 * Math.ceil((lead + days) / 7);
  const cells = [];
  for (let i = 0; i < count; i += 1) {
    const date = localDate(year, month, 1 - lead + i);
    cells.push({ key: dayKey(date), day: date.getDate(), inMonth: date.getMonth() === month });
  }
  return { rows: count / 7, cells };
}

export function monthHeader(year, month) {
  return { title: `${year} 年 ${month + 1} 月`, num: String(month + 1), en: `${MONTH_NAMES_EN[month]} ${year}` };
}

// Chips per month cell for a grid of that height (px) and rows; 3 before it has a height.
export function monthCapacity(height, rows) {
  const { min, max, reservedPx, chipPx } = MONTH_CAPACITY;
  if (!(height > 0)) return min;
  const cellHeight = height / Math.max(1, rows) - 1;
  return Math.min(max, Math.max(min, Math.floor((cellHeight - reservedPx) / chipPx)));
}

// The seven day keys of the week, Monday first, that holds the anchor day.
export function weekKeys(anchorKey) {
  const anchor = parseDayKey(anchorKey);
  const back = (anchor.getDay() + 6) % 7;
  return Array.from({ length: 7 }, (_, i) =>
    dayKey(localDate(anchor.getFullYear(), anchor.getMonth(), anchor.getDate() - back + i)));
}

// The big number and English name follow the anchor day, the title the seven days.
export function weekHeader(anchorKey) {
  const keys = weekKeys(anchorKey);
  const first = parseDayKey(keys[0]);
  const last = parseDayKey(keys[6]);
  const anchor = parseDayKey(anchorKey);
  return {
    keys,
    title: `${first.getFullYear()} 年 ${first.getMonth() + 1} 月 ${first.getDate()} 日 - ${last.getMonth() + 1} 月 ${last.getDate()} 日`,
    num: String(anchor.getMonth() + 1),
    en: `${MONTH_NAMES_EN[anchor.getMonth()]} ${anchor.getFullYear()}`,
  };
}

// One cell's content: the chips it has room for, how many more are visible, how many the
// history rule left out, and its early-reminder marks.
export function cellContent(plans, marks, showHistory, capacity) {
  const all = Array.isArray(plans) ? plans : [];
  const visible = visibleForHistory(all, showHistory);
  return {
    chips: visible.slice(0, capacity),
    more: Math.max(0, visible.length - capacity),
    hidden: all.length - visible.length,
    marks: Array.isArray(marks) ? marks : [],
  };
}

// The bell of the early-reminder marks, in the current text colour.
const BELL = trusted('<svg class="bell-svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true"><path d="M12 3.5c-3.2 0-5.5 2.4-5.5 5.6v4.2L4.5 17h15l-2-3.7V9.1c0-3.2-2.3-5.6-5.5-5.6z"/><path d="M10 20a2 2 0 0 0 4 0"/></svg>');

export function bellSvg() {
  return BELL;
}

export function bellTooltip(marks) {
  const first = marks[0];
  if (marks.length > 1) return `今日 ${marks.length} 条提前提醒 · ${first.title} 等`;
  return `提前 ${offsetLabel(first.off)}提醒 · ${first.title}`;
}

export function hiddenHint(count, view) {
  return `${view === 'week' ? '本周' : '本月'}隐藏 ${count} 项历史`;
}

// The colour token of an importance, with the fallback a view uses for other values.
export function importanceColor(value, fallback) {
  return (Object.hasOwn(IMPORTANCE, value) ? IMPORTANCE[value] : IMPORTANCE[fallback]).color;
}

// ---- paging --------------------------------------------------------------------------------

// Moves the month view by `step` months; a selection outside the new month goes.
export function pageMonth(state, step) {
  const first = localDate(state.mvY, state.mvM + step, 1);
  state.mvY = first.getFullYear();
  state.mvM = first.getMonth();
  if (state.mvSel && !keyInMonth(state.mvSel, state.mvY, state.mvM)) state.mvSel = null;
}

// Moves the week view by `step` weeks; a selection outside the new week goes.
export function pageWeek(state, step) {
  state.wvAnchor = addDays(state.wvAnchor, 7 * step);
  if (state.mvSel && !weekKeys(state.wvAnchor).includes(state.mvSel)) state.mvSel = null;
}

// "今天": the view's period of today, with today selected.
export function showToday(state, view, today) {
  if (view === 'week') {
    state.wvAnchor = today;
  } else {
    state.mvY = Number(today.slice(0, 4));
    state.mvM = Number(today.slice(5, 7)) - 1;
  }
  state.mvSel = today;
}

// The remind time of a new plan made on the selected day: 09:00, or the time now when the
// day is today; empty without a selection.
export function newPlanRemindAt(selected, now) {
  if (!selected) return '';
  const date = new Date(now);
  return `${selected}T${selected === dayKey(date) ? hourMinute(date) : '09:00'}`;
}

// ---- the week's day detail -------------------------------------------------------------------

export function dayDetailTitle(key) {
  const date = parseDayKey(key);
  return `${date.getMonth() + 1} 月 ${date.getDate()} 日 · 星期${WEEKDAY_CHARS[date.getDay()]}`;
}

// What the history rule shows of a day's plans, and how many of those are done.
export function dayCounts(all, showHistory) {
  const plans = Array.isArray(all) ? all : [];
  const shown = visibleForHistory(plans, showHistory);
  return { shown, done: shown.filter((plan) => plan.status === 'done').length, hidden: plans.length - shown.length };
}

export function dayDetailSubtitle({ shown, done, hidden }) {
  let text = `${shown.length} 项计划`;
  if (done) text += ` · ${done} 完成`;
  if (hidden) text += ` · ${hidden} 项历史已隐藏`;
  return text;
}

export function emptyDayText(hidden) {
  return hidden
    ? '当天没有未完成计划，勾上「显示历史」可查看已完成记录'
    : '当天没有计划，点右上角「＋ 新建计划」添加';
}

function lines(content) {
  return String(content ?? '').split(/\r?\n/);
}

// The content's prose, each line trimmed: the non-blank lines that are not tick items. A
// fence's opening line is dropped; inside a fence every non-blank line is prose, its closing
// line included, tick-like or not.
export function proseLines(content) {
  const text = String(content ?? '');
  const items = new Set(parseChecklist(text).items.map((item) => item.line));
  const prose = [];
  let fence = null;
  lines(text).forEach((line, index) => {
    const trimmed = line.trim();
    if (fence !== null) {
      if (trimmed.startsWith(fence)) fence = null;
      if (trimmed !== '') prose.push(trimmed);
      return;
    }
    const opener = FENCES.find((each) => trimmed.startsWith(each));
    if (opener) {
      fence = opener;
      return;
    }
    if (trimmed !== '' && !items.has(index)) prose.push(trimmed);
  });
  return prose;
}

// The body line of a week-detail item: "内容：" and the prose on one line; nothing when the
// content is only a tick list; "（无内容）" when it has neither.
export function proseSummary(content) {
  const prose = proseLines(content);
  if (prose.length > 0) return `内容：${prose.join(' ')}`;
  return parseChecklist(content).total > 0 ? '' : '（无内容）';
}

// The content's tick lines alone. Fenced lines are no items, so the items keep their numbers
// of the whole content and a tick on one toggles the same line there.
export function tickLinesOnly(content) {
  const text = String(content ?? '');
  const all = lines(text);
  return parseChecklist(text).items.map((item) => all[item.line]).join('\n');
}

function notBlank(text) {
  return typeof text === 'string' && text.trim() !== '';
}

export function planTooltip(plan) {
  const parts = [String(plan.title ?? '')];
  if (notBlank(plan.content)) parts.push(plan.content);
  if (notBlank(plan.summary)) parts.push(`小结：${plan.summary}`);
  return parts.join('\n');
}

// A repeating plan's limits as the plan card writes them: "至 MM-DD", "最多 n 次（已 m）".
export function repeatLimits(plan) {
  const limits = [];
  if (typeof plan.repeatUntil === 'string' && plan.repeatUntil !== '') limits.push(`至 ${plan.repeatUntil.slice(5)}`);
  const count = Number(plan.repeatCount);
  if (count > 0) limits.push(`最多 ${count} 次（已 ${Math.max(0, Number(plan.repeatDone) || 0)}）`);
  return limits;
}

// Local HH:MM of the remind time, or "未设置提醒".
export function remindTimeText(plan, dates = sharedDates) {
  const date = dates.parseDateCached(plan.remindAt);
  return date ? hourMinute(date) : '未设置提醒';
}
