// What the reminder bar shows: the tag behind its logo, the logo's icon and how long an
// alert keeps the bar red. Pure: the icon tables and `now` come in as arguments.

export const FLASH_MS = 10000;
export const ALERT_RED_MS = 86400000;
// Horizontal travel that turns a press on the bar into a drag.
export const DRAG_THRESHOLD_PX = 10;

const FALLBACK_TAG = '其他';
const FALLBACK_ICON = 'f-other';

// The first tag when it is a non-blank text, else "其他".
export function logoTag(tags) {
  const first = Array.isArray(tags) ? tags[0] : undefined;
  return typeof first === 'string' && first.trim() !== '' ? first.trim() : FALLBACK_TAG;
}

function own(table, key) {
  return table !== null && typeof table === 'object' && Object.hasOwn(table, key) ? table[key] : undefined;
}

// The icon id of a tag: the user's choice in `tagIcons` when it names a known icon, else the
// default for the name, else "f-other". `shared` is the bridge's TAG_ICONS_SHARED.
export function tagIconId(tag, tagIcons, shared) {
  const ids = shared?.IDS ?? [];
  const chosen = own(tagIcons, tag);
  if (typeof chosen === 'string' && ids.includes(chosen)) return chosen;
  const standard = own(shared?.DEFAULT, tag);
  if (typeof standard === 'string') return standard;
  return FALLBACK_ICON;
}

// When the red of an alert ends: its "until" when that is a number, else a day from now.
export function alertUntil(alert, nowMs) {
  const until = alert?.until;
  return typeof until === 'number' && Number.isFinite(until) ? until : nowMs + ALERT_RED_MS;
}
