// The names and colours of a plan's importance and repeat rule, shared by every view.

// Importance 5 to 2: its name and the theme tokens of its colour, soft background and the
// text drawn on the colour. Unknown values read as 3.
export const IMPORTANCE = Object.freeze({
  5: Object.freeze({ name: '紧急', color: '--urgent', soft: '--danger-soft', ink: '--on-primary' }),
  4: Object.freeze({ name: '重要', color: '--important', soft: '--warn-soft', ink: '--on-primary' }),
  3: Object.freeze({ name: '中等', color: '--medium', soft: '--primary-soft', ink: '--on-primary' }),
  2: Object.freeze({ name: '一般', color: '--normal', soft: '--surface-2', ink: '--ink-strong' }),
});

export function importanceOf(value) {
  return Object.hasOwn(IMPORTANCE, value) ? IMPORTANCE[value] : IMPORTANCE[3];
}

export const REPEAT_NAMES = Object.freeze({ daily: '每天', weekly: '每周', monthly: '每月' });

// The repeat rule's name, or "" for a plan that does not repeat.
export function repeatName(value) {
  return Object.hasOwn(REPEAT_NAMES, value) ? REPEAT_NAMES[value] : '';
}
