// The bridge conformance suite: window.api over a real window shell and the real back end.
// The same checks run in Chromium against the browser shell and in a WebKitGTK web view
// against the desktop shell. Each check is {name, ok, pending, detail}. A check is pending
// when a command it needs is refused as unknown and `options.unregistered` (the runner's copy
// of tests/support/unregistered_commands.json) lists it; any other unknown command fails it.

const EVENT_WAIT_MS = 3000;

// The window shell's not-found refusal, the same text on every transport.
function isNotFound(error, command) {
  return error === `命令 ${command} 不存在`;
}

// Resolves with the calls of `handler` once `count` have arrived, or after the wait.
function collector(count) {
  const seen = [];
  let wake;
  const done = new Promise((resolve) => { wake = resolve; });
  const timer = setTimeout(() => wake(seen), EVENT_WAIT_MS);
  return {
    seen,
    handler: (...args) => {
      seen.push(args);
      if (seen.length >= count) {
        clearTimeout(timer);
        wake(seen);
      }
    },
    done,
  };
}

export async function runBridgeSuite(window, options = {}) {
  const { api } = window;
  const runtime = window.__VASKEL__;
  const checks = [];
  const only = options.only ? new Set(options.only) : null;
  const unregistered = new Set(options.unregistered || []);
  const notFoundProbe = {};

  async function check(name, body) {
    if (only && !only.has(name)) return;
    try {
      const detail = await body();
      checks.push({ name, ok: detail === true, pending: false,
                    detail: detail === true ? '' : String(detail) });
    } catch (error) {
      if (error && error.pending) {
        checks.push({ name, ok: false, pending: true, detail: `needs ${error.pending}` });
      } else {
        checks.push({ name, ok: false, pending: false, detail: `threw ${error}` });
      }
    }
  }

  // Runs a bridge call; a not-found refusal of a listed `command` makes the check pending.
  async function call(command, promise) {
    try {
      return await promise;
    } catch (error) {
      if (isNotFound(error, command) && unregistered.has(command)) {
        notFoundProbe[command] = error;
        throw { pending: command };
      }
      throw error;
    }
  }

  await check('api-present', () => {
    if (!api) return 'window.api is undefined';
    return typeof api.addPlan === 'function' && typeof api.onDataChanged === 'function' ||
        'window.api lacks its methods';
  });

  await check('unknown-command-refused', async () => {
    try {
      const answer = await runtime.invoke('List_plans', {});
      return `answered ${JSON.stringify(answer)}`;
    } catch (error) {
      return typeof error === 'string' && error.includes('List_plans') ||
          `refusal ${JSON.stringify(error)} does not name the command`;
    }
  });

  await check('null-answer-is-null', async () => {
    const answer = await call('reminder_ready', api.reminderReady());
    return answer === null || `answered ${JSON.stringify(answer)}`;
  });

  await check('answer-object', async () => {
    const answer = await call('flush_suppressed', api.flushSuppressed());
    return answer !== null && typeof answer === 'object' && answer.ok === true ||
        `answered ${JSON.stringify(answer)}`;
  });

  await check('wrong-kind-refused-with-text', async () => {
    try {
      const answer = await call('snooze_plan', api.snoozePlan(7, 30));
      return `answered ${JSON.stringify(answer)}`;
    } catch (error) {
      if (error && error.pending) throw error;
      return typeof error === 'string' && error.includes('id') || `refusal ${JSON.stringify(error)}`;
    }
  });

  await check('list-plans-array', async () => {
    const plans = await call('list_plans', api.listPlans());
    return Array.isArray(plans) || `answered ${JSON.stringify(plans)}`;
  });

  await check('add-plan-data-changed-list-plans', async () => {
    const events = collector(2);
    api.onDataChanged(events.handler);
    api.onDataChanged(() => events.handler('second'));
    const title = `conformance ${Date.now()}`;
    const stored = await call('add_plan', api.addPlan({ title, importance: 4 }));
    if (!stored || typeof stored.id !== 'string') return `add_plan answered ${JSON.stringify(stored)}`;
    const seen = await events.done;
    if (seen.length !== 2) return `data-changed reached ${seen.length} of 2 handlers`;
    if (seen[0].length !== 0) return 'onDataChanged handler got an argument';
    const plans = await call('list_plans', api.listPlans());
    const found = plans.find((plan) => plan.id === stored.id);
    return found && found.title === title || 'the new plan is not in list_plans';
  });

  await check('theme-changed-event', async () => {
    const events = collector(1);
    api.onThemeChanged(events.handler);
    const before = window.KestoTheme ? window.KestoTheme.get() : 'light';
    const next = before === 'dark' ? 'light' : 'dark';
    const settings = await call('update_settings', api.updateSettings({ theme: next }));
    if (!settings || settings.theme !== next) return `update_settings answered ${JSON.stringify(settings)}`;
    const seen = await events.done;
    if (seen.length !== 1) return 'no theme-changed event';
    const payload = seen[0][0];
    if (!payload || payload.theme !== next) return `payload ${JSON.stringify(payload)}`;
    const applied = window.document.documentElement.getAttribute('data-theme');
    await api.updateSettings({ theme: before });
    return applied === next || `root element has data-theme ${applied}`;
  });

  return checks;
}
