// Tag icons: which of the twelve a tag shows, its SVG, and the copies of the settings key
// "tagIcons" ({tag name: icon id}) that a choice, a rename or a deletion stores. The SVG
// shapes and the default icons by name come from the bridge's shared table
// (TAG_ICONS_SHARED), passed in as `table`. Tag names are data: they are only ever looked up
// as own keys, so "__proto__" or "constructor" is a name like any other.
import { html, trusted } from './html.js';

// The chooser's order, with the names shown to the user.
export const TAG_ICON_CHOICES = Object.freeze([
  ['f-work', '日常'], ['f-phone', '协调'], ['f-meet', '会议'], ['f-check', '检查'],
  ['f-study', '学习'], ['f-report', '汇报'], ['f-project', '项目'], ['f-travel', '出差'],
  ['f-life', '生活'], ['f-activity', '活动'], ['f-health', '健康'], ['f-other', '其他'],
]);

export const OTHER_ICON = 'f-other';

const CHOICE_NAMES = new Map(TAG_ICON_CHOICES);

export function isTagIconId(id) {
  return typeof id === 'string' && CHOICE_NAMES.has(id);
}

export function tagIconName(id) {
  return CHOICE_NAMES.get(id) || CHOICE_NAMES.get(OTHER_ICON);
}

function ownValue(object, key) {
  return object !== null && typeof object === 'object' && Object.hasOwn(object, key)
    ? object[key] : undefined;
}

// The chosen icon when it is one of the twelve, else the default for that name, else f-other.
export function tagIconId(name, tagIcons, table) {
  const chosen = ownValue(tagIcons, name);
  if (isTagIconId(chosen)) return chosen;
  const fallback = ownValue(table && table.DEFAULT, name);
  return isTagIconId(fallback) ? fallback : OTHER_ICON;
}

// The icon as markup: a 24 by 24 line drawing in the current text colour.
export function tagIconSvg(id, className, table) {
  const paths = ownValue(table && table.PATHS, id);
  return html`<svg class="${className}" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${trusted(typeof paths === 'string' ? paths : '')}</svg>`;
}

function copyOf(tagIcons) {
  const copy = {};
  if (tagIcons !== null && typeof tagIcons === 'object' && !Array.isArray(tagIcons)) {
    for (const key of Object.keys(tagIcons)) setOwn(copy, key, tagIcons[key]);
  }
  return copy;
}

function setOwn(object, key, value) {
  Object.defineProperty(object, key, { value, enumerable: true, writable: true, configurable: true });
}

// "tagIcons" after choosing `id` for `name`: f-other is never stored, it removes the entry.
export function iconsWithChoice(tagIcons, name, id) {
  const copy = copyOf(tagIcons);
  if (id === OTHER_ICON) delete copy[name];
  else setOwn(copy, name, id);
  return copy;
}

// "tagIcons" after renaming a tag, or null when the old name had no entry (nothing to store).
export function iconsAfterRename(tagIcons, from, to) {
  if (ownValue(tagIcons, from) === undefined) return null;
  const icon = ownValue(tagIcons, from);
  const copy = copyOf(tagIcons);
  delete copy[from];
  if (icon !== OTHER_ICON) setOwn(copy, to, icon);
  return copy;
}

// "tagIcons" after deleting a tag, or null when the name had no entry.
export function iconsAfterDelete(tagIcons, name) {
  if (ownValue(tagIcons, name) === undefined) return null;
  const copy = copyOf(tagIcons);
  delete copy[name];
  return copy;
}
