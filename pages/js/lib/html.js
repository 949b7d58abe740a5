// Markup built from templates whose every interpolated value is escaped. Data (titles,
// content, tags, ids, error texts) is outside input: it reaches markup only through `html`,
// never by string concatenation. Pure: no DOM, so Node's test runner imports it.

const MARKUP = Symbol('markup');

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;', '`': '&#96;' };

// Text safe inside an element and inside a quoted attribute value.
export function escapeHtml(value) {
  if (value === null || value === undefined) return '';
  return String(value).replace(/[&<>"'`]/g, (c) => ESCAPES[c]);
}

function markup(text) {
  return Object.freeze({ [MARKUP]: true, text });
}

export function isMarkup(value) {
  return value !== null && typeof value === 'object' && value[MARKUP] === true;
}

// Markup from a constant of the page's own (icon paths, fixed fragments). Never data.
export function trusted(text) {
  return markup(String(text));
}

function interpolate(value) {
  if (isMarkup(value)) return value.text;
  if (Array.isArray(value)) return value.map(interpolate).join('');
  if (value === false || value === null || value === undefined) return '';
  return escapeHtml(value);
}

// html`<li data-id="${plan.id}">${plan.title}</li>`: strings escaped, markup kept, arrays
// joined, false/null/undefined dropped (for `${cond && html`…`}`).
export function html(strings, ...values) {
  let text = strings[0];
  for (let i = 0; i < values.length; i += 1) text += interpolate(values[i]) + strings[i + 1];
  return markup(text);
}

// The text of a markup value, for the one DOM helper that assigns it.
export function markupText(value) {
  if (!isMarkup(value)) throw new TypeError('markup expected: build it with html`…`');
  return value.text;
}
