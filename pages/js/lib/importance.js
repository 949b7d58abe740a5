// The importance scale, 2 ("一般") to 5 ("紧急"). A value off the scale is shown as 3.

const LABELS = new Map([[5, '紧急'], [4, '重要'], [3, '中等'], [2, '一般']]);

// 5, 4, 3 or 2: the level a plan's importance is styled as.
export function importanceLevel(value) {
  return LABELS.has(value) ? value : 3;
}

export function importanceLabel(value) {
  return LABELS.get(importanceLevel(value));
}
