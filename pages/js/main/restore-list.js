// The backup list with its "恢复" buttons, for any part of the main page that shows it (the
// settings dialog's backup section). A restore replaces every data file, so it is asked
// first; afterwards the page takes the restored settings and tags, and the plans follow
// through "data-changed".
import { backupRows, restoreQuestion } from '../lib/data-transfer.js';
import {
  api, confirmDialog, errorText, html, pageState, renderAll, setMarkup, showToast, syncTagsFromSettings,
} from './shared.js';

function listMarkup(rows) {
  if (rows.length === 0) return html`<p class="bk-note">暂无备份</p>`;
  return html`<div class="bk-title">历史备份（点击恢复）</div>
<ul class="bk-rows">${rows.map((row) => html`<li class="bk-row"><span class="bk-at">${row.at}</span><span class="bk-count">${row.count}</span><button type="button" class="btn btn-sm bk-restore" data-name="${row.name}">恢复</button></li>`)}</ul>`;
}

const mounted = new WeakMap(); // container -> { refresh, setOnRestored }

// Renders the list into `container` and wires its buttons. `onRestored` runs after a
// successful restore, once the page holds the restored settings. Answers `{ refresh }`,
// which loads the list again. Mounting the same container again (a dialog opened anew) only
// loads the list again and takes the new `onRestored`; its buttons stay wired once.
export function mountRestoreList(container, { onRestored } = {}) {
  const existing = mounted.get(container);
  if (existing) {
    existing.setOnRestored(onRestored);
    existing.refresh();
    return { refresh: existing.refresh };
  }
  let loading = 0;
  let restoring = false;

  async function refresh() {
    loading += 1;
    const mine = loading;
    let markup;
    try {
      markup = listMarkup(backupRows(await api().listBackups()));
    } catch (error) {
      console.warn('[backup] 加载备份列表失败', errorText(error));
      markup = html`<p class="bk-note err">备份列表加载失败，请重试</p>`;
    }
    // An older answer that arrives late changes nothing.
    if (mine === loading) setMarkup(container, markup);
  }

  // One restore at a time, from the question to the list loaded again.
  async function restore(name) {
    restoring = true;
    try {
      if (await confirmDialog('恢复备份', restoreQuestion(name), '恢复')) await restoreConfirmed(name);
    } finally {
      restoring = false;
    }
  }

  async function restoreConfirmed(name) {
    container.classList.add('bk-busy');
    try {
      const answer = await api().restoreBackup(name);
      if (!answer || answer.ok !== true) {
        const reason = answer && typeof answer.error === 'string' ? answer.error : '未知原因';
        showToast(`恢复失败：${reason}`, 'err');
        return;
      }
      try {
        const settings = await api().getSettings();
        if (settings && typeof settings === 'object') pageState.settings = settings;
        syncTagsFromSettings();
      } catch (error) {
        console.warn('[backup] get_settings:', errorText(error));
      }
      renderAll();
      showToast('已恢复备份', 'ok');
      if (onRestored) onRestored();
    } catch (error) {
      console.warn('[backup] 恢复失败', errorText(error));
      showToast(`恢复失败：${errorText(error)}`, 'err');
    } finally {
      container.classList.remove('bk-busy');
      await refresh();
    }
  }

  container.addEventListener('click', (event) => {
    const button = event.target.closest('button.bk-restore');
    if (!button || !container.contains(button) || restoring) return;
    restore(button.dataset.name);
  });
  mounted.set(container, { refresh, setOnRestored: (hook) => { onRestored = hook; } });
  refresh();
  return { refresh };
}
