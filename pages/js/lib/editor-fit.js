// The editor window's size for its card: the card's natural size, raised to the smallest
// window and capped at 90 % of the screen's available height so that its body scrolls
// instead. Pure; no DOM.
export const EDITOR_MIN_WIDTH = 360;
// Below this the card has not been laid out yet.
export const EDITOR_MIN_MEASURED_HEIGHT = 120;
// The cap when the screen's available height is unknown.
export const EDITOR_FALLBACK_CAP = 900;

// `measured`: {width, height} in CSS px, or null. Answers {width, height} to ask for, or null
// when there is nothing worth fitting to.
export function editorFitSize(measured, availHeight) {
  if (!measured) return null;
  const { width, height } = measured;
  if (!Number.isFinite(height) || height < EDITOR_MIN_MEASURED_HEIGHT) return null;
  const cap = Number.isFinite(availHeight) && availHeight > 0 ? Math.floor(0.9 * availHeight) : EDITOR_FALLBACK_CAP;
  return {
    width: Math.max(Number.isFinite(width) ? width : 0, EDITOR_MIN_WIDTH),
    height: Math.min(height + 2, cap),
  };
}
