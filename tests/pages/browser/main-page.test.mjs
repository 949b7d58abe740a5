// The main page's frame against the real back end: its start-up order and notices, the
// events it turns into toasts, the reload after "data-changed", the overdue notice, the
// control strip and the Escape key.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { INJECTION_TITLE, plan } from '../fixtures/plans.mjs';
import {
  RECORD_INVOKES, ShellSession, browserShellBuilt, launchChromium, runtimeWrapper, until,
} from './harness.mjs';

const skip = !browserShellBuilt() && 'the browser shell is not built (set VASKEL_BUILD)';
let browser;

before(async () => { if (!skip) browser = await launchChromium(); });
after(async () => { await browser?.close(); });

const MINUTE = 60000;
const DAY = 86400000;

function toastTexts(page) {
  return page.evaluate(() => [...document.querySelectorAll('#toasts .toast')]
    .map((toast) => `${toast.classList.contains('err') ? 'err' : toast.classList.contains('ok') ? 'ok' : '?'} ${toast.textContent}`));
}

async function withSession(options, body) {
  const session = await ShellSession.start(browser, options);
  try {
    await body(session);
    assert.deepEqual(session.pageErrors, []);
  } finally {
    await session.stop();
  }
}

describe('main page start-up', { skip }, () => {
  it('subscribes first, then loads, and tells what went wrong before, in order', async () => {
    await withSession({
      // The start-up's own launch-at-login step clears the error on this shell, so the
      // failure of an earlier start is put into the settings the page receives.
      initScripts: [RECORD_INVOKES, runtimeWrapper(`(command, args, invoke) =>
        command === 'get_settings'
          ? invoke(command, args).then((settings) => ({ ...settings, autoStartLastError: '无法写入自启项' }))
          : invoke(command, args)`)],
      files: { 'tombstones.json.corrupt-20240301-160000': '{' },
    }, async (session) => {
      const page = await session.mainPage();
      const log = await page.evaluate(() => window.__invokeLog);
      const at = (entry) => {
        const index = log.indexOf(entry);
        assert.ok(index >= 0, `${entry} in ${log.join(', ')}`);
        return index;
      };
      const subscriptions = ['save-failed', 'backup-result', 'drawer-date', 'reminder-suppressed',
                             'drawer-error', 'autostart-failed'].map((name) => at(`listen:${name}`));
      assert.deepEqual(subscriptions, [...subscriptions].sort((a, b) => a - b));
      assert.ok(Math.max(...subscriptions) < Math.min(at('list_plans'), at('get_settings')));
      assert.ok(at('get_settings') < at('app_info'));
      assert.ok(at('app_info') < at('data_corrupted_info'));
      assert.ok(at('data_corrupted_info') < at('listen:data-changed'));
      assert.ok(at('listen:data-changed') < at('listen:main-alert'));

      assert.deepEqual(await toastTexts(page), [
        'err 上次开机自启设置失败：无法写入自启项',
        'err 检测到数据文件曾损坏（已留存现场 1 份），建议从「设置-备份」恢复：tombstones.json.corrupt-20240301-160000',
      ]);
      assert.equal(await page.textContent('#app-ver'), 'v2.1.1');
      assert.equal(await page.evaluate(() => document.querySelector('.vs-btn.active').dataset.view), 'month');
      assert.deepEqual(await page.evaluate(() => ['monthView', 'weekView', 'planList', 'query-bar', 'main-head']
        .map((id) => document.getElementById(id).hidden)), [false, true, true, true, true]);
    });
  });

  it('shows the damaged-file notice once per set of files, across restarts', async () => {
    const notice = (count, names) =>
      `err 检测到数据文件曾损坏（已留存现场 ${count} 份），建议从「设置-备份」恢复：${names}`;
    const first = 'plans.json.corrupt-20240301-160000';
    const second = 'settings.json.corrupt-20240302-090000';
    const session = await ShellSession.start(browser, { files: { [first]: '{' } });
    try {
      let page = await session.mainPage();
      assert.deepEqual(await toastTexts(page), [notice(1, first)]);
      assert.equal(await page.evaluate(() => localStorage.getItem('kesto_corrupt_seen')), first);

      await session.restart();
      page = await session.mainPage();
      assert.deepEqual(await toastTexts(page), [], 'the same set: no notice');

      await session.restart({ files: { [second]: '{' } });
      page = await session.mainPage();
      assert.deepEqual(await toastTexts(page), [notice(2, `${first}；${second}`)]);

      await session.restart();
      page = await session.mainPage();
      assert.deepEqual(await toastTexts(page), []);
      assert.deepEqual(session.pageErrors, []);
    } finally {
      await session.stop();
    }
  });

  it('goes on with empty data when the start-up load fails', async () => {
    const failing = runtimeWrapper(`(command, args, invoke) =>
      command === 'list_plans' ? Promise.reject('存储被锁定') : invoke(command, args)`);
    await withSession({ initScripts: [failing], plans: [plan({ title: '看不到' })] }, async (session) => {
      const page = await session.mainPage();
      assert.deepEqual(await toastTexts(page), ['err 启动读取数据失败：存储被锁定']);
      assert.equal(await page.textContent('#sideTotal'), '0 条');
    });
  });
});

