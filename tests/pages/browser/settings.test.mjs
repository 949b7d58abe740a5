// The settings dialog, the about box and the completion review against the real back end:
// every control read from and written to settings.json with its toast, the theme in every
// open window and its failure, launch at login and its failure, the rings and the custom
// ring through the scripted dialog, the manual backup. Screenshots of the dialogs (light and
// dark) go to $VASKEL_BUILD/pages-chromium/.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { plan } from '../fixtures/plans.mjs';
import { repoRoot } from '../unit/page_sandbox.mjs';
import { browserShellBuilt, launchChromium, runtimeWrapper, until } from './harness.mjs';
import { withMainPage } from './plans-kit.mjs';

const skip = !browserShellBuilt() && 'the browser shell is not built (set VASKEL_BUILD)';
let browser;

before(async () => { if (!skip) browser = await launchChromium(); });
after(async () => { await browser?.close(); });

const ZONE = 'Asia/Shanghai';
const shots = resolve(repoRoot, process.env.VASKEL_BUILD || 'build/release', 'pages-chromium');
const RING = join(repoRoot, 'pages', 'sounds', 'Ring01.wav');

// Records every command with its arguments in window.__sent.
const RECORD_ARGS = runtimeWrapper(`(command, args, invoke) => {
  if (command !== 'plugin:event|listen') (window.__sent = window.__sent || []).push([command, args]);
  return invoke(command, args);
}`);

// Every toast shown, in order, kept in window.__toasts ("ok …" or "err …"): the page removes
// them after 2.6 s.
const RECORD_TOASTS = `document.addEventListener('DOMContentLoaded', () => {
  window.__toasts = [];
  const column = document.getElementById('toasts');
  if (!column) return;
  new MutationObserver((changes) => {
    for (const change of changes) {
      for (const toast of change.addedNodes) {
        window.__toasts.push((toast.classList.contains('err') ? 'err ' : 'ok ') + toast.textContent);
      }
    }
  }).observe(column, { childList: true });
});`;

const shownToasts = (page) => page.evaluate(() => window.__toasts.slice());
const lastToast = async (page) => (await shownToasts(page)).at(-1) ?? null;
const toastCount = async (page) => (await shownToasts(page)).length;
const sent = (page, name) => page.evaluate((wanted) => (window.__sent || []).filter(([command]) => command === wanted).map(([, args]) => args), name);

// Waits for one more toast than `before` and answers the last one.
async function nextToast(page, before) {
  await until(page, (count) => window.__toasts.length > count, before, 'a toast');
  return lastToast(page);
}

const withSession = (options, body) => withMainPage(browser, {
  timezoneId: ZONE, ...options, initScripts: [RECORD_TOASTS, ...(options.initScripts || [])],
}, body);

async function openSettings(page) {
  await page.click('#btnSettings');
  await page.waitForSelector('#settingsModal.show');
  await until(page, () => document.getElementById('customSoundHint').textContent !== '', null, 'the custom ring state');
}

async function shoot(page, name) {
  await until(page, () => [...document.querySelectorAll('.modal-mask.show')]
    .every((mask) => getComputedStyle(mask).opacity === '1' && getComputedStyle(mask.firstElementChild).transform === 'none'),
  null, 'dialog settled');
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: join(shots, name) });
}

const controls = (page) => page.evaluate(() => {
  const value = (id) => document.getElementById(id).value;
  const checked = (id) => document.getElementById(id).checked;
  return {
    theme: [...document.querySelectorAll('#themeSeg button.on')].map((button) => button.dataset.theme),
    switches: ['sAutoStart', 'sAutoHide', 'sMiniBar', 'sPetOn', 'sCkAuto', 'sBackup'].filter(checked),
    closeAction: value('sCloseAction'),
    sound: value('sSound'),
    volume: [value('sVolume'), document.getElementById('volLabel').textContent],
    snooze: [value('sSnooze'), [...document.getElementById('sSnooze').options].map((option) => option.textContent)],
    reRemind: value('sReRemind'),
    keep: value('sKeep'),
  };
});

