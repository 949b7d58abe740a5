// The JSON export dialog, the JSON import and the backup list against the real back end,
// with the file dialogs answered through the browser shell's script: the texts, the proposed
// names, the range ends in a set time zone checked on the file written, the toasts, and a
// restore that brings the set's plans and tags onto the page. Screenshots (light and dark)
// go to $VASKEL_BUILD/pages-chromium/.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { repoRoot } from '../unit/page_sandbox.mjs';
import { browserShellBuilt, launchChromium, runtimeWrapper, until } from './harness.mjs';
import { toastStarting, toastsOnScreen, withMainPage } from './plans-kit.mjs';

const skip = !browserShellBuilt() && 'the browser shell is not built (set VASKEL_BUILD)';
let browser;

before(async () => { if (!skip) browser = await launchChromium(); });
after(async () => { await browser?.close(); });

const ZONE = 'Asia/Shanghai';
const shots = resolve(repoRoot, process.env.VASKEL_BUILD || 'build/release', 'pages-chromium');
const two = (number) => String(number).padStart(2, '0');

// Today in Shanghai (UTC+8 all year) as YYYYMMDD, and its year.
function shanghaiToday() {
  const date = new Date(Date.now() + 8 * 3600000);
  return { stamp: `${date.getUTCFullYear()}${two(date.getUTCMonth() + 1)}${two(date.getUTCDate())}`, year: date.getUTCFullYear() };
}

const recent = new Date(Date.now() - 2 * 86400000).toISOString();
const old = new Date(Date.now() - 40 * 86400000).toISOString();

function plan(id, title, { remindAt = null, updatedAt = recent, tags = [] } = {}) {
  const record = { id, title, status: 'pending', importance: 3, tags, createdAt: old, updatedAt };
  if (remindAt) record.remindAt = remindAt;
  return record;
}

// Around June 2025 in Shanghai: the first and the last instant of the month, and one
// millisecond-second outside each end.
const EDGE_PLANS = [
  plan('may-end', '五月最后一刻', { remindAt: '2025-05-31T15:59:59.000Z', updatedAt: old }),
  plan('june-start', '六月第一刻', { remindAt: '2025-05-31T16:00:00.000Z', updatedAt: old }),
  plan('june-end', '六月最后一刻', { remindAt: '2025-06-30T15:59:59.000Z', updatedAt: old }),
  plan('july-start', '七月第一刻', { remindAt: '2025-06-30T16:00:00.000Z', updatedAt: old }),
  plan('undated', '没有提醒时间'),
];

const withSession = (options, body) => withMainPage(browser, {
  timezoneId: ZONE, ...options, initScripts: [PAGE_HELPERS, ...(options.initScripts || [])],
}, body);

// What the main page holds: the titles of its plans, the names of its tags.
const PAGE_HELPERS = `window.pagePlans = async () => (await import('./js/main/state.js')).pageState.plans.map((plan) => plan.title);
window.pageTags = async () => (await import('./js/main/state.js')).pageState.tags.map((tag) => tag.name);`;
const pageTags = (page) => page.evaluate(() => window.pageTags());

const dialogLines = (session) => session.lines.filter((line) => line.type === 'dialog');

async function openExport(page) {
  await page.click('#btnExportJson');
  await page.waitForSelector('#exportModal.show');
}
const exportClosed = (page) => until(page, () => document.getElementById('exportModal').hidden, null, 'export dialog closed');

// Once every open dialog's fade-in is over.
async function shoot(page, name) {
  await until(page, () => [...document.querySelectorAll('.modal-mask.show')]
    .every((mask) => getComputedStyle(mask).opacity === '1' && getComputedStyle(mask.firstElementChild).transform === 'none'),
  null, 'dialog settled');
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: join(shots, name) });
}

