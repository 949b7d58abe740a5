// The interface icons of the bridge's shared table (window.icoHTML) as markup for html`…`,
// and for static markup: an element with data-icon="NAME" gets that icon before its text.
import { markupText, trusted } from '../lib/html.js';

export function icon(name, className) {
  const make = typeof window !== 'undefined' && window.icoHTML;
  return trusted(typeof make === 'function' ? make(name, className) : '');
}

export function fillIcons(root = document) {
  for (const element of root.querySelectorAll('[data-icon]')) {
    if (element.querySelector(':scope > svg.ico')) continue;
    element.insertAdjacentHTML('afterbegin', markupText(icon(element.dataset.icon)));
  }
}
