// The completion ring of the sidebar's cards: a 40 by 40 SVG, radius 17, whose arc covers
// `ratio` of the circle, with the percentage in its centre.
import { html } from './html.js';

const RADIUS = 17;
const CIRCUMFERENCE = 2 * Math.PI * RADIUS;

export function progressRing(ratio, colour) {
  const share = Number.isFinite(ratio) ? Math.min(1, Math.max(0, ratio)) : 0;
  const dash = CIRCUMFERENCE.toFixed(1);
  const offset = (CIRCUMFERENCE * (1 - share)).toFixed(1);
  return html`<svg class="ring" width="40" height="40" viewBox="0 0 40 40" aria-hidden="true"><circle class="ring-track" cx="20" cy="20" r="${RADIUS}"/><circle class="ring-arc" cx="20" cy="20" r="${RADIUS}" style="stroke:${colour}" stroke-dasharray="${dash}" stroke-dashoffset="${offset}" transform="rotate(-90 20 20)"/><text class="ring-text" x="20" y="20" text-anchor="middle" dominant-baseline="central">${Math.round(100 * share)}</text></svg>`;
}
