// Checks the command channel from inside a real web view and reports to the probe.
import { sameJson } from './conformance_util.js';

const shell = window.__VASKEL__;
const probe = window.__PROBE__ || {};
const checks = [];

function check(name, ok, detail) {
  checks.push({ name: `${probe.role}:${name}`, ok: !!ok, detail: ok ? '' : String(detail) });
}

async function expectAnswer(name, command, args, expected) {
  try {
    const answer = await shell.invoke(command, args);
    check(name, sameJson(answer, expected), `answer ${JSON.stringify(answer)}`);
  } catch (error) {
    check(name, false, `rejected ${JSON.stringify(error)}`);
  }
}

async function expectRefusal(name, command, args, text) {
  try {
    const answer = await shell.invoke(command, args);
    check(name, false, `answered ${JSON.stringify(answer)}`);
  } catch (error) {
    check(name, text === undefined ? typeof error === 'string' && error.length > 0 : error === text,
          `rejected with ${JSON.stringify(error)}`);
  }
}

async function run() {
  check('runtime', shell && typeof shell.invoke === 'function', 'no runtime object');
  check('init-script', window.__INIT_SEEN_BY_PAGE__ === probe.role && probe.role,
        `page saw ${window.__INIT_SEEN_BY_PAGE__}`);
  check('module-origin', location.origin === 'vaskel://app', location.origin);

  const tricky = { text: '中文 "quotes" </script> \\ \u2028', list: [1, 2.5, true, null], nested: { a: {} } };
  await expectAnswer('echo', 'echo', tricky, tricky);
  await expectAnswer('null', 'answer_null', {}, null);
  await expectAnswer('no-args', 'echo', undefined, {});
  await expectRefusal('refusal-text', 'refuse', {}, '请求被拒绝：测试');
  await expectRefusal('unknown-command', 'no_such_command', {});
  await expectAnswer('caller-label', 'who_am_i', { label: 'spoofed' }, probe.role);

  // A message without the invoke key, straight to the handler, is refused.
  try {
    const reply = JSON.parse(await window.webkit.messageHandlers.vaskel.postMessage(
        { key: 'guess', command: 'echo', args: '{"leak":1}' }));
    check('key-required', reply.error === '命令 echo 的调用密钥无效' && !('value' in reply),
          JSON.stringify(reply));
  } catch (error) {
    check('key-required', false, `threw ${error}`);
  }

  const store = window.localStorage;
  if (probe.role === 'conf-a') {
    check('storage-survives-restart', probe.expectPrevious === null ||
          store.getItem('kesto_theme') === probe.expectPrevious,
          `found ${store.getItem('kesto_theme')}, expected ${probe.expectPrevious}`);
    store.setItem('kesto_theme', probe.storageValue);
  } else {
    check('storage-shared', store.getItem('kesto_theme') === probe.storageValue,
          `found ${store.getItem('kesto_theme')}`);
  }

  for (const name of ['ping-all', 'ping-one', 'ping-end']) {
    await shell.listen(name, (event) => {
      shell.invoke('record', { event: event.event, payload: event.payload }).catch(() => {});
    });
  }
  await shell.invoke('ready', { checks });
  document.getElementById('status').textContent = 'ready';
}

run().catch((error) => {
  shell.invoke('ready', { checks: [...checks, { name: `${probe.role}:crashed`, ok: false, detail: String(error) }] });
});
