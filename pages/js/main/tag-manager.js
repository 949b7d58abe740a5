// The tag manager dialog: adds, renames, reorders and deletes tags and chooses each tag's
// icon. The back end owns the list (settings "tags") and changes the plans' tags with it;
// the icons are the page's own settings key "tagIcons". After each successful action the
// manager and the whole page are drawn again.
import { TAG_ICON_CHOICES, OTHER_ICON, iconsAfterDelete, iconsAfterRename, isTagIconId, tagIconName } from '../lib/tag-icons.js';
import {
  api, byId, closeModal, confirmDialog, errorText, html, icon, iconSvgById, openModal, pageState,
  renderAll, saveTagIcon, setMarkup, showToast, syncTagsFromSettings, tagIconHtml, tagIconId,
} from './shared.js';
import { plug } from './slots.js';

export const TAG_LIMIT = 15;

// Kept while the page lives: the icon new tags get, and the one row whose chooser is open.
const manager = { newIcon: OTHER_ICON, chooserOpenFor: null, busy: false };

// The error text of a refusal ({ok: false, error}) or of a failed call.
function failureText(failure) {
  if (failure && typeof failure === 'object' && 'ok' in failure) return String(failure.error ?? '未知错误');
  return errorText(failure);
}

async function refreshSettings() {
  const settings = await api().getSettings();
  if (settings && typeof settings === 'object') pageState.settings = settings;
}

async function storeIcons(tagIcons) {
  if (tagIcons === null) return;
  try {
    const answer = await api().updateSettings({ tagIcons });
    if (answer && typeof answer === 'object') pageState.settings = answer;
  } catch (error) {
    console.warn('[tags] tagIcons:', errorText(error));
  }
}

function iconChoices(current, kind) {
  return TAG_ICON_CHOICES.map(([id, name]) => html`<button type="button" class="tm-ico${id === current ? ' active' : ''}" data-${kind}="${id}" title="${name}">${iconSvgById(id)}<span class="tm-ico-name">${name}</span></button>`);
}

function tagRow(tag, index, count) {
  const name = tag.name;
  const current = tagIconId(name);
  const open = manager.chooserOpenFor === name;
  return html`<div class="tm-row${open ? ' open' : ''}" data-name="${name}">
<div class="tm-row-main"><button type="button" class="tm-ico-btn" data-act="chooser" title="更换图标（当前：${tagIconName(current)}）">${tagIconHtml(name)}</button>
<button type="button" class="icon-btn" data-act="up" title="上移"${index === 0 ? html` disabled` : ''}>${icon('arrow-up')}</button>
<button type="button" class="icon-btn" data-act="down" title="下移"${index === count - 1 ? html` disabled` : ''}>${icon('arrow-down')}</button>
<input type="text" class="tm-rename" maxlength="2" value="${name}" aria-label="标签名称" autocomplete="off" spellcheck="false">
<button type="button" class="btn danger btn-sm" data-act="delete" title="从所有计划中移除该标签">删除</button></div>
${open ? html`<div class="tm-chooser">${iconChoices(current, 'choose')}</div>` : ''}</div>`;
}

export function drawTagManager() {
  const icons = byId('tmNewIcons');
  if (icons) setMarkup(icons, html`${iconChoices(manager.newIcon, 'new-icon')}`);
  const list = byId('tmList');
  if (!list) return;
  const tags = pageState.tags;
  if (!tags.some((tag) => tag.name === manager.chooserOpenFor)) manager.chooserOpenFor = null;
  if (tags.length === 0) {
    setMarkup(list, html`<div class="tm-empty">暂无标签</div>`);
    return;
  }
  setMarkup(list, html`${tags.map((tag, index) => tagRow(tag, index, tags.length))}`);
}

function redraw() {
  drawTagManager();
  renderAll();
}

// Runs one action at a time, so that a double click cannot send it twice.
async function exclusive(action) {
  if (manager.busy) return;
  manager.busy = true;
  try {
    await action();
  } finally {
    manager.busy = false;
  }
}

async function addTag() {
  const input = byId('tmName');
  const name = input ? input.value.trim() : '';
  if (!name) {
    showToast('请填写标签名称', 'err');
    return;
  }
  if (pageState.tags.length >= TAG_LIMIT) {
    showToast('标签最多 15 个', 'err');
    return;
  }
  // The back end answers ok for a name it already has and changes nothing: that is no
  // addition to report.
  if (pageState.tags.some((tag) => tag.name === name)) {
    showToast('添加失败：已存在同名标签', 'err');
    return;
  }
  let answer;
  try {
    answer = await api().saveTag(name);
  } catch (error) {
    answer = error;
  }
  if (!answer || answer.ok !== true) {
    showToast(`添加失败：${failureText(answer)}`, 'err');
    return;
  }
  if (manager.newIcon !== OTHER_ICON) {
    await saveTagIcon(name, manager.newIcon).catch((error) => console.warn('[tags] icon:', errorText(error)));
  }
  try {
    await refreshSettings();
  } catch (error) {
    pageState.settings = { ...pageState.settings, tags: answer.tags };
  }
  syncTagsFromSettings();
  if (input) input.value = '';
  showToast(`已添加标签「${name}」`, 'ok');
  redraw();
}