describe('settings dialog', { skip }, () => {
  it('opens with the stored values, or each one\'s fallback', async () => {
    const stored = {
      theme: 'dark', autoStart: false, autoHideTop: false, miniBarVisible: false, petEnabled: false,
      closeAction: 'quit', sound: 'Ring02', volume: 0.35, snoozeMinutes: 45, reRemindMinutes: 60,
      ckAutoComplete: true, backupEnabled: true, backupKeepCount: 0,
    };
    await withSession({ settings: stored }, async (session, page) => {
      await openSettings(page);
      assert.deepEqual(await controls(page), {
        theme: ['dark'], switches: ['sCkAuto', 'sBackup'], closeAction: 'quit', sound: 'Ring02',
        volume: ['35', '35%'], snooze: ['30', ['30 分钟', '1 小时', '4 小时', '自定义']], reRemind: '60', keep: '10',
      });
      await shoot(page, 'settings-dark.png');
    });
    await withSession({ settings: { sound: 'Ring09', reRemindMinutes: 7, snoozeMinutes: -1, backupKeepCount: 3 } }, async (session, page) => {
      await openSettings(page);
      const shown = await controls(page);
      assert.deepEqual([shown.theme, shown.switches, shown.closeAction, shown.sound, shown.volume, shown.snooze[0], shown.reRemind, shown.keep],
                       [['light'], ['sAutoHide', 'sPetOn', 'sBackup'], 'tray', 'Ring01', ['70', '70%'], 'custom', '30', '3']);
      await shoot(page, 'settings-light.png');
    });
  });

  it('shows the keys changed behind the page since it started, as the tray changes them', async () => {
    await withSession({ settings: { miniBarVisible: false, closeAction: 'tray' } }, async (session, page) => {
      await openSettings(page);
      assert.deepEqual((await controls(page)).switches.includes('sMiniBar'), false);
      await page.keyboard.press('Escape');
      await page.waitForSelector('#settingsModal:not(.show)');
      // Straight to the back end, as the tray's 显示提醒小条 stores the bar shown.
      await page.evaluate(() => window.api.updateSettings({ miniBarVisible: true, closeAction: 'quit' }));
      await openSettings(page);
      const shown = await controls(page);
      assert.deepEqual([shown.switches.includes('sMiniBar'), shown.closeAction], [true, 'quit']);
    });
  });

  it('writes each control\'s key at once with its toast', async () => {
    await withSession({ initScripts: [RECORD_ARGS] }, async (session, page) => {
      await openSettings(page);
      const stored = () => session.readJson('settings.json') || {};
      // [what the user does, key, value stored, toast or null]
      const steps = [
        [() => page.click('#sAutoHide'), 'autoHideTop', false, null],
        [() => page.click('#sMiniBar'), 'miniBarVisible', true, 'ok 已显示提醒小条'],
        [() => page.click('#sMiniBar'), 'miniBarVisible', false, 'ok 已隐藏提醒小条'],
        [() => page.click('#sPetOn'), 'petEnabled', false, 'ok 已关闭小熊仔仔'],
        [() => page.selectOption('#sCloseAction', 'quit'), 'closeAction', 'quit', null],
        [() => page.selectOption('#sSnooze', 'custom'), 'snoozeMinutes', -1, null],
        [() => page.selectOption('#sSnooze', '240'), 'snoozeMinutes', 240, null],
        [() => page.selectOption('#sReRemind', '5'), 'reRemindMinutes', 5, 'ok 未处理的提醒将每 5 分钟再次提醒'],
        [() => page.selectOption('#sReRemind', '0'), 'reRemindMinutes', 0, 'ok 已关闭自动重复提醒'],
        [() => page.click('#sCkAuto'), 'ckAutoComplete', true, 'ok 已开启：子项全部勾完自动完成计划'],
        [() => page.click('#sCkAuto'), 'ckAutoComplete', false, 'ok 已关闭：勾完子项后仍需手动完成'],
        [() => page.click('#sBackup'), 'backupEnabled', false, 'ok 已关闭自动备份'],
        [() => page.click('#sBackup'), 'backupEnabled', true, 'ok 已开启每天自动备份'],
        [() => page.fill('#sKeep', '80').then(() => page.press('#sKeep', 'Tab')), 'backupKeepCount', 50, 'ok 备份最多保留：50 份'],
        [() => page.fill('#sKeep', '').then(() => page.press('#sKeep', 'Tab')), 'backupKeepCount', 10, 'ok 备份最多保留：10 份'],
        [() => page.fill('#sKeep', '-3').then(() => page.press('#sKeep', 'Tab')), 'backupKeepCount', 1, 'ok 备份最多保留：1 份'],
      ];
      for (const [act, key, value, toast] of steps) {
        const before = await toastCount(page);
        await act();
        if (toast) assert.equal(await nextToast(page, before), toast, key);
        await session.waitForJson('settings.json', (settings) => settings[key] === value, `${key} = ${value}`);
      }
      assert.equal(await page.inputValue('#sKeep'), '1', 'the clamped count written back');
      assert.equal(await page.evaluate(() => document.body.classList.contains('pet-on')), false);

      // The volume follows the slider while it moves and is stored on release.
      const writes = (await sent(page, 'update_settings')).length;
      await page.evaluate(() => {
        const slider = document.getElementById('sVolume');
        slider.value = '40';
        slider.dispatchEvent(new Event('input'));
      });
      assert.equal(await page.textContent('#volLabel'), '40%');
      assert.equal((await sent(page, 'update_settings')).length, writes, 'nothing stored while dragging');
      await page.evaluate(() => document.getElementById('sVolume').dispatchEvent(new Event('change')));
      await session.waitForJson('settings.json', (settings) => settings.volume === 0.4, 'volume 0.4');

      // A ring chosen plays at the stored volume; "试听" at the slider's.
      await page.selectOption('#sSound', 'Ring02');
      await session.waitForJson('settings.json', (settings) => settings.sound === 'Ring02', 'sound Ring02');
      await until(page, () => (window.__sent || []).some(([command]) => command === 'play_sound'), null, 'a ring played');
      await page.evaluate(() => { document.getElementById('sVolume').value = '90'; });
      await page.click('#btnTrySound');
      await until(page, () => (window.__sent || []).filter(([command]) => command === 'play_sound').length === 2, null, 'the try');
      assert.deepEqual(await sent(page, 'play_sound'), [{ file: 'Ring02', volume: 0.4 }, { file: 'Ring02', volume: 0.9 }]);
      assert.equal(stored().volume, 0.4, 'a try stores nothing');
      // The merge's own check: nothing the dialog sends is of the wrong kind.
      assert.equal(session.stderr.includes('类型不符'), false, session.stderr);
    });
  });

  it('applies the theme at once in every window, and restores the theme held before when it cannot be stored', async () => {
    await withSession({}, async (session, page) => {
      const other = await session.openTestWindow('probe');
      await openSettings(page);
      let before = await toastCount(page);
      await page.click('#themeSeg button[data-theme="dark"]');
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark', 'applied before the answer');
      assert.equal(await nextToast(page, before), 'ok 已切换到深色');
      assert.equal(session.readJson('settings.json').theme, 'dark');
      await until(other, () => document.documentElement.dataset.theme === 'dark', null, 'the other window dark');
      assert.deepEqual((await controls(page)).theme, ['dark']);
      before = await toastCount(page);
      await page.click('#themeSeg button[data-theme="light"]');
      assert.equal(await nextToast(page, before), 'ok 已切换到浅色');
      await until(other, () => document.documentElement.dataset.theme === 'light', null, 'the other window light');
    });
    await withSession({
      settings: { theme: 'dark' },
      initScripts: [runtimeWrapper(`(command, args, invoke) => {
        if (command === 'update_settings' && args.patch && 'theme' in args.patch) return Promise.reject('磁盘已满');
        return invoke(command, args);
      }`)],
    }, async (session, page) => {
      await openSettings(page);
      const before = await toastCount(page);
      await page.click('#themeSeg button[data-theme="light"]');
      assert.equal(await nextToast(page, before), 'err 主题保存失败，已恢复原主题');
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
      assert.deepEqual((await controls(page)).theme, ['dark']);
      assert.equal(session.readJson('settings.json').theme, 'dark');
    });
  });

  it('shows the outcome of launch at login from the answer, its failure included', async () => {
    await withSession({}, async (session, page) => {
      await openSettings(page);
      let before = await toastCount(page);
      await page.click('#sAutoStart');
      assert.equal(await nextToast(page, before), 'ok 已开启开机自动运行');
      assert.equal(session.readJson('settings.json').autoStart, true);
      before = await toastCount(page);
      await page.click('#sAutoStart');
      assert.equal(await nextToast(page, before), 'ok 已关闭开机自动运行');

      session.send({ op: 'launch_at_login_error', error: '没有权限' });
      before = await toastCount(page);
      await page.click('#sAutoStart');
      await until(page, (count) => window.__toasts.length >= count + 2, before, 'both notices');
      const texts = (await shownToasts(page)).slice(before);
      assert.ok(texts.includes('err 开机自启设置失败：开机自启失败：没有权限'), JSON.stringify(texts));
      assert.equal(await page.isChecked('#sAutoStart'), false);
      const settings = session.readJson('settings.json');
      assert.deepEqual([settings.autoStart, settings.autoStartLastError], [false, '开机自启失败：没有权限']);
    });
  });

  it('imports, describes, plays and clears the custom ring, and refuses a file that is not a WAV', async () => {
    await withSession({ initScripts: [RECORD_ARGS] }, async (session, page) => {
      const folder = join(session.dataHome, 'picked');
      mkdirSync(folder, { recursive: true });
      const bell = join(folder, 'bell.wav');
      copyFileSync(RING, bell);
      const fake = join(folder, 'song.wav');
      writeFileSync(fake, 'ID3 this is an mp3');
      await openSettings(page);
      const ringState = () => page.evaluate(() => ({
        option: [document.getElementById('optCustomSound').textContent, document.getElementById('optCustomSound').disabled],
        hint: document.getElementById('customSoundHint').textContent,
        clear: !document.getElementById('btnClearCustomSound').hidden,
      }));
      assert.deepEqual(await ringState(), { option: ['自定义铃声（未导入）', true], hint: '未导入 · 支持 16-bit PCM 的 WAV，≤ 5MB', clear: false });

      // A cancel does nothing.
      let before = await toastCount(page);
      await page.click('#btnPickCustomSound');
      await session.waitFor((line) => line.type === 'dialog' && line.kind === 'open');
      await page.evaluate(() => window.api.getSettings());
      assert.equal(await toastCount(page), before, 'the cancel told nothing');

      session.send({ op: 'dialog_answer', path: fake });
      await page.click('#btnPickCustomSound');
      assert.equal(await nextToast(page, before), 'err 仅支持 16-bit PCM 的 .wav 文件（mp3 等格式请先转换）');
      assert.notEqual((session.readJson('settings.json') || {}).sound, 'custom', 'nothing stored');

      session.send({ op: 'dialog_answer', path: bell });
      before = await toastCount(page);
      await page.click('#btnPickCustomSound');
      assert.equal(await nextToast(page, before), 'ok 自定义铃声已导入');
      const kb = Math.round(statSync(RING).size / 1024);
      assert.deepEqual(await ringState(), { option: ['自定义铃声（bell.wav）', false], hint: `已导入：bell.wav · ${kb} KB`, clear: true });
      assert.equal(await page.inputValue('#sSound'), 'custom');
      const settings = session.readJson('settings.json');
      assert.deepEqual([settings.sound, settings.soundCustomName], ['custom', 'bell.wav']);
      assert.deepEqual((await sent(page, 'play_sound')).at(-1), { file: 'custom', volume: 0.7 });
      await shoot(page, 'settings-custom-ring.png');

      before = await toastCount(page);
      await page.click('#btnClearCustomSound');
      assert.equal(await nextToast(page, before), 'ok 已清除自定义铃声');
      assert.deepEqual(await ringState(), { option: ['自定义铃声（未导入）', true], hint: '未导入 · 支持 16-bit PCM 的 WAV，≤ 5MB', clear: false });
      assert.equal(await page.inputValue('#sSound'), 'Ring01');
      const cleared = session.readJson('settings.json');
      assert.deepEqual([cleared.sound, cleared.soundCustomName], ['Ring01', '']);
    });
  });

  it('falls back to the first ring when the stored custom ring has no file', async () => {
    await withSession({ settings: { sound: 'custom', soundCustomName: 'gone.wav' } }, async (session, page) => {
      await openSettings(page);
      assert.equal(await page.inputValue('#sSound'), 'Ring01');
      const settings = await session.waitForJson('settings.json', (stored) => stored.sound === 'Ring01', 'sound reset');
      assert.equal(settings.soundCustomName, '');
    });
  });

  it('makes a backup now and tells a failing one', async () => {
    await withSession({}, async (session, page) => {
      await openSettings(page);
      const sets = () => readdirSync(join(session.dataDir, 'backups')).filter((name) => !name.startsWith('startup-'));
      const before = await toastCount(page);
      await page.click('#btnBackupNow');
      assert.equal(await nextToast(page, before), 'ok 备份成功');
      assert.equal(sets().length, 1);
      assert.equal(typeof session.readJson('settings.json').lastBackupAt, 'string');
    });
    await withSession({
      initScripts: [runtimeWrapper(`(command, args, invoke) => {
        if (command === 'backup_now') return Promise.resolve(window.__backupAnswers.shift());
        return invoke(command, args);
      }`), 'window.__backupAnswers = [{ ok: false }, { ok: false, error: "磁盘已满" }];'],
    }, async (session, page) => {
      await openSettings(page);
      for (const expected of ['err 备份失败：未知原因，请检查磁盘空间与目录权限', 'err 备份失败：磁盘已满']) {
        const before = await toastCount(page);
        await page.click('#btnBackupNow');
        assert.equal(await nextToast(page, before), expected);
      }
    });
  });

  it('lists the backups, lists a new one after 立即备份, restores one with the dialog following it, and opens the folder', async () => {
    const restoredSettings = { backupEnabled: false, volume: 0.2, theme: 'dark', reRemindMinutes: 60 };
    await withSession({
      settings: { backupEnabled: false },
      files: {
        'backups/20250314-093005/plans.json': JSON.stringify({ version: 1, plans: [plan({ id: 'old' })] }),
        'backups/20250314-093005/settings.json': JSON.stringify(restoredSettings),
      },
      folders: ['backups/20250314-093005'],
    }, async (session, page) => {
      await openSettings(page);
      const rows = () => page.$$eval('#bkList .bk-row .bk-at', (cells) => cells.map((cell) => cell.textContent));
      await until(page, () => document.querySelectorAll('#bkList .bk-row').length === 1, null, 'the list');
      assert.equal(await page.textContent('#bkList .bk-title'), '历史备份（点击恢复）');
      assert.deepEqual(await rows(page), ['2025-03-14 09:30:05']);

      let before = await toastCount(page);
      await page.click('#btnBackupNow');
      assert.equal(await nextToast(page, before), 'ok 备份成功');
      await until(page, () => document.querySelectorAll('#bkList .bk-row').length === 2, null, 'the new set listed');

      before = await toastCount(page);
      await page.click('#bkList .bk-restore[data-name="20250314-093005"]');
      await page.click('.confirm-dialog [data-answer="yes"]');
      assert.equal(await nextToast(page, before), 'ok 已恢复备份');
      await until(page, () => document.getElementById('volLabel').textContent === '20%', null, 'the dialog shows the restored settings');
      assert.deepEqual([await page.inputValue('#sReRemind'), (await controls(page)).theme,
                        await page.evaluate(() => document.documentElement.dataset.theme)], ['60', ['dark'], 'dark']);
      await until(page, () => document.querySelectorAll('#bkList .bk-row').length === 3, null, 'the safety set listed');

      await page.click('#btnOpenBkDir');
      const opened = await session.waitFor((line) => line.type === 'open');
      assert.equal(opened.path, join(session.dataDir, 'backups'));
    });
  });

  it('closes with its button, a click beside it and Escape', async () => {
    await withSession({}, async (session, page) => {
      const hidden = () => until(page, () => document.getElementById('settingsModal').hidden, null, 'closed');
      await openSettings(page);
      await page.click('#settingsModalClose');
      await hidden();
      await openSettings(page);
      await page.mouse.click(5, 5);
      await hidden();
      await openSettings(page);
      await page.keyboard.press('Escape');
      await hidden();
    });
  });
});

