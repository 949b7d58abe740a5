// Runs a classic page script in a fresh V8 context whose global object is its `window`,
// with a fake window-shell runtime, fake timers and a console that records its lines.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

export const repoRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');

export function pageFile(relative) {
  return readFileSync(join(repoRoot, 'pages', relative), 'utf8');
}

// Values that crossed from the sandbox's realm compare by their JSON form.
export function plain(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

// The shape of the shell runtime both transports provide: invoke(command, args) -> Promise,
// transformCallback(fn) -> handle, and invoke("plugin:event|listen", {...}) to subscribe.
export class FakeRuntime {
  constructor() {
    this.calls = [];          // { command, args, argumentCount }
    this.subscriptions = [];  // { event, target, handler }
    this.answers = new Map(); // command -> answer or function(args)
    this.callbacks = new Map();
    this.nextHandle = 1;
  }

  object() {
    const runtime = this;
    return {
      invoke(command, args) {
        runtime.calls.push({ command, args: plain(args), argumentCount: arguments.length });
        if (command === 'plugin:event|listen') {
          runtime.subscriptions.push(plain(args));
          return Promise.resolve(runtime.subscriptions.length);
        }
        const answer = runtime.answers.get(command);
        if (typeof answer === 'function') return answer(args);
        return Promise.resolve(answer === undefined ? null : answer);
      },
      transformCallback(fn) {
        const handle = runtime.nextHandle++;
        runtime.callbacks.set(handle, fn);
        return handle;
      },
    };
  }

  commandCalls() {
    return this.calls.filter((call) => call.command !== 'plugin:event|listen');
  }

  // Delivers an event the way the runtimes do: {event, id, payload}.
  emit(name, payload) {
    for (const subscription of this.subscriptions) {
      if (subscription.event !== name) continue;
      this.callbacks.get(subscription.handler)({ event: name, id: 0, payload });
    }
  }
}

export class FakeTimers {
  constructor() {
    this.now = 0;
    this.timers = new Map();
    this.nextId = 1;
  }

  install(target) {
    target.setTimeout = (fn, ms) => {
      const id = this.nextId++;
      this.timers.set(id, { due: this.now + (ms || 0), fn });
      return id;
    };
    target.clearTimeout = (id) => this.timers.delete(id);
  }

  advance(ms) {
    const end = this.now + ms;
    for (;;) {
      const due = [...this.timers.entries()].filter(([, t]) => t.due <= end)
          .sort((a, b) => a[1].due - b[1].due || a[0] - b[0]);
      if (due.length === 0) break;
      const [id, timer] = due[0];
      this.timers.delete(id);
      this.now = timer.due;
      timer.fn();
    }
    this.now = end;
  }
}

export function recordingConsole() {
  const lines = [];
  const record = (level) => (...parts) => lines.push({ level, text: parts.map(String).join(' ') });
  return { lines, console: { error: record('error'), warn: record('warn'), info: record('info'),
                             log: record('log') } };
}

// A context whose global is `window`; `extra` adds globals before the scripts run.
export function makeWindow(extra = {}) {
  const context = vm.createContext({ ...extra });
  context.window = context;
  return context;
}

export function runScript(context, relative) {
  vm.runInContext(pageFile(relative), context, { filename: relative });
}

// Lets promise callbacks queued so far run.
export async function settle() {
  for (let i = 0; i < 5; i += 1) await new Promise((resolve) => setImmediate(resolve));
}
