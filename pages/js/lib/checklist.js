// The tick list kept inside a plan's content text: lines "- [ ] 事项" become boxes, and a tick
// is stored by rewriting the mark in the text itself. Also the form's character counters and
// its hint for lists typed in a form that does not tick. Pure: no DOM, no clock.
import { html } from './html.js';

// "-" or "*", one space, a mark of space, x or X in brackets, an optional space, the text.
const ITEM = /^\s*[-*] \[([ xX])\] ?(.*)$/s;
const FENCES = ['```', '~~~'];
const MARK = /\[([ xX])\]/;
const CACHE_LIMIT = 200;
const FOLD_AFTER = 3;

// Text -> frozen result; a Map keeps insertion order, so its first key is the oldest.
const cache = new Map();

function splitLines(text) {
  return String(text ?? '').split(/\r?\n/);
}

function fenceOf(line) {
  const trimmed = line.trim();
  return FENCES.find((fence) => trimmed.startsWith(fence)) ?? null;
}

// Every line with its role: 'item' (with its match), 'fence-open', 'fenced' (inside a fence,
// the closing line included) or 'text'.
function classifyLines(lines) {
  const rows = [];
  let fence = null;
  for (const line of lines) {
    if (fence !== null) {
      if (line.trim().startsWith(fence)) fence = null;
      rows.push({ line, role: 'fenced' });
      continue;
    }
    fence = fenceOf(line);
    if (fence !== null) {
      rows.push({ line, role: 'fence-open' });
      continue;
    }
    const match = ITEM.exec(line);
    rows.push(match ? { line, role: 'item', match } : { line, role: 'text' });
  }
  return rows;
}

function parseUncached(text) {
  const items = [];
  classifyLines(splitLines(text)).forEach((row, line) => {
    if (row.role !== 'item') return;
    items.push(Object.freeze({ idx: items.length, line, checked: row.match[1] !== ' ',
                               text: row.match[2] }));
  });
  const done = items.filter((item) => item.checked).length;
  return Object.freeze({ items: Object.freeze(items), total: items.length, done });
}

// {items: [{idx, line, checked, text}], total, done}. The result is shared through the cache
// and therefore frozen.
export function parseChecklist(text) {
  const key = String(text ?? '');
  const hit = cache.get(key);
  if (hit !== undefined) {
    cache.delete(key);
    cache.set(key, hit);
    return hit;
  }
  const result = parseUncached(key);
  if (cache.size >= CACHE_LIMIT) cache.delete(cache.keys().next().value);
  cache.set(key, result);
  return result;
}

// The content with item `idx` ticked or unticked; unchanged when there is no such item. The
// lines are joined with CRLF when the text holds one anywhere, else with LF.
export function toggleChecklistItem(text, idx) {
  const source = String(text ?? '');
  const item = parseChecklist(source).items[idx];
  if (item === undefined) return source;
  const ending = source.includes('\r\n') ? '\r\n' : '\n';
  const lines = splitLines(source);
  lines[item.line] = lines[item.line].replace(MARK, (_, mark) => (mark === ' ' ? '[x]' : '[ ]'));
  return lines.join(ending);
}

// Whether ticking left every item of `content` ticked on a plan that is not done yet, while the
// setting "ckAutoComplete" is on: then the plan is completed as well.
export function shouldAutoComplete(content, plan, settings) {
  if (settings?.ckAutoComplete !== true || plan?.status === 'done') return false;
  const { total, done } = parseChecklist(content);
  return total > 0 && done === total;
}

// One tick on a plan, as the card and the read-only view send it: the new content, whether it
// differs from the plan's (no item `idx`: nothing to send) and whether the plan completes.
export function tickChecklist(plan, idx, settings) {
  const before = String(plan?.content ?? '');
  const content = toggleChecklistItem(before, idx);
  const changed = content !== before;
  return { content, changed, autoComplete: changed && shouldAutoComplete(content, plan, settings) };
}

// " has-ck" when the content holds items, else "".
export function checklistClass(text) {
  return parseChecklist(text).total > 0 ? ' has-ck' : '';
}

// The small "{done}/{total}" mark of the calendar views; empty without items.
export function checklistMark(text, { box = false } = {}) {
  const { total, done } = parseChecklist(text);
  if (total === 0) return html``;
  const all = done === total ? ' all' : '';
  return html`<span class="ck-mini${all}" title="内容勾选清单 ${done}/${total}">${
    box && html`<i class="ck-mini-box" aria-hidden="true"></i>`}${done}/${total}</span>`;
}

let foldCounter = 0;

function boxMarkup(item, clickable) {
  const on = item.checked ? ' on' : '';
  const mark = item.checked ? '✓' : '';
  if (!clickable) return html`<span class="ck-box static${on}" aria-hidden="true">${mark}</span>`;
  return html`<span class="ck-box${on}" data-act="ck" data-idx="${item.idx}" role="checkbox"
    aria-checked="${item.checked ? 'true' : 'false'}" tabindex="0" title="${item.checked ? '取消勾选' : '勾选'}">${
    mark}</span>`;
}

// The tick list as markup: items as rows with their boxes (clickable ones carry data-act "ck"
// and data-idx), fenced and other lines as plain text, empty lines dropped. With `fold` (the
// default) a list of more than three items shows the first three and a label that reveals the
// rest through a hidden checkbox, by style alone. Empty markup when there are no items.
export function checklistHtml(text, { clickable = false, fold = true } = {}) {
  const parsed = parseChecklist(text);
  if (parsed.total === 0) return html``;
  const folding = fold && parsed.total > FOLD_AFTER;
  const foldId = folding ? `ckf${(foldCounter += 1)}` : '';
  let itemIdx = 0;
  const rows = [];
  for (const row of classifyLines(splitLines(text))) {
    if (row.role === 'fence-open') continue;
    if (row.role === 'item') {
      const item = parsed.items[itemIdx];
      itemIdx += 1;
      const extra = folding && item.idx >= FOLD_AFTER ? ' ck-extra' : '';
      rows.push(html`<div class="ck-item${item.checked ? ' ck-done' : ''}${extra}">${
        boxMarkup(item, clickable)}<span class="ck-text">${item.text}</span></div>`);
      continue;
    }
    if (row.line.trim() === '') continue;
    rows.push(html`<div class="ck-prose">${row.line}</div>`);
  }
  const rest = parsed.total - FOLD_AFTER;
  return html`<div class="ck-list">${
    folding && html`<input type="checkbox" class="ck-fold" id="${foldId}" hidden>`}${rows}${
    folding && html`<label class="ck-more" for="${foldId}" title="展开剩余 ${rest} 项">+${rest} 项</label>`
  }</div>`;
}

// The hint under the content field: no line is an item (fences not considered), yet a bracket
// group holds something other than a mark or a number, as in "[事项]".
export function checklistWarning(text) {
  const lines = splitLines(text);
  if (lines.some((line) => ITEM.test(line))) return false;
  for (const [, inside] of String(text ?? '').matchAll(/\[([^[\]\r\n]*)\]/g)) {
    if (inside !== ' ' && inside !== 'x' && inside !== 'X' && !/^[0-9]+$/.test(inside)) return true;
  }
  return false;
}

// A field's counter: "{length} / {max}" in UTF-16 code units as the field's own limit counts,
// with the state "near" from 90 % of the maximum and "full" at it.
export function charCounter(text, max) {
  const length = String(text ?? '').length;
  let state = '';
  if (length >= max) state = 'full';
  else if (length >= max * 0.9) state = 'near';
  return { text: `${length} / ${max}`, state };
}