describe('about box', { skip }, () => {
  it('shows the name, the version and what the program runs on', async () => {
    await withSession({}, async (session, page) => {
      await page.click('#btnAbout');
      await page.waitForSelector('#aboutModal.show');
      await until(page, () => document.querySelectorAll('#aboutMeta .about-meta-item').length === 4, null, 'the meta line');
      const texts = await page.evaluate(() => ({
        glyph: document.querySelector('#aboutModal .about-glyph').textContent,
        name: document.getElementById('aboutName').textContent,
        version: document.getElementById('about-ver').textContent,
        description: document.querySelector('#aboutModal .about-desc').innerText,
        meta: [...document.querySelectorAll('#aboutMeta .about-meta-item')].map((item) => item.textContent),
        author: document.querySelector('#aboutModal .about-author').textContent,
        button: document.getElementById('aboutCloseBtn').textContent,
      }));
      const info = await page.evaluate(() => window.api.appInfo());
      assert.deepEqual(texts, {
        glyph: 'V', name: 'Vaskel', version: `版本 ${info.version}`,
        description: '美观高效的工作计划提醒管理工具\n重要程度分色管理 · 到点弹窗与声音提醒 · 自动备份',
        meta: [`版本 ${info.version}`, 'Linux', '窗口框架 Chromium (browser shell)', `运行环境 ${info.node}`],
        author: '作者：Orlume', button: '确定',
      });
      await shoot(page, 'about-light.png');
      await page.click('#aboutCloseBtn');
      await until(page, () => document.getElementById('aboutModal').hidden, null, 'closed');
    });
  });
});