describe('JSON export dialog', { skip }, () => {
  it('shows its choices and exports the recent changes under the proposed name', async () => {
    await withSession({ plans: [plan('a', '最近改过'), plan('b', '很久没动', { updatedAt: old })] }, async (session, page) => {
      assert.equal(await page.getAttribute('#btnExportJson', 'title'), '导出全部计划到 JSON 文件（不会删除现有数据）');
      await openExport(page);
      const texts = await page.evaluate(() => ({
        title: document.getElementById('exportModalTitle').textContent,
        tip: document.querySelector('.ex-tip').textContent,
        bold: document.querySelector('.ex-tip b').textContent,
        options: [...document.querySelectorAll('.export-opt')].map((button) => `${button.dataset.days}|${button.innerText.replace(/\n+/g, '|')}`),
        years: [...document.getElementById('exYear').options].map((option) => option.textContent),
        year: document.getElementById('exYear').value,
        months: [...document.getElementById('exMonth').options].map((option) => `${option.value}:${option.textContent}`),
        granularity: [...document.getElementById('exGran').options].map((option) => `${option.value}:${option.textContent}`),
      }));
      const { year, stamp } = shanghaiToday();
      assert.equal(texts.title, '导出 JSON');
      assert.equal(texts.tip, '选择要带哪些计划。首次同步或换设备请选「全部」，否则对方会缺早期数据。');
      assert.equal(texts.bold, '首次同步或换设备请选「全部」');
      assert.deepEqual(texts.options, ['0|全部计划|完整备份 · 首次同步、换设备选这个', '7|最近 7 天改过的|只带近期变动 · 文件最小、传输最快',
                                       '30|最近 30 天改过的|折中 · 兼顾完整与体积']);
      assert.equal(texts.years.length, 26);
      assert.deepEqual([texts.years[0], texts.years[25]], [`${year + 5} 年`, `${year - 20} 年`]);
      assert.equal(texts.year, String(year));
      assert.deepEqual([texts.months[0], texts.months[11]], ['1:01 月', '12:12 月']);
      assert.deepEqual(texts.granularity, ['month:按月', 'year:按年']);
      assert.equal(await page.isDisabled('#exMonth'), false);
      await page.selectOption('#exGran', 'year');
      assert.equal(await page.isDisabled('#exMonth'), true);
      await page.selectOption('#exGran', 'month');
      await shoot(page, 'export-json-light.png');

      const target = join(session.dataHome, '近期.json');
      session.send({ op: 'dialog_answer', path: target });
      await page.click('.export-opt[data-days="7"]');
      await exportClosed(page);
      await toastStarting(page, '已导出');
      assert.deepEqual(await toastsOnScreen(page), ['ok 已导出 1 条计划（含全部字段）']);
      const [dialog] = dialogLines(session);
      assert.deepEqual([dialog.kind, dialog.title, dialog.proposed], ['save', '导出 JSON（原生备份）', `Vaskel数据-${stamp}-近7天.json`]);
      const written = JSON.parse(readFileSync(target, 'utf8'));
      assert.deepEqual(written.plans.map((record) => record.id), ['a']);
      assert.equal(written.count, 1);
    });
  });

  it('exports a local month or year with both ends included, and refuses a range without plans', async () => {
    await withSession({ plans: EDGE_PLANS }, async (session, page) => {
      const { stamp } = shanghaiToday();
      await openExport(page);
      await page.selectOption('#exYear', '2025');
      await page.selectOption('#exMonth', '6');
      const june = join(session.dataHome, 'june.json');
      session.send({ op: 'dialog_answer', path: june });
      await page.click('#btnExportRange');
      await toastStarting(page, '已导出');
      await exportClosed(page);
      assert.deepEqual(JSON.parse(readFileSync(june, 'utf8')).plans.map((record) => record.id), ['june-start', 'june-end']);
      assert.equal(dialogLines(session)[0].proposed, `Vaskel数据-${stamp}-2025年06月.json`);

      await openExport(page);
      await page.selectOption('#exGran', 'year');
      await page.selectOption('#exYear', '2025');
      const whole = join(session.dataHome, 'year.json');
      session.send({ op: 'dialog_answer', path: whole });
      await page.click('#btnExportRange');
      await exportClosed(page);
      await until(page, () => document.querySelectorAll('#toasts .toast').length >= 2, null, 'second toast');
      assert.deepEqual(JSON.parse(readFileSync(whole, 'utf8')).plans.map((record) => record.id),
                       ['may-end', 'june-start', 'june-end', 'july-start']);
      assert.equal(dialogLines(session)[1].proposed, `Vaskel数据-${stamp}-2025年.json`);

      // No plan reminded in 2024: refused on the page, the dialog stays open, nothing is asked.
      await openExport(page);
      await page.selectOption('#exYear', '2024');
      await page.click('#btnExportRange');
      await toastStarting(page, '所选时间范围内没有带提醒时间的计划');
      assert.equal((await toastsOnScreen(page)).at(-1), 'err 所选时间范围内没有带提醒时间的计划');
      assert.equal(await page.isVisible('#exportModal'), true);
      assert.equal(dialogLines(session).length, 2);
    });
  });

  it('stays silent on a cancel, tells a failing write, and closes by its button, the veil and Escape', async () => {
    await withSession({ plans: [plan('a', '计划')] }, async (session, page) => {
      await openExport(page);
      await page.click('.export-opt[data-days="0"]');
      await session.waitFor((line) => line.type === 'dialog');
      assert.equal(dialogLines(session)[0].proposed, `Vaskel数据-${shanghaiToday().stamp}.json`);
      await exportClosed(page);
      assert.deepEqual(await toastsOnScreen(page), []);

      await openExport(page);
      session.send({ op: 'dialog_answer', path: join(session.dataHome, 'missing', 'x.json') });
      await page.click('.export-opt[data-days="30"]');
      await toastStarting(page, '导出失败：');
      assert.match((await toastsOnScreen(page)).at(-1), /^err 导出失败：创建临时文件失败: /);

      await openExport(page);
      await page.click('#exportModalClose');
      await exportClosed(page);
      await openExport(page);
      await page.mouse.click(10, 10);
      await exportClosed(page);
      await openExport(page);
      await page.keyboard.press('Escape');
      await exportClosed(page);
    });
  });
});

