// The tag manager against the real back end: every action checked in settings.json and the
// plan files, and the page's own refusals sent nowhere.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { plan } from '../fixtures/plans.mjs';
import { RECORD_INVOKES, ShellSession, browserShellBuilt, launchChromium, until } from './harness.mjs';

const skip = !browserShellBuilt() && 'the browser shell is not built (set VASKEL_BUILD)';
let browser;

before(async () => { if (!skip) browser = await launchChromium(); });
after(async () => { await browser?.close(); });

const DAY = 86400000;
const tag = (name, color = '#5B7CFA') => ({ name, color, noReport: false });

function seeded() {
  const now = Date.now();
  return {
    initScripts: [RECORD_INVOKES],
    settings: {
      tags: [tag('日常'), tag('会议'), tag('学习'), tag('出差')],
      tagIcons: { 会议: 'f-travel', 出差: 'f-health' },
    },
    plans: [
      plan({ id: 'p1', title: '周会', remindAt: now + DAY, tags: ['会议', '出差'] }),
      plan({ id: 'p2', title: '复盘', status: 'done', remindAt: now - DAY, tags: ['会议'] }),
      plan({ id: 'p3', title: '读书', remindAt: now + 2 * DAY, tags: ['学习'] }),
    ],
  };
}

async function withManager(options, body) {
  const session = await ShellSession.start(browser, options);
  try {
    const page = await session.mainPage();
    await page.click('#btnTagManage');
    await page.waitForSelector('#tagModal.show');
    await body(session, page);
    assert.deepEqual(session.pageErrors, []);
  } finally {
    await session.stop();
  }
}

// Every plan the program stored, open and done, by id.
function storedTags(session) {
  const plans = [...session.storedPlans(), ...(session.readJson('plans-archive.json')?.plans ?? [])];
  return Object.fromEntries(plans.map((stored) => [stored.id, stored.tags]));
}

const settingsFile = (session) => session.readJson('settings.json');
const tagNames = (settings) => settings.tags.map((each) => each.name);
const rowNames = (page) => page.locator('#tmList .tm-row').evaluateAll((rows) => rows.map((row) => row.dataset.name));
const lastToast = (page) => page.evaluate(() => {
  const toast = [...document.querySelectorAll('#toasts .toast')].at(-1);
  return toast ? `${toast.classList.contains('err') ? 'err' : 'ok'} ${toast.textContent}` : null;
});
const sent = (page, command) => page.evaluate((name) => window.__invokeLog.filter((entry) => entry === name).length, command);

