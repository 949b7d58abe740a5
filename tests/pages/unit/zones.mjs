// Runs page logic in a named time zone: Node follows process.env.TZ as soon as it changes.
export const ZONES = ['Asia/Shanghai', 'America/New_York'];

export function inZone(zone, fn) {
  const before = process.env.TZ;
  process.env.TZ = zone;
  try {
    return fn();
  } finally {
    if (before === undefined) delete process.env.TZ;
    else process.env.TZ = before;
  }
}

// The instant of a local wall-clock time in the current zone (for building cases).
export function local(year, month, day, hour = 0, minute = 0) {
  return new Date(year, month - 1, day, hour, minute).getTime();
}