describe('main page events', { skip }, () => {
  it('turns save, backup, drawer and autostart events into their toasts', async () => {
    await withSession({ clock: true }, async (session) => {
      const page = await session.mainPage();
      await session.context.clock.pauseAt(Date.now() + MINUTE);
      const emit = async (event, payload, expected) => {
        const before = (await toastTexts(page)).length;
        session.send({ op: 'emit', event, payload });
        // An event that shows nothing is followed by one that does, so its absence is seen.
        session.send({ op: 'emit', event: 'drawer-error', payload: '—' });
        const texts = await until(page, (count) => {
          const all = [...document.querySelectorAll('#toasts .toast')];
          return all.length > count && all.at(-1).textContent === '—' && all.length;
        }, before, `${event} handled`);
        const shown = (await toastTexts(page)).slice(before, texts - 1);
        assert.deepEqual(shown, expected, `${event} ${JSON.stringify(payload)}`);
      };
      await emit('save-failed', { error: null }, []);
      await emit('save-failed', { error: '磁盘已满' },
                 ['err 保存失败：磁盘已满（请检查磁盘空间/目录权限，修复后自动恢复）']);
      await emit('save-failed', { error: null }, ['ok 数据已恢复保存']);
      await emit('backup-result', { ok: true, name: '20240301-160000' }, ['ok 备份成功']);
      await emit('backup-result', { ok: true, skipped: true }, []);
      await emit('backup-result', { ok: false, error: '磁盘已满' }, ['err 备份失败：磁盘已满']);
      await emit('backup-result', { ok: false }, ['err 备份失败：未知原因，请检查磁盘空间与目录权限']);
      await emit('drawer-error', '创建抽屉窗口失败：<b>x</b>', ['err 创建抽屉窗口失败：<b>x</b>']);
      await emit('autostart-failed', null,
                 ['err 开机自启设置失败：请保持程序位置不变，或改用安装包版本以获得稳定自启']);

      // With the settings switch on, it is turned off and the setting stored first.
      await page.evaluate(() => { document.getElementById('sAutoStart').checked = true; });
      await page.evaluate(() => window.api.updateSettings({ autoStart: true }));
      const before = (await toastTexts(page)).length;
      session.send({ op: 'emit', event: 'autostart-failed' });
      await until(page, (count) => document.querySelectorAll('#toasts .toast').length > count, before);
      assert.deepEqual((await toastTexts(page)).slice(before),
                       ['err 开机自启设置失败：请保持程序位置不变，或改用安装包版本以获得稳定自启']);
      assert.equal(await page.evaluate(() => document.getElementById('sAutoStart').checked), false);
      await session.waitForJson('settings.json', (settings) => settings.autoStart === false);

      // Toasts fade after 2.6 s and are gone 320 ms later.
      const count = (await toastTexts(page)).length;
      await session.context.clock.runFor(2600);
      assert.equal(await page.locator('#toasts .toast.out').count(), count);
      await session.context.clock.runFor(320);
      assert.equal(await page.locator('#toasts .toast').count(), 0);
    });
  });

  it('reloads the plans once, 60 ms after the last of ten quick "data-changed"', async () => {
    await withSession({ clock: true, plans: [plan({ title: '一' })] }, async (session) => {
      const page = await session.mainPage();
      await session.context.clock.pauseAt(Date.now() + MINUTE);
      await page.evaluate(() => {
        window.__seen = 0;
        window.__reloads = 0;
        window.api.onDataChanged(() => { window.__seen += 1; });
        const listPlans = window.api.listPlans;
        window.api.listPlans = () => { window.__reloads += 1; return listPlans(); };
      });
      for (let i = 1; i <= 10; i += 1) {
        session.send({ op: 'emit', event: 'data-changed' });
        await until(page, (n) => window.__seen === n, i, `event ${i}`);
        if (i < 10) await session.context.clock.runFor(50);
      }
      await session.context.clock.runFor(59);
      assert.equal(await page.evaluate(() => window.__reloads), 0);
      await session.context.clock.runFor(1);
      await until(page, () => window.__reloads === 1, null, 'one reload');

      // A real change: the back end's own event brings the new plan into the sidebar.
      await page.evaluate(() => window.api.addPlan({ title: '二' }));
      await until(page, () => window.__seen === 11, null, 'the change event');
      await session.context.clock.runFor(60);
      await until(page, () => document.getElementById('sideTotal').textContent === '2 条', null, 'redrawn');
      assert.equal(await page.evaluate(() => window.__reloads), 2);
    });
  });
});

