// The main page's start-up, in its fixed order: subscribe to the events, load the plans and
// settings, apply what the settings say, tell the user what went wrong earlier, wire the
// controls, draw, and show the overdue notice.
import './components.js';
import { showOverdueNotice } from './overdue-notice.js';
import {
  wireControlStrip, wireEscape, wireFooter, wireMainAlert, wireReload, wireTitleBar, trackMaximized,
} from './frame.js';
import {
  api, byId, callSlot, errorText, pageState, renderAll, replacePlans, showToast, syncTagsFromSettings,
} from './shared.js';

export const CORRUPT_SEEN_KEY = 'kesto_corrupt_seen';
const DAY_KEY = /^\d{4}-\d{2}-\d{2}$/;

function onSaveFailedFactory() {
  // The back end announces the current state to a page that subscribes; "saving works
  // again" only means something to a page that was told it had failed.
  let failing = false;
  return (payload) => {
    const error = payload && payload.error;
    if (error !== null && error !== undefined && error !== '') {
      failing = true;
      showToast(`保存失败：${error}（请检查磁盘空间/目录权限，修复后自动恢复）`, 'err');
    } else if (failing) {
      failing = false;
      showToast('数据已恢复保存', 'ok');
    }
  };
}

function onBackupResult(result) {
  // A backup the settings switched off answers {ok: true, skipped: true}: nothing to say.
  if (result && result.skipped) return;
  if (result && result.ok) showToast('备份成功', 'ok');
  else showToast(`备份失败：${(result && result.error) || '未知原因，请检查磁盘空间与目录权限'}`, 'err');
}

function onDrawerDate(payload) {
  const date = payload && payload.date;
  if (typeof date !== 'string' || !DAY_KEY.test(date)) return;
  pageState.mvSel = date;
  pageState.mvY = Number(date.slice(0, 4));
  pageState.mvM = Number(date.slice(5, 7)) - 1;
  pageState.wvAnchor = date;
  if (pageState.view === 'month') callSlot('renderMonthView');
  else if (pageState.view === 'week') callSlot('renderWeekView');
}

function onReminderSuppressed(payload) {
  const count = payload && payload.count;
  pageState.suppressedCount = typeof count === 'number' && count > 0 ? count : 0;
  callSlot('renderSidebar');
}

function onDrawerError(payload) {
  showToast(typeof payload === 'string' ? payload : JSON.stringify(payload), 'err');
}

async function onAutostartFailed() {
  const box = byId('sAutoStart');
  if (box && box.checked) {
    box.checked = false;
    try {
      const settings = await api().updateSettings({ autoStart: false });
      if (settings && typeof settings === 'object') pageState.settings = settings;
    } catch (error) {
      showToast('自启开关已复位，但设置保存失败，请重新打开设置页检查', 'err');
    }
  }
  showToast('开机自启设置失败：请保持程序位置不变，或改用安装包版本以获得稳定自启', 'err');
}

function subscribe() {
  const bridge = api();
  const guard = (promise, name) => Promise.resolve(promise)
    .catch((error) => console.warn(`[main] subscribing to ${name}:`, errorText(error)));
  guard(bridge.onSaveFailed(onSaveFailedFactory()), 'save-failed');
  guard(bridge.onBackupResult(onBackupResult), 'backup-result');
  guard(bridge.onDrawerDate(onDrawerDate), 'drawer-date');
  guard(bridge.onReminderSuppressed(onReminderSuppressed), 'reminder-suppressed');
  guard(bridge.onDrawerError(onDrawerError), 'drawer-error');
  guard(bridge.onAutostartFailed(onAutostartFailed), 'autostart-failed');
}

async function loadData() {
  const bridge = api();
  const [plans, settings] = await Promise.allSettled([bridge.listPlans(), bridge.getSettings()]);
  const failure = [plans, settings].find((result) => result.status === 'rejected');
  if (failure) showToast(`启动读取数据失败：${errorText(failure.reason)}`, 'err');
  replacePlans(plans.status === 'fulfilled' ? plans.value : []);
  const value = settings.status === 'fulfilled' ? settings.value : null;
  pageState.settings = value && typeof value === 'object' ? value : {};
}

async function showVersion() {
  try {
    const info = await api().appInfo();
    const pill = byId('app-ver');
    if (pill && info && info.version !== undefined && info.version !== null) pill.textContent = `v${info.version}`;
  } catch (error) {
    // The static version stays.
  }
}

// Once for each set of quarantined files: the set seen last is kept in local storage.
async function damagedFileNotice() {
  let names;
  try {
    names = await api().dataCorruptedInfo();
  } catch (error) {
    return;
  }
  if (!Array.isArray(names) || names.length === 0) return;
  // Sorted, so the same set reads the same whatever order the folder lists it in.
  const joined = names.map(String).sort().join('；');
  let seen = null;
  try {
    seen = localStorage.getItem(CORRUPT_SEEN_KEY);
  } catch (error) {
    seen = null;
  }
  if (seen === joined) return;
  showToast(`检测到数据文件曾损坏（已留存现场 ${names.length} 份），建议从「设置-备份」恢复：${joined}`, 'err');
  try {
    localStorage.setItem(CORRUPT_SEEN_KEY, joined);
  } catch (error) {
    // Without storage the notice comes again next time.
  }
}

export async function startMainPage() {
  const bridge = api();
  if (!bridge) {
    console.error('[main] window.api is missing: the page runs outside the window shell');
    renderAll();
    return;
  }
  subscribe();
  await loadData();
  if (window.KestoTheme) window.KestoTheme.syncFromSettings(pageState.settings);
  trackMaximized();
  pageState.mvHist = pageState.settings.mvShowHistory === true;
  pageState.petOn = pageState.settings.petEnabled !== false;
  document.body.classList.toggle('pet-on', pageState.petOn);
  syncTagsFromSettings();
  const lastAutoStartError = pageState.settings.autoStartLastError;
  if (typeof lastAutoStartError === 'string' && lastAutoStartError !== '') {
    showToast(`上次开机自启设置失败：${lastAutoStartError}`, 'err');
  }
  await showVersion();
  await damagedFileNotice();
  callSlot('buildFormPickers');

  callSlot('wireSettings');
  callSlot('wireDataTransfer');
  wireTitleBar();
  wireFooter();
  callSlot('wireSidebar');
  callSlot('wireQueryBar');
  wireControlStrip();
  callSlot('wireCalendarViews');
  callSlot('wirePlanForm');
  callSlot('wireTagManager');
  callSlot('wireSnoozeDialog');
  callSlot('wireAbout');
  wireEscape();
  wireReload();
  wireMainAlert();

  renderAll();
  showOverdueNotice();
  // For whoever waits on the page (tests, the desktop smoke): start-up is over.
  document.body.dataset.ready = 'main';
}
