// The bridge in Chromium over the browser shell and the real back end: the conformance suite,
// the channel's guards (invoke key, Origin), and the page-side helpers in a real DOM.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import net from 'node:net';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';

import { ShellSession, browserShellBuilt, launchChromium } from './harness.mjs';
import { isExpectedMissing, unregisteredCommands } from './unregistered_commands.mjs';

const skip = !browserShellBuilt() && 'the browser shell is not built (set VASKEL_BUILD)';
let browser;

before(async () => { if (!skip) browser = await launchChromium(); });
after(async () => { await browser?.close(); });

describe('bridge on the browser shell', { skip }, () => {
  it('passes the conformance suite (checks needing listed unregistered commands are todo)', async (t) => {
    const session = await ShellSession.start(browser);
    try {
      const page = await session.openTestWindow('bridgeTest');
      const checks = await page.evaluate((unregistered) => window.__bridgeSuite.run({ unregistered }),
                                         unregisteredCommands);
      assert.ok(checks.length >= 8, `only ${checks.length} checks ran`);
      for (const result of checks) {
        if (result.pending) {
          await t.test(result.name, { todo: result.detail }, () => {});
          continue;
        }
        await t.test(result.name, () => assert.ok(result.ok, result.detail));
      }
    } finally {
      await session.stop();
    }
  });

  it('stores a plan added in the page in plans.json', async (t) => {
    const session = await ShellSession.start(browser);
    try {
      const page = await session.openTestWindow('bridgeTest');
      const stored = await page.evaluate(() => window.api.addPlan({ title: '写周报', importance: 5 })
          .catch((error) => ({ refused: error })));
      if (isExpectedMissing(stored.refused, 'add_plan')) {
        t.todo('needs add_plan');
        return;
      }
      assert.equal(typeof stored.id, 'string', JSON.stringify(stored));
      assert.equal(await session.quit(), 0);
      const document = JSON.parse(readFileSync(join(session.dataDir, 'plans.json'), 'utf8'));
      assert.equal(document.version, 1);
      const saved = document.plans.find((plan) => plan.id === stored.id);
      assert.equal(saved?.title, '写周报');
      assert.equal(saved?.importance, 5);
    } finally {
      await session.stop();
    }
  });

  it('shows the main window once its page has loaded', async () => {
    const session = await ShellSession.start(browser);
    try {
      await session.page('main');
      const loaded = await session.waitFor((line) => line.type === 'loaded' && line.label === 'main');
      const shown = await session.waitFor((line) => line.type === 'op' && line.label === 'main' &&
                                                    line.op === 'show');
      assert.ok(session.lines.indexOf(shown) > session.lines.indexOf(loaded));
      assert.equal(await session.stop(), 0);
    } finally {
      await session.stop();
    }
  });

  it('refuses a wrong invoke key, before and after the greeting', async () => {
    const session = await ShellSession.start(browser);
    try {
      const page = await session.openTestWindow('bridgeTest');
      const outcome = await page.evaluate(async () => {
        const url = `ws://${location.host}/__vaskel__/ipc`;
        const talk = (messages) => new Promise((resolve) => {
          const socket = new WebSocket(url);
          const received = [];
          socket.onopen = () => messages.forEach((m) => socket.send(JSON.stringify(m)));
          socket.onmessage = (event) => {
            received.push(JSON.parse(event.data));
            if (received.some((m) => m.type === 'answer')) socket.close();
          };
          socket.onclose = (event) => resolve({ code: event.code, received });
        });
        const key = 'not-the-key';
        const greetedWrong = await talk([{ type: 'hello', key, label: 'bridgeTest' },
                                         { type: 'invoke', id: 1, key, command: 'reminder_ready', args: null }]);
        return { greetedWrong };
      });
      assert.equal(outcome.greetedWrong.code, 1008, 'a greeting with a wrong key closes the channel');
      assert.deepEqual(outcome.greetedWrong.received, []);

      // A page that greeted with the right key still needs it on every call.
      const init = session.lines.find((line) => line.type === 'window' && line.label === 'bridgeTest').init;
      const key = JSON.parse(init.match(/var key = ("[0-9a-f]+")/)[1]);
      const answer = await page.evaluate(async (goodKey) => new Promise((resolve) => {
        const socket = new WebSocket(`ws://${location.host}/__vaskel__/ipc`);
        socket.onopen = () => {
          socket.send(JSON.stringify({ type: 'hello', key: goodKey, label: 'bridgeTest' }));
          socket.send(JSON.stringify({ type: 'invoke', id: 7, key: goodKey.replace(/.$/, 'x'),
                                       command: 'add_plan', args: { data: { title: '不该存在' } } }));
        };
        socket.onmessage = (event) => { socket.close(); resolve(JSON.parse(event.data)); };
      }), key);
      assert.deepEqual(answer, { type: 'answer', id: 7, error: '命令 add_plan 的调用密钥无效' });
      const plans = await page.evaluate(() => window.api.listPlans().catch(() => []));
      assert.ok(!plans.some((plan) => plan.title === '不该存在'));
    } finally {
      await session.stop();
    }
  });

  it('refuses a foreign Origin and a foreign Host name', async () => {
    const session = await ShellSession.start(browser);
    try {
      const cases = [
        [session.origin, undefined, 'HTTP/1.1 101 Switching Protocols'],
        ['http://evil.example', undefined, 'HTTP/1.1 403 Forbidden'],
        [session.origin.replace('127.0.0.1', 'localhost'), undefined, 'HTTP/1.1 403 Forbidden'],
        [`${session.origin}.evil.example`, undefined, 'HTTP/1.1 403 Forbidden'],
        ['null', undefined, 'HTTP/1.1 403 Forbidden'],
        [null, undefined, 'HTTP/1.1 403 Forbidden'],
        [session.origin, `localhost:${new URL(session.origin).port}`, 'HTTP/1.1 403 Forbidden'],
      ];
      for (const [origin, host, status] of cases) {
        assert.equal(await handshakeWith(session.origin, origin, host), status,
                     `Origin ${origin}, Host ${host}`);
      }

      // A page of another site in the same browser cannot open the channel.
      const page = await session.context.newPage();
      await page.route('http://foreign.test/', (route) => route.fulfill({
        contentType: 'text/html', body: '<!doctype html><title>foreign</title>' }));
      await page.goto('http://foreign.test/');
      const opened = await page.evaluate((url) => new Promise((resolve) => {
        const socket = new WebSocket(url);
        socket.onopen = () => resolve(true);
        socket.onerror = () => resolve(false);
      }), `${session.origin.replace('http', 'ws')}/__vaskel__/ipc`);
      assert.equal(opened, false);
      await page.close();
    } finally {
      await session.stop();
    }
  });

  it('loads the spreadsheet library only for an export, once, and again after a failure',
     async () => {
       const session = await ShellSession.start(browser);
       try {
         const page = await session.openTestWindow('bridgeTest');
         const scripts = () => page.evaluate(() => [...document.querySelectorAll('script')]
             .filter((script) => script.src.endsWith('/vendor/xlsx.full.min.js')).length);
         assert.equal(await page.evaluate(() => typeof window.XLSX), 'undefined');
         assert.equal(await scripts(), 0);

         await page.route('**/vendor/xlsx.full.min.js', (route) => route.fulfill({ status: 404 }));
         const failed = await page.evaluate(() => window.api.exportExcel([{ id: 'a' }]));
         assert.deepEqual(failed, { ok: false, error: 'SheetJS 加载失败' });
         assert.equal(await scripts(), 0, 'the failed script element is removed');
         await page.unroute('**/vendor/xlsx.full.min.js');

         // Without a dialog answer the save dialog counts as cancelled; before the Excel
         // commands are registered, the first of them is refused as unknown.
         const answers = await page.evaluate(() => Promise.all([1, 2].map(() =>
           window.api.exportExcel([{ id: 'a', title: '周会' }]).catch((error) => ({ refused: error })))));
         for (const answer of answers) {
           assert.ok(isExpectedMissing(answer.refused, 'excel_pick_save') ||
                     (answer.ok === false && answer.canceled === true), JSON.stringify(answer));
         }
         assert.equal(await scripts(), 1, 'concurrent exports share one load');
         assert.equal(await page.evaluate(() => typeof window.XLSX.utils.json_to_sheet), 'function');
       } finally {
         await session.stop();
       }
     });

  it('calls page hooks by name in order with the events, and leaves other scripts to the fixture',
     async () => {
       const session = await ShellSession.start(browser);
       try {
         const page = await session.openTestWindow('bridgeTest');
         await page.evaluate(() => {
           window.__seen = [];
           window.__TEST_HOOK__ = (...args) => window.__seen.push(['hook', ...args]);
           window.__VASKEL__.listen('after-hook', () => window.__seen.push(['event']));
         });
         session.send({ op: 'eval', label: 'bridgeTest',
                        script: 'window.__TEST_HOOK__ && window.__TEST_HOOK__(false, "抽屉", {"n":1});' });
         session.send({ op: 'eval', label: 'bridgeTest', script: 'window.__MISSING__ && window.__MISSING__();' });
         session.send({ op: 'emit', event: 'after-hook', target: 'bridgeTest' });
         await page.waitForFunction(() => window.__seen.length === 2);
         assert.deepEqual(await page.evaluate(() => window.__seen),
                          [['hook', false, '抽屉', { n: 1 }], ['event']]);

         session.send({ op: 'eval', label: 'bridgeTest', script: 'document.title = "evaluated"' });
         await session.waitFor((line) => line.type === 'eval' && line.label === 'bridgeTest');
         await page.waitForFunction(() => document.title === 'evaluated');
       } finally {
         await session.stop();
       }
     });

  it('fills a snooze select and picks the choice', async () => {
    const session = await ShellSession.start(browser);
    try {
      const page = await session.openTestWindow('bridgeTest');
      const cases = [[30, '30'], [45, '30'], [undefined, '30'], [0, '30'], [-1, 'custom'],
                     [60, '60'], [240, '240'], ['240', '240']];
      for (const [minutes, selected] of cases) {
        const state = await page.evaluate((value) => {
          const select = document.getElementById('snooze');
          select.innerHTML = '<option value="x">old</option>';
          window.renderSnoozeOptions(select, value === null ? undefined : value);
          return { value: select.value,
                   options: [...select.options].map((option) => [option.value, option.textContent]) };
        }, minutes === undefined ? null : minutes);
        assert.equal(state.value, selected, `minutes ${minutes}`);
        assert.deepEqual(state.options, [['30', '30 分钟'], ['60', '1 小时'], ['240', '4 小时'],
                                         ['custom', '自定义']]);
      }
    } finally {
      await session.stop();
    }
  });
});

// The status line the server answers to a handshake with this Origin (null: none) and Host.
function handshakeWith(serverOrigin, origin, host) {
  const url = new URL(serverOrigin);
  return new Promise((resolve, reject) => {
    const socket = net.connect(Number(url.port), '127.0.0.1');
    let reply = '';
    const lines = [`GET /__vaskel__/ipc HTTP/1.1`, `Host: ${host || url.host}`,
                   'Upgrade: websocket', 'Connection: Upgrade', 'Sec-WebSocket-Version: 13',
                   'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=='];
    if (origin !== null) lines.push(`Origin: ${origin}`);
    socket.on('connect', () => socket.write(`${lines.join('\r\n')}\r\n\r\n`));
    socket.on('data', (chunk) => {
      reply += chunk;
      if (reply.includes('\r\n')) {
        socket.destroy();
        resolve(reply.split('\r\n')[0]);
      }
    });
    socket.on('error', reject);
  });
}