async function renameTag(input, from) {
  const to = input.value.trim();
  if (!to || to === from) {
    input.value = from;
    return;
  }
  let answer;
  try {
    answer = await api().renameTag(from, to);
  } catch (error) {
    answer = error;
  }
  if (!answer || answer.ok !== true) {
    showToast(`改名失败：${failureText(answer)}`, 'err');
    input.value = from;
    return;
  }
  try {
    await refreshSettings();
  } catch (error) {
    pageState.settings = { ...pageState.settings, tags: answer.tags };
  }
  await storeIcons(iconsAfterRename(pageState.settings.tagIcons, from, to));
  manager.chooserOpenFor = null;
  syncTagsFromSettings();
  pageState.tagFilter = [...new Set(pageState.tagFilter.map((name) => (name === from ? to : name)))];
  showToast(`已改名「${from}」→「${to}」，关联计划 ${answer.renamed ?? 0} 条`, 'ok');
  redraw();
}

async function deleteTag(name) {
  const confirmed = await confirmDialog('删除标签',
    `确定删除标签「${name}」吗？所有计划上的该标签都会被移除（计划本身不受影响）。`, '删除');
  if (!confirmed) return;
  let answer;
  try {
    answer = await api().deleteTag(name);
  } catch (error) {
    answer = error;
  }
  if (!answer || answer.ok !== true) {
    showToast(`删除失败：${failureText(answer)}`, 'err');
    return;
  }
  try {
    await refreshSettings();
  } catch (error) {
    pageState.settings = { ...pageState.settings, tags: answer.tags };
  }
  await storeIcons(iconsAfterDelete(pageState.settings.tagIcons, name));
  manager.chooserOpenFor = null;
  syncTagsFromSettings();
  pageState.tagFilter = pageState.tagFilter.filter((each) => each !== name);
  showToast(`已删除标签「${name}」，关联计划 ${answer.removed ?? 0} 条`, 'ok');
  redraw();
}

async function moveTag(name, step) {
  const names = pageState.tags.map((tag) => tag.name);
  const index = names.indexOf(name);
  const other = index + step;
  if (index < 0 || other < 0 || other >= names.length) return;
  [names[index], names[other]] = [names[other], names[index]];
  let answer;
  try {
    answer = await api().reorderTag(names);
  } catch (error) {
    answer = error;
  }
  if (!answer || answer.ok !== true) {
    showToast(`排序失败：${failureText(answer)}`, 'err');
    return;
  }
  pageState.settings = { ...pageState.settings, tags: answer.tags };
  syncTagsFromSettings();
  redraw();
}

async function chooseIcon(name, id) {
  manager.chooserOpenFor = null;
  if (!isTagIconId(id)) {
    drawTagManager();
    return;
  }
  try {
    await saveTagIcon(name, id);
  } catch (error) {
    showToast('图标保存失败', 'err');
    drawTagManager();
    return;
  }
  showToast(`「${name}」图标已设为「${tagIconName(id)}」`, 'ok');
  redraw();
}

function onListClick(event) {
  const row = event.target.closest('.tm-row');
  if (!row) return;
  const name = row.dataset.name;
  const choice = event.target.closest('[data-choose]');
  if (choice) {
    exclusive(() => chooseIcon(name, choice.dataset.choose));
    return;
  }
  const button = event.target.closest('button[data-act]');
  if (!button || button.disabled) return;
  switch (button.dataset.act) {
    case 'chooser':
      manager.chooserOpenFor = manager.chooserOpenFor === name ? null : name;
      drawTagManager();
      break;
    case 'up':
      exclusive(() => moveTag(name, -1));
      break;
    case 'down':
      exclusive(() => moveTag(name, 1));
      break;
    case 'delete':
      exclusive(() => deleteTag(name));
      break;
    default:
      break;
  }
}

function onListChange(event) {
  const input = event.target.closest('.tm-rename');
  const row = input && input.closest('.tm-row');
  if (row) exclusive(() => renameTag(input, row.dataset.name));
}

function onNewIconClick(event) {
  const button = event.target.closest('[data-new-icon]');
  if (!button) return;
  manager.newIcon = button.dataset.newIcon;
  showToast(`新标签默认图标：${tagIconName(manager.newIcon)}`, 'ok');
  drawTagManager();
}

export function openTagManager() {
  drawTagManager();
  openModal(byId('tagModal'));
}

export function wireTagManager() {
  const mask = byId('tagModal');
  byId('btnTagManage')?.addEventListener('click', openTagManager);
  byId('tagModalDone')?.addEventListener('click', () => closeModal(mask));
  byId('tagModalClose')?.addEventListener('click', () => closeModal(mask));
  byId('tmAdd')?.addEventListener('click', () => exclusive(addTag));
  byId('tmName')?.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && !event.isComposing) exclusive(addTag);
  });
  byId('tmNewIcons')?.addEventListener('click', onNewIconClick);
  byId('tmList')?.addEventListener('click', onListClick);
  byId('tmList')?.addEventListener('change', onListChange);
}

plug('openTagManager', openTagManager);
plug('wireTagManager', wireTagManager);
