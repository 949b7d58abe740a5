// The day drawer's texts for one day: its title and summary line, what the list says when it
// has nothing to show, the countdown of a plan due within a day, and the preview of a plan's
// prose. Pure: `now` (ms) and the overdue rule are arguments.
import { proseLines, parseDayKey, visibleForHistory } from './calendar.js';
import { WEEKDAY_CHARS } from './time-format.js';

const MINUTE_MS = 60000;
const DAY_MS = 86400000;

// The form of a day key; the date itself may still be impossible (month 13), which local date
// arithmetic then carries into the next year.
export const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;

export function isDayKeyText(value) {
  return typeof value === 'string' && DAY_KEY.test(value);
}

export function drawerTitle(key) {
  const date = parseDayKey(key);
  return `${date.getMonth() + 1} 月 ${date.getDate()} 日`;
}

// What the day shows under the history rule: `all` its plans, `marks` its early marks.
export function dayFigures(all, marks, showHistory, isOverdue) {
  const plans = Array.isArray(all) ? all : [];
  const shown = visibleForHistory(plans, showHistory);
  return {
    shown,
    done: shown.filter((plan) => plan.status === 'done').length,
    hidden: plans.length - shown.length,
    marks: Array.isArray(marks) ? marks : [],
    overdue: shown.filter((plan) => isOverdue(plan)).length,
  };
}

// The summary line; the overdue count goes on a line of its own, which the page draws in red.
export function drawerSubtitle(key, figures) {
  let text = `星期${WEEKDAY_CHARS[parseDayKey(key).getDay()]} · ${figures.shown.length} 项计划`;
  if (figures.done) text += ` · ${figures.done} 完成`;
  if (figures.hidden) text += ` · ${figures.hidden} 项历史已隐藏`;
  if (figures.marks.length) text += ` · ${figures.marks.length} 条提前提醒`;
  return { text, overdue: figures.overdue ? ` 其中 ${figures.overdue} 条已逾期` : '' };
}

// The list's words when nothing is shown: `small` is the hint under them, or ''.
export function emptyDayTexts(hidden) {
  return hidden
    ? { main: '当天没有未完成计划', small: '已完成的历史记录被隐藏，勾上「显示历史」可见' }
    : { main: '当天没有计划', small: '' };
}

// "30 分后", "2 小时后" for an open plan due within the next day; '' otherwise.
export function countdownText(plan, remindAtMs, now) {
  if (!plan || plan.status === 'done') return '';
  const ahead = remindAtMs - now;
  if (!(ahead > 0 && ahead <= DAY_MS)) return '';
  const minutes = Math.round(ahead / MINUTE_MS);
  return minutes < 60 ? `${minutes} 分后` : `${Math.round(minutes / 60)} 小时后`;
}

// The first two prose lines of the content, the second marked when more follow, and all of
// them for the tooltip.
export function prosePreview(content) {
  const prose = proseLines(content);
  const lines = prose.slice(0, 2);
  if (prose.length > 2) lines[1] += '...';
  return { lines, tooltip: prose.join('\n') };
}
