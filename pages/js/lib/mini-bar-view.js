// What the reminder bar shows: the tag behind its logo and how long an alert keeps the bar
// red. Pure: `now` comes in as an argument. (The logo's icon: tag-icons.js.)

export const FLASH_MS = 10000;
export const ALERT_RED_MS = 86400000;
// Horizontal travel that turns a press on the bar into a drag.
export const DRAG_THRESHOLD_PX = 10;

const FALLBACK_TAG = '其他';

// The first tag when it is a non-blank text, else "其他".
export function logoTag(tags) {
  const first = Array.isArray(tags) ? tags[0] : undefined;
  return typeof first === 'string' && first.trim() !== '' ? first.trim() : FALLBACK_TAG;
}

// When the red of an alert ends: its "until" when that is a number, else a day from now.
export function alertUntil(alert, nowMs) {
  const until = alert?.until;
  return typeof until === 'number' && Number.isFinite(until) ? until : nowMs + ALERT_RED_MS;
}