describe('completion review', { skip }, () => {
  it('counts today and this week under a pinned clock and lists the week latest first', async () => {
    // Wednesday 2025-03-12 15:00 in Shanghai; the week began on Monday the 10th.
    const at = (day, hour, minute = 0) => Date.UTC(2025, 2, day, hour - 8, minute);
    const now = at(12, 15);
    const plans = [
      plan({ id: 'open-today', title: '今日待办', remindAt: at(12, 18) }),
      plan({ id: 'daily', title: '每日站会', repeat: 'daily', remindAt: at(13, 9), lastDoneAt: new Date(at(12, 9)).toISOString() }),
      plan({ id: 'late', title: '逾期未办', remindAt: at(3, 9) }),
    ];
    const archive = [
      plan({ id: 'done-today', title: '<b>今日完成</b>', status: 'done', importance: 5, completedAt: at(12, 10, 30) }),
      plan({ id: 'done-monday', title: '周一完成', status: 'done', importance: 2, completedAt: at(10, 0, 0) }),
      plan({ id: 'done-sunday', title: '上周日完成', status: 'done', completedAt: at(9, 23, 59) }),
    ];
    await withSession({ clock: { time: now, pauseAt: now }, plans, archive }, async (session, page) => {
      await page.click('#btnReview');
      await page.waitForSelector('.review-dialog');
      const shown = await page.evaluate(() => ({
        figures: [...document.querySelectorAll('.review-dialog .rv-fig')].map((fig) => `${fig.querySelector('.rv-cap').textContent} ${fig.querySelector('.rv-num').textContent}`),
        sub: document.querySelector('.review-dialog .rv-sub').textContent,
        rows: [...document.querySelectorAll('.review-dialog .rv-item')].map((row) =>
          `${row.classList.contains('rv-today') ? '*' : ''}${row.querySelector('.rv-title').textContent} ${row.querySelector('.rv-when').textContent}`),
        colours: [...document.querySelectorAll('.review-dialog .rv-dot')].map((dot) => dot.getAttribute('style')),
      }));
      assert.deepEqual(shown, {
        figures: ['今日完成 2', '本周完成 3', '今日待办 2', '累计完成 3'],
        sub: '本周完成（3）',
        rows: ['*<b>今日完成</b> 2025-03-12 10:30', '周一完成 2025-03-10 00:00', '*每日站会 今日'],
        colours: ['background: var(--urgent)', 'background: var(--normal)', 'background: var(--medium)'],
      });
      await page.screenshot({ path: join(shots, 'review-light.png') });
      await page.click('.review-dialog button.primary');
      assert.equal(await page.$('.review-dialog'), null);
      await page.click('#btnReview');
      await page.click('.review-dialog [data-close].icon-btn');
      assert.equal(await page.$('.review-dialog'), null);
      await page.click('#btnReview');
      await page.mouse.click(5, 5);
      assert.equal(await page.$('.review-dialog'), null);
    });
  });

  it('tells an empty week', async () => {
    await withSession({}, async (session, page) => {
      await page.click('#btnReview');
      assert.equal(await page.textContent('.review-dialog .rv-empty'), '本周还没有完成的计划，去完成一条吧～');
      assert.deepEqual(await page.$$eval('.review-dialog .rv-num', (nums) => nums.map((num) => num.textContent)), ['0', '0', '0', '0']);
    });
  });
});