describe('JSON import', { skip }, () => {
  it('merges a file and reports the counters, the new tag and the checksum warning', async () => {
    await withSession({
      plans: [plan('local', '本地计划', { updatedAt: '2025-06-10T00:00:00.000Z' })],
      tombstones: [{ id: 'dead', deletedAt: '2025-06-10T00:00:00.000Z', updatedAt: '2025-06-10T00:00:00.000Z' }],
      settings: { tags: [{ name: '会议', color: '#5B7CFA' }] },
    }, async (session, page) => {
      assert.equal(await page.getAttribute('#btnImportJson', 'title'), '从 JSON 文件合并导入计划（新增/更新，不会清空现有数据）');
      const file = join(session.dataHome, 'in.json');
      writeFileSync(file, JSON.stringify({
        count: 99, checksum: '0'.repeat(64),
        plans: [plan('new', '来自另一台', { tags: ['出差'] }), plan('local', '旧副本', { updatedAt: '2025-06-01T00:00:00.000Z' }),
                plan('dead', '已删的', { updatedAt: '2025-06-02T00:00:00.000Z' }), { title: ' ' }],
      }));
      session.send({ op: 'dialog_answer', path: file });
      await page.click('#btnImportJson');
      await toastStarting(page, '导入完成');
      await until(page, () => document.querySelectorAll('#toasts .toast').length === 2, null, 'both toasts');
      assert.deepEqual(await toastsOnScreen(page), [
        'ok 导入完成：新增 1 条，更新 0 条，保留本地 1 条（本地更新），跳过 1 条无效，拦截 1 条已删数据（未复活）',
        'err 提示：该文件校验和未通过（可能传输中被动过），已按内容导入，请核对数据是否完整',
      ]);
      const [dialog] = dialogLines(session);
      assert.deepEqual([dialog.kind, dialog.title], ['open', '导入 JSON（原生备份）']);
      // The plans follow "data-changed"; the new tag came with the settings.
      await until(page, (title) => pagePlans().then((plans) => plans.includes(title)), '来自另一台', 'the imported plan held');
      assert.ok((await pageTags(page)).includes('出差'));
      assert.deepEqual(session.storedPlans().map((record) => record.id), ['local', 'new']);
      assert.ok(session.lines.length > 0);
    });
  });

  it('stays silent on a cancel and tells a refused file or a failed call', async () => {
    await withSession({
      plans: [plan('local', '本地计划')],
      initScripts: [runtimeWrapper(`(command, args, invoke) => {
        if (command === 'import_json' && window.__failImport) return Promise.reject('通道断开');
        return invoke(command, args);
      }`)],
    }, async (session, page) => {
      await page.click('#btnImportJson');
      await session.waitFor((line) => line.type === 'dialog');
      assert.deepEqual(await toastsOnScreen(page), []);

      const file = join(session.dataHome, 'empty.json');
      writeFileSync(file, '{"plans":[]}');
      session.send({ op: 'dialog_answer', path: file });
      await page.click('#btnImportJson');
      await toastStarting(page, '导入失败：');
      assert.deepEqual(await toastsOnScreen(page), ['err 导入失败：文件里没有任何计划（可能是空导出，或文件被改过）']);

      await page.evaluate(() => { window.__failImport = true; });
      await page.click('#btnImportJson');
      await until(page, () => document.querySelectorAll('#toasts .toast').length === 2, null, 'second toast');
      assert.equal((await toastsOnScreen(page)).at(-1), 'err 导入失败：通道断开');
    });
  });
});

