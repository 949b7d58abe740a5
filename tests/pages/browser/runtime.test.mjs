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
});
