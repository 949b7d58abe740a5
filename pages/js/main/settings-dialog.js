// The settings dialog. Every control writes its key at once through update_settings and the
// page then holds the answer as its settings; the back end applies the side effects (launch
// at login, the theme of every window, the reminder bar). The dialog also imports and clears
// the custom ring, makes backups and lists them for a restore (restore-list.js).
import {
  customRingView, keepCountShown, keepCountTyped, reRemindChoice, soundChoice, volumePercent,
} from '../lib/settings-view.js';
import { mountRestoreList } from './restore-list.js';
import { api, byId, closeModal, errorText, openModal, pageState, showToast } from './shared.js';
import { plug } from './slots.js';

const mask = () => byId('settingsModal');

// The page's theme script and sound script; absent only outside the page set.
const theme = () => window.KestoTheme;
const sound = () => window.AppSound;

// The answer becomes the page's settings. A failing command rejects: the control keeps what
// the user set and the next opening shows the stored values again.
async function store(patch) {
  const answer = await api().updateSettings(patch);
  if (answer && typeof answer === 'object') pageState.settings = answer;
  return pageState.settings;
}

function saveFailed(error) {
  console.warn('[settings] update_settings:', errorText(error));
  showToast(`设置保存失败：${errorText(error)}`, 'err');
}

// One control's change: its patch, then what follows the answer.
function onChange(id, eventName, patchOf, after = null) {
  const control = byId(id);
  control.addEventListener(eventName, async () => {
    const patch = patchOf(control);
    let settings;
    try {
      settings = await store(patch);
    } catch (error) {
      saveFailed(error);
      return;
    }
    if (after) after(settings, control);
  });
}

// ---- theme ---------------------------------------------------------------------------------

function markTheme(value) {
  for (const button of byId('themeSeg').querySelectorAll('button[data-theme]')) {
    button.classList.toggle('on', button.dataset.theme === value);
  }
}

async function chooseTheme(chosen) {
  const before = theme().get();
  theme().apply(chosen, true);
  markTheme(chosen);
  try {
    const settings = await store({ theme: chosen });
    const stored = settings.theme === 'light' || settings.theme === 'dark' ? settings.theme : chosen;
    theme().apply(stored, false);
    markTheme(stored);
    showToast(stored === 'dark' ? '已切换到深色' : '已切换到浅色', 'ok');
  } catch (error) {
    console.warn('[settings] theme:', errorText(error));
    theme().apply(before, false);
    markTheme(before);
    showToast('主题保存失败，已恢复原主题', 'err');
  }
}

// ---- the custom ring -------------------------------------------------------------------------

async function refreshCustomRing() {
  let info = null;
  try {
    info = await api().customSoundInfo();
  } catch (error) {
    console.warn('[settings] custom_sound_info:', errorText(error));
  }
  const view = customRingView(info, pageState.settings.soundCustomName);
  const option = byId('optCustomSound');
  option.textContent = view.optionText;
  option.disabled = view.optionDisabled;
  byId('customSoundHint').textContent = view.hint;
  byId('btnClearCustomSound').hidden = !view.clearShown;
  const select = byId('sSound');
  if (!view.exists && select.value === 'custom') {
    select.value = 'Ring01';
    try {
      await store({ sound: 'Ring01', soundCustomName: '' });
    } catch (error) {
      saveFailed(error);
    }
  }
}

function sliderVolume() {
  return Number(byId('sVolume').value) / 100;
}

async function pickCustomRing() {
  let answer;
  try {
    answer = await api().pickCustomSound();
  } catch (error) {
    showToast(errorText(error) || '导入失败', 'err');
    return;
  }
  if (answer && answer.canceled === true) return;
  if (!answer || answer.ok !== true) {
    showToast((answer && answer.error) || '导入失败', 'err');
    return;
  }
  try {
    await store({ sound: 'custom', soundCustomName: typeof answer.name === 'string' ? answer.name : '' });
  } catch (error) {
    saveFailed(error);
  }
  byId('sSound').value = 'custom';
  await refreshCustomRing();
  sound().play('custom', sliderVolume());
  showToast('自定义铃声已导入', 'ok');
}

async function clearCustomRing() {
  let answer;
  try {
    answer = await api().clearCustomSound();
  } catch (error) {
    showToast(errorText(error) || '清除失败', 'err');
    return;
  }
  if (answer && answer.ok === false) {
    showToast(answer.error || '清除失败', 'err');
    return;
  }
  try {
    await store({ sound: 'Ring01', soundCustomName: '' });
  } catch (error) {
    saveFailed(error);
  }
  byId('sSound').value = 'Ring01';
  await refreshCustomRing();
  showToast('已清除自定义铃声', 'ok');
}

// ---- backups -------------------------------------------------------------------------------

// The list in the backup section, mounted at the first opening (which loads it).
let restoreList = null;

// A restore brings back another settings file: the open dialog and the theme follow it.
function afterRestore() {
  const settings = pageState.settings || {};
  if (theme()) theme().syncFromSettings(settings);
  fillControls(settings);
  refreshCustomRing();
}

function loadBackupList() {
  if (restoreList) restoreList.refresh();
  else restoreList = mountRestoreList(byId('bkList'), { onRestored: afterRestore });
}

async function backupNow() {
  let answer;
  try {
    answer = await api().backupNow();
  } catch (error) {
    answer = { ok: false, error: errorText(error) };
  }
  if (answer && answer.ok === true) {
    showToast('备份成功', 'ok');
    loadBackupList();
  } else {
    showToast(`备份失败：${(answer && answer.error) || '未知原因，请检查磁盘空间与目录权限'}`, 'err');
  }
}

