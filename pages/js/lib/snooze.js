// The snooze dialog's choices and the minutes it sends. The back end applies 1 to 1440
// minutes; every text states the minutes it will apply. Pure.
export const SNOOZE_MIN = 1;
export const SNOOZE_MAX = 1440;
export const SNOOZE_DEFAULT = 30;
export const CUSTOM = 'custom';

export function clampMinutes(minutes) {
  return Math.min(SNOOZE_MAX, Math.max(SNOOZE_MIN, minutes));
}

// The dialog's first choice from the setting "snoozeMinutes": "custom" for -1, else the
// setting as a whole number (30 when missing, zero or not a number), clamped.
export function initialSnoozeValue(setting) {
  if (setting === -1 || setting === '-1') return CUSTOM;
  const number = Number.parseInt(String(setting ?? ''), 10);
  if (!Number.isFinite(number) || number === 0) return SNOOZE_DEFAULT;
  return clampMinutes(number);
}

export function snoozeOptionLabel(option) {
  if (option === CUSTOM) return '自定义';
  if (option >= 60) return `${option / 60} 小时`;
  return `${option} 分钟`;
}

// The minutes "确定" sends: the chosen number, or the custom field's whole number (30 when it
// is empty or not a number), clamped.
export function snoozeMinutesToSend(value, customText) {
  if (value !== CUSTOM) return Number.isFinite(Number(value)) ? clampMinutes(Number(value)) : SNOOZE_DEFAULT;
  const number = Number.parseInt(String(customText ?? '').trim(), 10);
  return clampMinutes(Number.isFinite(number) ? number : SNOOZE_DEFAULT);
}

export function snoozeLine(title, value) {
  return value === CUSTOM ? `「${title}」将在自定义时长后再次提醒` : `「${title}」将在 ${value} 分钟后再次提醒`;
}

// The delay the back end gives a reopened plan: the setting when it is a whole number from 1
// to 1440 (a number, or a text of one), else 30 minutes.
export function reopenMinutes(setting) {
  let number = NaN;
  if (typeof setting === 'number' && Number.isInteger(setting)) number = setting;
  else if (typeof setting === 'string' && /^[+-]?\d+$/.test(setting.trim())) number = Number(setting.trim());
  return number >= SNOOZE_MIN && number <= SNOOZE_MAX ? number : SNOOZE_DEFAULT;
}