describe('main page overdue notice', { skip }, () => {
  const now = Date.now();
  const plans = [
    plan({ id: 'b', title: '昨天的', remindAt: now - DAY, ackAt: new Date(now).toISOString() }),
    plan({ id: 'a', title: INJECTION_TITLE, remindAt: now - 9 * DAY, ackAt: new Date(now).toISOString() }),
    plan({ id: 'c', title: '已完成', status: 'done', remindAt: now - 2 * DAY }),
    plan({ id: 'd', title: '明天', remindAt: now + DAY }),
  ];

  it('lists the overdue plans, oldest first, and "查看今日计划" opens today\'s list', async () => {
    await withSession({ plans }, async (session) => {
      const page = await session.mainPage();
      const notice = page.locator('.modal-mask.show .overdue-notice');
      assert.equal(await notice.locator('.od-lead').textContent(), '你有 2 条逾期未完成的计划：');
      assert.deepEqual(await notice.locator('.od-item').evaluateAll((items) => items.map((item) => [
        item.querySelector('.od-title').textContent, item.querySelector('.od-label').textContent])),
      [[INJECTION_TITLE, '逾期 9 天'], ['昨天的', '昨天到期']]);
      assert.equal(await page.evaluate(() => document.querySelectorAll('.od-list img').length), 0);
      assert.equal(await page.evaluate(() => window.__injected), undefined);

      await notice.getByText('查看今日计划').click();
      assert.equal(await page.locator('.modal-mask').evaluateAll((masks) => masks.filter((m) => !m.id).length), 0);
      assert.equal(await page.evaluate(() => document.querySelector('.vs-btn.active').dataset.view), 'list');
      assert.deepEqual(await page.evaluate(() => ['monthView', 'planList', 'query-bar', 'main-head', 'main-head-text']
        .map((id) => document.getElementById(id).hidden)), [true, false, false, false, false]);
      assert.equal(await page.textContent('#catTitle'), '今日计划');
    });
  });

  it('leaves the month view with "稍后处理" or a click on the veil', async () => {
    for (const close of ['button', 'veil']) {
      await withSession({ plans }, async (session) => {
        const page = await session.mainPage();
        if (close === 'button') await page.getByText('稍后处理').click();
        else await page.locator('.modal-mask.show').click({ position: { x: 5, y: 5 } });
        assert.equal(await page.locator('.overdue-notice').count(), 0, close);
        assert.equal(await page.evaluate(() => document.querySelector('.vs-btn.active').dataset.view), 'month');
      });
    }
  });

  it('does not come without overdue plans', async () => {
    await withSession({ plans: [plans[2], plans[3]] }, async (session) => {
      const page = await session.mainPage();
      assert.equal(await page.locator('.overdue-notice').count(), 0);
    });
  });
});