async function openBackupFolder() {
  try {
    await api().openBackupDir();
  } catch (error) {
    console.warn('[backup] open_backup_dir:', errorText(error));
    showToast(`打开目录失败：${errorText(error)}`, 'err');
  }
}

// ---- opening and wiring --------------------------------------------------------------------

function setSwitch(id, on) {
  byId(id).checked = on === true;
}

function fillControls(settings) {
  markTheme(settings.theme === 'dark' ? 'dark' : 'light');
  setSwitch('sAutoStart', settings.autoStart);
  setSwitch('sAutoHide', settings.autoHideTop);
  setSwitch('sMiniBar', settings.miniBarVisible);
  setSwitch('sPetOn', pageState.petOn);
  setSwitch('sCkAuto', settings.ckAutoComplete);
  setSwitch('sBackup', settings.backupEnabled);
  byId('sCloseAction').value = settings.closeAction === 'quit' ? 'quit' : 'tray';
  byId('sSound').value = soundChoice(settings.sound);
  const percent = volumePercent(settings.volume);
  byId('sVolume').value = String(percent);
  byId('volLabel').textContent = `${percent}%`;
  window.renderSnoozeOptions(byId('sSnooze'), settings.snoozeMinutes);
  byId('sReRemind').value = reRemindChoice(settings.reRemindMinutes);
  byId('sKeep').value = String(keepCountShown(settings.backupKeepCount));
}

// The tray and the reminder bar change keys behind the page (the bar's visibility, launch at
// login): the dialog shows what is stored, and the page's copy when that cannot be read.
async function readStoredSettings() {
  try {
    const settings = await api().getSettings();
    if (settings && typeof settings === 'object') pageState.settings = settings;
  } catch (error) {
    console.warn('[settings] get_settings:', errorText(error));
  }
}

export async function openSettings() {
  const element = mask();
  if (!element) return;
  await readStoredSettings();
  fillControls(pageState.settings || {});
  loadBackupList();
  openModal(element);
  await refreshCustomRing();
}

export function closeSettings() {
  closeModal(mask());
}

// The switch's own toast, by the state the user set.
function okToast(whenOn, whenOff) {
  return (settings, box) => showToast(box.checked ? whenOn : whenOff, 'ok');
}

export function wireSettings() {
  const element = mask();
  if (!element) return;
  byId('settingsModalClose').addEventListener('click', closeSettings);
  element.addEventListener('click', (event) => {
    if (event.target === element) closeSettings();
  });
  byId('themeSeg').addEventListener('click', (event) => {
    const button = event.target.closest('button[data-theme]');
    if (button) chooseTheme(button.dataset.theme);
  });

  onChange('sAutoStart', 'change', (box) => ({ autoStart: box.checked }), (settings, box) => {
    box.checked = settings.autoStart === true;
    const failure = settings.autoStartLastError;
    if (typeof failure === 'string' && failure !== '') showToast(`开机自启设置失败：${failure}`, 'err');
    else showToast(box.checked ? '已开启开机自动运行' : '已关闭开机自动运行', 'ok');
  });
  onChange('sAutoHide', 'change', (box) => ({ autoHideTop: box.checked }));
  onChange('sMiniBar', 'change', (box) => ({ miniBarVisible: box.checked }),
           okToast('已显示提醒小条', '已隐藏提醒小条'));
  onChange('sPetOn', 'change', (box) => ({ petEnabled: box.checked }), (settings, box) => {
    const petOn = settings.petEnabled !== false;
    if (petOn !== pageState.petOn) {
      pageState.petOn = petOn;
      document.body.classList.toggle('pet-on', petOn);
    }
    box.checked = petOn;
    showToast(petOn ? '已开启小熊仔仔' : '已关闭小熊仔仔', 'ok');
  });
  onChange('sCloseAction', 'change', (select) => ({ closeAction: select.value }));

  onChange('sSound', 'change', (select) => ({ sound: select.value }),
           (settings, select) => sound().play(select.value, settings.volume));
  byId('btnTrySound').addEventListener('click', () => sound().play(byId('sSound').value, sliderVolume()));
  byId('sVolume').addEventListener('input', () => {
    byId('volLabel').textContent = `${byId('sVolume').value}%`;
  });
  onChange('sVolume', 'change', (slider) => ({ volume: Number(slider.value) / 100 }));
  onChange('sSnooze', 'change', (select) => ({
    snoozeMinutes: select.value === 'custom' ? -1 : Number.parseInt(select.value, 10),
  }));
  onChange('sReRemind', 'change', (select) => ({ reRemindMinutes: Number.parseInt(select.value, 10) }), (settings, select) => {
    const minutes = Number.parseInt(select.value, 10);
    showToast(minutes > 0 ? `未处理的提醒将每 ${minutes} 分钟再次提醒` : '已关闭自动重复提醒', 'ok');
  });
  onChange('sCkAuto', 'change', (box) => ({ ckAutoComplete: box.checked }),
           okToast('已开启：子项全部勾完自动完成计划', '已关闭：勾完子项后仍需手动完成'));
  byId('btnPickCustomSound').addEventListener('click', pickCustomRing);
  byId('btnClearCustomSound').addEventListener('click', clearCustomRing);

  onChange('sBackup', 'change', (box) => ({ backupEnabled: box.checked }),
           okToast('已开启每天自动备份', '已关闭自动备份'));
  onChange('sKeep', 'change', (field) => {
    const count = keepCountTyped(field.value);
    field.value = String(count);
    return { backupKeepCount: count };
  }, (settings, field) => showToast(`备份最多保留：${field.value} 份`, 'ok'));
  byId('btnBackupNow').addEventListener('click', backupNow);
  byId('btnOpenBkDir').addEventListener('click', openBackupFolder);
}

plug('openSettings', openSettings);
plug('wireSettings', wireSettings);
