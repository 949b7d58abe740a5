// The texts and ranges of the JSON export and import and of the backup list. Pure: the date
// and the plans' reminder instants are arguments.

const two = (number) => String(number).padStart(2, '0');

export function dateStamp(today) {
  return `${today.getFullYear()}${two(today.getMonth() + 1)}${two(today.getDate())}`;
}

// The proposed file name: "Vaskel数据-20250615.json", "-近7天" for a recent-changes export,
// "-2025年" / "-2025年06月" for a range.
export function exportFileName(today, { days = 0, granularity = null, year = 0, month = 0 } = {}) {
  let tail = '';
  if (granularity === 'year') tail = `-${year}年`;
  else if (granularity === 'month') tail = `-${year}年${two(month)}月`;
  else if (days > 0) tail = `-近${days}天`;
  return `Vaskel数据-${dateStamp(today)}${tail}.json`;
}

// Years from five ahead down to twenty back (26), and the twelve months; the current ones
// selected.
export function exportYearChoices(today) {
  const year = today.getFullYear();
  const choices = [];
  for (let value = year + 5; value >= year - 20; value -= 1) {
    choices.push({ value, label: `${value} 年`, selected: value === year });
  }
  return choices;
}

export function exportMonthChoices(today) {
  const month = today.getMonth() + 1;
  return Array.from({ length: 12 }, (_, index) => ({
    value: index + 1, label: `${two(index + 1)} 月`, selected: index + 1 === month,
  }));
}

// The local month (or year) as instants, both ends included; null when the year is not a
// whole number from 1970 to 9999 or the month not one from 1 to 12.
export function exportRange(granularity, year, month) {
  const whole = (value, low, high) => Number.isInteger(value) && value >= low && value <= high;
  if (!whole(year, 1970, 9999) || !whole(month, 1, 12)) return null;
  const byYear = granularity === 'year';
  const first = byYear ? 0 : month - 1;
  const last = byYear ? 11 : month - 1;
  const from = new Date(year, first, 1, 0, 0, 0, 0);
  const to = new Date(year, last + 1, 0, 23, 59, 59, 999);
  return { from: from.getTime(), to: to.getTime() };
}

// Whether a plan's reminder falls in the range; `remindMs` reads a plan's instant (NaN when
// it has none).
export function rangeHasPlans(plans, range, remindMs) {
  return plans.some((plan) => {
    const at = remindMs(plan);
    return at >= range.from && at <= range.to;
  });
}

const count = (value) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

// The success toast of an import, built from its counters.
export function importSummary(answer) {
  let text = `导入完成：新增 ${count(answer.added)} 条，更新 ${count(answer.updated)} 条`;
  if (count(answer.kept) !== 0) text += `，保留本地 ${count(answer.kept)} 条（本地更新）`;
  if (count(answer.skipped) !== 0) text += `，跳过 ${count(answer.skipped)} 条无效`;
  const tombs = [];
  if (count(answer.revivedSuppressed) !== 0) tombs.push(`拦截 ${count(answer.revivedSuppressed)} 条已删数据（未复活）`);
  if (count(answer.tombDeleted) !== 0) tombs.push(`按对方记录删除 ${count(answer.tombDeleted)} 条`);
  if (tombs.length > 0) text += `，${tombs.join('，')}`;
  return text;
}

export const CHECKSUM_WARNING = '提示：该文件校验和未通过（可能传输中被动过），已按内容导入，请核对数据是否完整';

// The backup list's rows: its "at" text (the name when there is none) and the plan count.
export function backupRows(list) {
  if (!Array.isArray(list)) return [];
  return list.filter((entry) => entry && typeof entry.name === 'string' && entry.name !== '').map((entry) => ({
    name: entry.name,
    at: typeof entry.at === 'string' && entry.at !== '' ? entry.at : entry.name,
    count: `${count(entry.planCount)} 条计划`,
  }));
}

export function restoreQuestion(name) {
  return `确定用备份「${name}」覆盖当前数据吗？当前数据会先自动备份一份。`;
}
