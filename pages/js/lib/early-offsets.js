// Early reminders: how long before a plan's remind time it also rings, as milliseconds in
// the plan's "remindOffsets". Shared by the plan form, the cards and the calendar views.
// Pure: no DOM, no clock.

const MINUTE_MS = 60000;
const HOUR_MS = 3600000;
const DAY_MS = 86400000;

export const MAX_OFFSETS = 10;
export const MAX_OFFSET_MS = 365 * DAY_MS;

// The choices the plan form offers by name.
export const EARLY_PRESETS = Object.freeze([
  Object.freeze({ ms: 30 * MINUTE_MS, label: '30 分钟' }),
  Object.freeze({ ms: DAY_MS, label: '1 天' }),
  Object.freeze({ ms: 3 * DAY_MS, label: '3 天' }),
]);

// Usable offsets of any value: numbers above 0 and at most 365 days, whole milliseconds,
// without duplicates, ascending, the 10 smallest.
export function normalizeOffsets(value) {
  if (!Array.isArray(value)) return [];
  const kept = new Set();
  for (const entry of value) {
    const ms = typeof entry === 'number' || typeof entry === 'string' ? Number(entry) : NaN;
    if (!Number.isFinite(ms) || ms <= 0 || ms > MAX_OFFSET_MS) continue;
    kept.add(Math.round(ms));
  }
  return [...kept].sort((a, b) => a - b).slice(0, MAX_OFFSETS);
}

// "3 天", "1.5 天", "2 小时", "20 分钟" (never below one minute).
export function offsetLabel(ms) {
  const value = typeof ms === 'number' && Number.isFinite(ms) ? ms : 0;
  if (value >= DAY_MS) {
    const days = value / DAY_MS;
    return `${Number.isInteger(days) ? days : Math.round(days * 10) / 10} 天`;
  }
  if (value >= HOUR_MS) return `${Math.round(value / HOUR_MS)} 小时`;
  return `${Math.max(1, Math.round(value / MINUTE_MS))} 分钟`;
}

export function isPreset(ms) {
  return EARLY_PRESETS.some((preset) => preset.ms === ms);
}
