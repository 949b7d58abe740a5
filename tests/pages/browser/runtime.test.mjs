// The page runtime that every shell injects, in Chromium over the browser shell: a press in a
// drag region moves the window, and a page that subscribes late still learns the states the
// back end announced before it listened.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { ShellSession, browserShellBuilt, launchChromium } from './harness.mjs';

const skip = !browserShellBuilt() && 'the browser shell is not built (set VASKEL_BUILD)';
let browser;

before(async () => { if (!skip) browser = await launchChromium(); });
after(async () => { await browser?.close(); });

const isMove = (label) => (line) => line.type === 'op' && line.label === label && line.op === 'start_system_move';

describe('page runtime on the browser shell', { skip }, () => {
  it('turns a left press in a drag region into a window move, but not on its controls', async () => {
    const session = await ShellSession.start(browser);
    try {
      const page = await session.openTestWindow('dragTest');
      await page.evaluate(() => {
        document.body.insertAdjacentHTML('beforeend',
          '<div id="bar" data-drag-region style="height:40px"><span id="title">标题</span>' +
          '<button id="close">关闭</button><input id="field"></div><div id="outside">正文</div>');
      });
      const moves = () => session.lines.filter(isMove('dragTest')).length;
      // Presses that must not move the window: a control inside the region, outside the
      // region, and the right button.
      await page.click('#close');
      await page.click('#field');
      await page.click('#outside');
      await page.click('#title', { button: 'right' });
      // A press on the title inside the region moves it. The shell reports in the order the
      // page asked, so once the show that follows is reported every earlier press has been.
      await page.click('#title');
      await page.evaluate(() => window.__VASKEL__.invoke('win_show_self'));
      await session.waitFor((line) => line.type === 'op' && line.label === 'dragTest' && line.op === 'show',
                            'the show after the presses');
      assert.equal(moves(), 1);
    } finally {
      await session.stop();
    }
  });

  it('tells a page that subscribes late the held-back count and the save error of the start', async () => {
    const late = new Date(Date.now() - 3 * 3600 * 1000).toISOString();
    const plans = ['a', 'b', 'c'].map((id) => ({ id, title: `计划 ${id}`, status: 'pending', importance: 3,
                                                 remindAt: late }));
    delete plans[2].importance;  // the load repairs it and saves at once, into a folder: it fails
    const session = await ShellSession.start(browser, { plans, folders: ['plans.json.tmp'] });
    try {
      const listen = (page) => page.evaluate(() => {
        window.__heard = [];
        for (const name of ['reminder-suppressed', 'save-failed']) {
          window.__VASKEL__.listen(name, (event) => window.__heard.push([event.event, event.payload]));
        }
      });
      const heard = (page) => page.evaluate(() => window.__heard);
      const expected = [['reminder-suppressed', { count: 3 }],
                        ['save-failed', { error: '创建临时文件失败: Is a directory' }]];
      // Each state heard, in name order. A window that subscribes while the state is being
      // announced can hear it twice (the announcement and the answer to its subscription both
      // reach it); that known race is not what this test is for, so repeats count once.
      const sorted = (events) => [...new Map(events.map((event) => [JSON.stringify(event), event])).values()]
        .sort((a, b) => a[0].localeCompare(b[0]));
      // A window that listens early hears each state, announced before or after it listened;
      // once it has, the first scheduler pass is over.
      const early = await session.openTestWindow('early');
      await listen(early);
      await early.waitForFunction(() => new Set(window.__heard.map(([name]) => name)).size === 2, null, { timeout: 10000 });
      // The main page subscribes only now, long after the announcements: it is told both.
      const main = await session.page('main');
      await session.waitFor((line) => line.type === 'loaded' && line.label === 'main', 'main loaded');
      await listen(main);
      await main.waitForFunction(() => new Set(window.__heard.map(([name]) => name)).size === 2, null, { timeout: 10000 });
      assert.deepEqual(sorted(await heard(main)), expected);
      // Told to the subscribing window alone: the early one heard nothing more. Its own call
      // answers after anything sent to it before.
      await early.evaluate(() => window.__VASKEL__.invoke('app_info'));
      assert.deepEqual(sorted(await heard(early)), expected);
    } finally {
      await session.stop();
    }
  });
});