describe('main page control strip and Escape', { skip }, () => {
  it('moves the list by one day at most each way and names the steps of each view', async () => {
    await withSession({}, async (session) => {
      const page = await session.mainPage();
      const strip = () => page.evaluate(() => ['hcPrev', 'hcNext', 'hcToday'].map((id) => {
        const button = document.getElementById(id);
        return `${button.title}${button.disabled ? ' (disabled)' : ''}`;
      }));
      assert.deepEqual(await strip(), ['上个月', '下个月', '回到本月']);
      await page.click('.vs-btn[data-view="week"]');
      assert.deepEqual(await strip(), ['上一周', '下一周', '回到本周']);
      await page.click('.vs-btn[data-view="list"]');
      assert.deepEqual(await strip(), ['昨日计划', '明日计划', '回到今天']);
      await page.click('#hcPrev');
      assert.deepEqual(await strip(), ['昨日计划 (disabled)', '明日计划', '回到今天']);
      await page.click('#hcNext');
      await page.click('#hcNext');
      assert.deepEqual(await strip(), ['昨日计划', '明日计划 (disabled)', '回到今天']);
      await page.click('#hcToday');
      assert.deepEqual(await strip(), ['昨日计划', '明日计划', '回到今天']);
    });
  });

  it('cancels the topmost dynamic dialog first, then closes the page dialogs in order', async () => {
    const now = Date.now();
    await withSession({ plans: [plan({ remindAt: now - DAY, ackAt: new Date(now).toISOString() })] },
                      async (session) => {
      const page = await session.mainPage();
      const shown = () => page.evaluate(() => [...document.querySelectorAll('.modal-mask')]
        .filter((mask) => !mask.hidden).map((mask) => mask.id || mask.querySelector('.modal').className));
      // The tag manager under the overdue notice, then a confirmation above both.
      await page.evaluate(() => {
        document.getElementById('btnTagManage').click();
        document.getElementById('planModal').hidden = false;
        document.querySelector('#tmList [data-act="delete"]').click();
      });
      assert.deepEqual(await shown(), ['planModal', 'tagModal', 'modal modal-sm overdue-notice',
                                       'modal modal-sm confirm-dialog']);
      await page.keyboard.press('Escape');
      assert.deepEqual(await shown(), ['planModal', 'tagModal', 'modal modal-sm overdue-notice']);
      await page.keyboard.press('Escape');
      assert.deepEqual(await shown(), ['planModal', 'tagModal']);
      await page.keyboard.press('Escape');
      await until(page, () => document.getElementById('planModal').hidden, null, 'plan form closed');
      assert.deepEqual(await shown(), ['tagModal']);
      await page.keyboard.press('Escape');
      await until(page, () => document.getElementById('tagModal').hidden, null, 'tag manager closed');
      // The cancelled confirmation deleted nothing.
      assert.ok(session.readJson('settings.json') === null ||
                session.readJson('settings.json').tags.some((tag) => tag.name === '日常'));
    });
  });

  it('toggles maximise on a double click of the title bar, not of its buttons', async () => {
    await withSession({}, async (session) => {
      const page = await session.mainPage();
      const toggles = () => session.lines.filter((line) => line.type === 'op' && line.label === 'main' &&
                                                 /maximize/.test(line.op)).length;
      await page.dblclick('.tb-name');
      await session.waitFor((line) => line.type === 'op' && line.op === 'maximize', 'maximize');
      await page.dblclick('#btnAbout');
      await page.dblclick('.tb-brand', { position: { x: 2, y: 2 } });
      await session.waitFor((line) => line.type === 'op' && line.op === 'unmaximize', 'unmaximize');
      assert.equal(toggles(), 2);
    });
  });
});