// Types the new name over the old one and leaves the field. The field holds two characters,
// so longer texts are put in by script.
async function rename(page, from, to) {
  const field = page.locator(`#tmList .tm-row[data-name="${from}"] .tm-rename`);
  if (to.length <= 2) {
    await field.fill(to);
    await field.blur();
    return;
  }
  await field.evaluate((input, value) => {
    input.value = value;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, to);
}

async function toastSaying(page, text) {
  await until(page, (expected) => [...document.querySelectorAll('#toasts .toast')]
    .some((toast) => toast.textContent === expected), text, `toast ${text}`);
}

describe('tag manager', { skip }, () => {
  it('adds a tag with the default icon chosen for new tags', async () => {
    await withManager(seeded(), async (session, page) => {
      await page.click('#tmNewIcons [data-new-icon="f-travel"]');
      assert.equal(await lastToast(page), 'ok 新标签默认图标：出差');
      assert.equal(await page.getAttribute('#tmNewIcons .tm-ico.active', 'data-new-icon'), 'f-travel');
      await page.fill('#tmName', '客户');
      await page.click('#tmAdd');
      await toastSaying(page, '已添加标签「客户」');
      const settings = await session.waitForJson('settings.json', (file) => file.tagIcons?.客户 === 'f-travel');
      assert.deepEqual(tagNames(settings), ['日常', '会议', '学习', '出差', '客户']);
      assert.equal(await page.inputValue('#tmName'), '');
      assert.deepEqual(await rowNames(page), ['日常', '会议', '学习', '出差', '客户']);
      assert.ok(await page.locator('#tagNav [data-tag="客户"]').count(), 'the sidebar follows');
    });
  });

  it('refuses an empty name, a name taken, a long name and a sixteenth tag', async () => {
    await withManager(seeded(), async (session, page) => {
      await page.fill('#tmName', '   ');
      await page.click('#tmAdd');
      assert.equal(await lastToast(page), 'err 请填写标签名称');
      await page.fill('#tmName', '会议');
      await page.click('#tmAdd');
      assert.equal(await lastToast(page), 'err 添加失败：已存在同名标签');
      assert.equal(await sent(page, 'save_tag'), 0, 'refused on the page');
      // The field holds two characters; a longer name reaches the back end only by script.
      await page.evaluate(() => { document.getElementById('tmName').value = ' 三个字 '; });
      await page.click('#tmAdd');
      await toastSaying(page, '添加失败：标签名称不能为空且最多 2 个字');
      assert.deepEqual(tagNames(settingsFile(session)), ['日常', '会议', '学习', '出差']);
    });
    const full = seeded();
    full.settings.tags = [...'甲乙丙丁戊己庚辛壬癸子丑寅卯辰'].map((name) => tag(name));
    await withManager(full, async (session, page) => {
      await page.fill('#tmName', '巳');
      await page.click('#tmAdd');
      assert.equal(await lastToast(page), 'err 标签最多 15 个');
      assert.equal(await sent(page, 'save_tag'), 0);
    });
  });

  it('renames a tag in the list, in every plan, in its icon entry and in the filter', async () => {
    await withManager(seeded(), async (session, page) => {
      await page.evaluate(() => {
        document.getElementById('tagModal').hidden = true;
        document.querySelector('#tagNav [data-tag="会议"]').click();
        document.getElementById('tagModal').hidden = false;
      });
      await rename(page, '会议', '例会');
      await toastSaying(page, '已改名「会议」→「例会」，关联计划 2 条');
      const settings = await session.waitForJson('settings.json', (file) => tagNames(file).includes('例会') &&
                                                 file.tagIcons?.例会 === 'f-travel');
      assert.deepEqual(tagNames(settings), ['日常', '例会', '学习', '出差']);
      assert.deepEqual(settings.tagIcons, { 例会: 'f-travel', 出差: 'f-health' });
      await session.waitForJson('plans.json', () => storedTags(session).p2?.[0] === '例会');
      assert.deepEqual(storedTags(session), { p1: ['例会', '出差'], p2: ['例会'], p3: ['学习'] });
      assert.deepEqual(await page.locator('#tagNav .tag-chip.active').evaluateAll(
        (chips) => chips.map((chip) => chip.dataset.tag)), ['例会']);
    });
  });

  it('keeps the old name on a clash, and sends nothing for the same name or blanks', async () => {
    await withManager(seeded(), async (session, page) => {
      await rename(page, '学习', '出差');
      await toastSaying(page, '改名失败：已存在同名标签');
      assert.equal(await page.inputValue('#tmList .tm-row[data-name="学习"] .tm-rename'), '学习');
      for (const same of ['学习', '  ', ' 学习 ']) await rename(page, '学习', same);
      assert.equal(await page.inputValue('#tmList .tm-row[data-name="学习"] .tm-rename'), '学习');
      assert.equal(await sent(page, 'rename_tag'), 1);
      assert.deepEqual(tagNames(settingsFile(session)), ['日常', '会议', '学习', '出差']);
    });
  });

  it('moves a tag up and down, with the ends disabled', async () => {
    await withManager(seeded(), async (session, page) => {
      const disabled = () => page.locator('#tmList .tm-row').evaluateAll((rows) => rows.map((row) =>
        `${row.querySelector('[data-act="up"]').disabled ? 'x' : '↑'}${row.querySelector('[data-act="down"]').disabled ? 'x' : '↓'}`));
      assert.deepEqual(await disabled(), ['x↓', '↑↓', '↑↓', '↑x']);
      await page.click('#tmList .tm-row[data-name="日常"] [data-act="down"]');
      await until(page, () => document.querySelector('#tmList .tm-row').dataset.name === '会议');
      await page.click('#tmList .tm-row[data-name="出差"] [data-act="up"]');
      await until(page, () => document.querySelectorAll('#tmList .tm-row')[2].dataset.name === '出差');
      assert.deepEqual(tagNames(settingsFile(session)), ['会议', '日常', '出差', '学习']);
      assert.deepEqual(await page.locator('#tagNav .tag-chip').evaluateAll((chips) => chips.map((chip) => chip.dataset.tag)),
                       ['会议', '日常', '出差', '学习']);
    });
  });

  it('deletes a tag from the list, its plans, its icon entry and the filter, once confirmed', async () => {
    await withManager(seeded(), async (session, page) => {
      await page.evaluate(() => document.querySelector('#tagNav [data-tag="出差"]').click());
      await page.click('#tmList .tm-row[data-name="出差"] [data-act="delete"]');
      const confirm = page.locator('.confirm-dialog');
      assert.equal(await confirm.locator('.modal-title').textContent(), '删除标签');
      assert.equal(await confirm.locator('.confirm-text').textContent(),
                   '确定删除标签「出差」吗？所有计划上的该标签都会被移除（计划本身不受影响）。');
      await confirm.getByText('取消').click();
      assert.equal(await sent(page, 'delete_tag'), 0);
      await page.click('#tmList .tm-row[data-name="出差"] [data-act="delete"]');
      await page.locator('.confirm-dialog').getByText('删除', { exact: true }).click();
      await toastSaying(page, '已删除标签「出差」，关联计划 1 条');
      const settings = await session.waitForJson('settings.json', (file) => !file.tagIcons?.出差);
      assert.deepEqual(tagNames(settings), ['日常', '会议', '学习']);
      assert.deepEqual(settings.tagIcons, { 会议: 'f-travel' });
      await session.waitForJson('plans.json', () => storedTags(session).p1?.length === 1);
      assert.deepEqual(storedTags(session), { p1: ['会议'], p2: ['会议'], p3: ['学习'] });
      assert.equal(await page.locator('#tagNav .tag-chip.active').count(), 0);
      assert.equal(await page.locator('#tagNav .tag-clear').count(), 0);
    });
  });

  it('chooses an icon per tag in one open chooser; 其他 removes the entry', async () => {
    await withManager(seeded(), async (session, page) => {
      const row = (name) => page.locator(`#tmList .tm-row[data-name="${name}"]`);
      assert.equal(await row('学习').locator('.tm-ico-btn').getAttribute('title'), '更换图标（当前：学习）');
      assert.equal(await row('会议').locator('.tm-ico-btn').getAttribute('title'), '更换图标（当前：出差）');
      await row('学习').locator('.tm-ico-btn').click();
      assert.equal(await row('学习').locator('.tm-chooser .tm-ico.active').getAttribute('data-choose'), 'f-study');
      await row('会议').locator('.tm-ico-btn').click();
      assert.equal(await page.locator('#tmList .tm-chooser').count(), 1);
      assert.equal(await row('会议').locator('.tm-chooser').count(), 1);
      await row('会议').locator('.tm-ico-btn').click();
      assert.equal(await page.locator('#tmList .tm-chooser').count(), 0);

      await row('学习').locator('.tm-ico-btn').click();
      await row('学习').locator('.tm-chooser [data-choose="f-health"]').click();
      await toastSaying(page, '「学习」图标已设为「健康」');
      let settings = await session.waitForJson('settings.json', (file) => file.tagIcons?.学习 === 'f-health');
      assert.equal(await page.locator('#tmList .tm-chooser').count(), 0);
      assert.equal(await row('学习').locator('.tm-ico-btn').getAttribute('title'), '更换图标（当前：健康）');

      await row('学习').locator('.tm-ico-btn').click();
      await row('学习').locator('.tm-chooser [data-choose="f-other"]').click();
      await toastSaying(page, '「学习」图标已设为「其他」');
      settings = await session.waitForJson('settings.json', (file) => !('学习' in (file.tagIcons ?? {})));
      assert.deepEqual(settings.tagIcons, { 会议: 'f-travel', 出差: 'f-health' });
      // Without an entry the name's default icon shows again.
      assert.equal(await row('学习').locator('.tm-ico-btn').getAttribute('title'), '更换图标（当前：学习）');
    });
  });

  it('closes with "完成", the close button and Escape', async () => {
    await withManager(seeded(), async (session, page) => {
      for (const close of ['#tagModalDone', '#tagModalClose', 'Escape']) {
        if (close === 'Escape') await page.keyboard.press('Escape');
        else await page.click(close);
        await page.waitForSelector('#tagModal', { state: 'hidden' });
        await page.click('#btnTagManage');
        await page.waitForSelector('#tagModal.show');
      }
    });
  });
});