// The list mounted as the settings dialog will mount it, inside a dialog of its own.
async function mountList(page) {
  await page.evaluate(async () => {
    const { mountRestoreList } = await import('./js/main/restore-list.js');
    const { openDialog } = await import('./js/ui/modal.js');
    const { html } = await import('./js/lib/html.js');
    const mask = openDialog({ content: html`<div class="modal-head"><h3 class="modal-title">备份</h3></div><div class="modal-body"><div id="bkListProbe"></div></div>` });
    mask.id = 'bkTestDialog';
    window.__restored = 0;
    window.__restoreList = mountRestoreList(document.getElementById('bkListProbe'), { onRestored: () => { window.__restored += 1; } });
  });
  await until(page, () => document.getElementById('bkListProbe').childElementCount > 0, null, 'list loaded');
}
const listRows = (page) => page.evaluate(() => [...document.querySelectorAll('#bkListProbe .bk-row')]
  .map((row) => [...row.children].map((cell) => cell.textContent).join('|')));

// Without it the program makes a start-up set of its own.
const NO_STARTUP_SET = { backupEnabled: false };

function backupSet(name, plans, extra = {}) {
  return {
    [`backups/${name}/plans.json`]: JSON.stringify({ version: 1, plans }),
    ...Object.fromEntries(Object.entries(extra).map(([file, text]) => [`backups/${name}/${file}`, text])),
  };
}

