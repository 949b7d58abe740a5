// Thin DOM helpers shared by the pages. Markup reaches the DOM only from `html` templates
// (js/lib/html.js); everything else is set as text.
import { markupText } from '../lib/html.js';

// Replaces an element's content with markup made by html`…`; a plain string is refused.
export function setMarkup(element, value) {
  element.innerHTML = markupText(value);
}

// The first element of `list` whose data attribute `key` equals `value` exactly. Ids come
// from data (an import keeps them as given), so they never go into a selector.
export function findByData(list, key, value) {
  for (const element of list) if (element.dataset[key] === value) return element;
  return null;
}

export function byId(id) {
  return document.getElementById(id);
}