describe('backup list', { skip }, () => {
  it('lists the sets and restores one after asking, bringing its plans and tags onto the page', async () => {
    await withSession({
      plans: [plan('live', '现在的计划')],
      settings: NO_STARTUP_SET,
      folders: ['backups/20250314-093005', 'backups/startup-20250101-000000', 'backups/broken'],
      files: {
        ...backupSet('20250314-093005', [plan('restored', '备份里的计划', { tags: ['旧标签'] })],
                     { 'settings.json': JSON.stringify({ tags: [{ name: '旧标签', color: '#5B7CFA' }] }) }),
        ...backupSet('startup-20250101-000000', []),
        'backups/broken/plans.json': '{"plans":[',
      },
    }, async (session, page) => {
      await mountList(page);
      assert.equal(await page.textContent('#bkListProbe .bk-title'), '历史备份（点击恢复）');
      assert.deepEqual(await listRows(page), ['startup-20250101-000000|0 条计划|恢复', 'broken|0 条计划|恢复',
                                              '2025-03-14 09:30:05|1 条计划|恢复']);
      await shoot(page, 'backup-list-light.png');

      // Mounted again, as a dialog opened anew does: its buttons still ask once and restore once.
      await page.evaluate(async () => {
        const { mountRestoreList } = await import('./js/main/restore-list.js');
        window.__restoreList = mountRestoreList(document.getElementById('bkList'), { onRestored: () => { window.__restored += 1; } });
      });
      await until(page, () => document.querySelectorAll('#bkList .bk-row').length === 3, null, 'listed again');

      // Asked first; "取消" changes nothing.
      await page.click('#bkListProbe .bk-restore[data-name="20250314-093005"]');
      await page.waitForSelector('.confirm-dialog');
      assert.equal(await page.locator('.confirm-dialog').count(), 1);
      assert.equal(await page.textContent('.confirm-dialog .confirm-text'),
                   '确定用备份「20250314-093005」覆盖当前数据吗？当前数据会先自动备份一份。');
      assert.equal(await page.textContent('.confirm-dialog [data-answer="yes"]'), '恢复');
      await page.click('.confirm-dialog [data-answer="no"]');
      assert.deepEqual(session.storedPlans().map((record) => record.id), ['live']);

      await page.click('#bkListProbe .bk-restore[data-name="20250314-093005"]');
      await page.click('.confirm-dialog [data-answer="yes"]');
      await toastStarting(page, '已恢复备份');
      await until(page, () => pagePlans().then((plans) => plans.join() === '备份里的计划'), null, 'the restored plans held');
      assert.ok((await pageTags(page)).includes('旧标签'));
      assert.equal(await page.evaluate(() => window.__restored), 1);
      // The list came again, now with the safety set of the data before.
      await until(page, () => document.querySelectorAll('#bkListProbe .bk-row').length === 4, null, 'safety set listed');
      assert.deepEqual(session.storedPlans().map((record) => record.id), ['restored']);

      await page.click('#bkListProbe .bk-restore[data-name="broken"]');
      await page.click('.confirm-dialog [data-answer="yes"]');
      await toastStarting(page, '恢复失败：');
      assert.match((await toastsOnScreen(page)).at(-1), /^err 恢复失败：备份已损坏，无法恢复: /);
      assert.equal(await page.evaluate(() => window.__restored), 1);
    });
  });

  it('says when there is no backup or the list cannot be loaded', async () => {
    await withSession({
      settings: NO_STARTUP_SET,
      initScripts: [runtimeWrapper(`(command, args, invoke) => {
        if (command === 'list_backups' && window.__failList) return Promise.reject('通道断开');
        return invoke(command, args);
      }`)],
    }, async (session, page) => {
      await mountList(page);
      assert.equal(await page.textContent('#bkListProbe'), '暂无备份');
      await page.evaluate(() => { window.__failList = true; return window.__restoreList.refresh(); });
      assert.equal(await page.textContent('#bkListProbe'), '备份列表加载失败，请重试');
      assert.ok(session.consoleLines.some((line) => line.text.startsWith('[backup] 加载备份列表失败')));
    });
  });
});

describe('JSON export and backup list in the dark theme', { skip }, () => {
  it('keeps their layout', async () => {
    await withSession({
      settings: { ...NO_STARTUP_SET, theme: 'dark' },
      folders: ['backups/20250314-093005'],
      files: backupSet('20250314-093005', [plan('x', '备份')]),
    }, async (session, page) => {
      await openExport(page);
      await shoot(page, 'export-json-dark.png');
      await page.keyboard.press('Escape');
      await exportClosed(page);
      await mountList(page);
      await shoot(page, 'backup-list-dark.png');
    });
  });
});
