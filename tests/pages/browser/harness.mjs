// The page-test fixture: starts the browser shell (the real back end on a loopback server)
// with a fresh data folder, opens every window the back end creates in Chromium with that
// window's init script, and reads what the shell reports.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

import { chromium } from 'playwright-core';

import { repoRoot } from '../unit/page_sandbox.mjs';

const WAIT_MS = 10000;

// The inner sizes the program gives its windows; the pages are laid out at these.
const WINDOW_VIEWPORTS = {
  main: { width: 1280, height: 820 },
  reminder: { width: 460, height: 300 },
  minibar: { width: 440, height: 46 },
};

export function browserShellPath() {
  const build = process.env.VASKEL_BUILD || 'build/release';
  return resolve(repoRoot, build, 'vaskel_browser_shell');
}

export function browserShellBuilt() {
  return existsSync(browserShellPath());
}

export async function launchChromium() {
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args });
}

// An init script that puts `wrapper` between the pages and the shell's runtime. `wrapper`
// is the source of a function (command, args, invoke) => answer promise, where `invoke`
// reaches the runtime; event subscriptions pass through it as "plugin:event|listen".
export function runtimeWrapper(wrapper) {
  return `(() => {
    const define = Object.defineProperty;
    const wrap = (${wrapper});
    Object.defineProperty = function (target, key, descriptor) {
      if (target === window && key === '__VASKEL__' && descriptor && descriptor.value) {
        Object.defineProperty = define;
        const runtime = descriptor.value;
        const invoke = (command, args) => runtime.invoke(command, args);
        descriptor = { ...descriptor, value: Object.freeze({ ...runtime,
          invoke: (command, args) => wrap(command, args, invoke) }) };
      }
      return define(target, key, descriptor);
    };
  })();`;
}

// Records, in window.__invokeLog, every command a page sends, and "listen:EVENT" for each
// event subscription.
export const RECORD_INVOKES = runtimeWrapper(`(command, args, invoke) => {
  (window.__invokeLog = window.__invokeLog || [])
    .push(command === 'plugin:event|listen' ? 'listen:' + (args && args.event) : command);
  return invoke(command, args);
}`);

// Polls `fn(arg)` in the page until it answers a truthy value, from outside the page, so
// that it works while the page's clock is paused. Resolves with that value.
export async function until(page, fn, arg, what = 'condition', timeoutMs = WAIT_MS) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await page.evaluate(fn, arg);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what} not reached within ${timeoutMs} ms`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

export class ShellSession {
  // Options, all optional:
  // `clock`: true, or { time, pauseAt } (each a Date, ms or a date text): Playwright's clock in
  //   every page, installed before its scripts run; with `pauseAt` it stands still at that
  //   time from the start (the test moves it with runFor), else it runs until the test pauses it.
  // `timezoneId`: the zone of the pages and of the back end (its TZ), e.g. "Asia/Shanghai".
  // `plans`, `archive`, `tombstones`: arrays the program finds in plans.json,
  //   plans-archive.json and tombstones.json at start; `settings`: settings.json's object.
  // `files`: more files of the data folder, name -> text (written as given).
  // `folders`: folders made in the data folder (a folder at a file's name makes its write fail).
  // `env`: more environment for the shell process.
  // `initScripts`: scripts (texts) run in every page before the window's own init script
  //   and the page's scripts, e.g. to record what a page sends.
  // `viewports`: label -> {width, height} for the pages of those windows (the main window,
  //   the pop-up and the bar get the program's sizes unless given).
  static async start(browser, options = {}) {
    const session = new ShellSession(browser, options);
    session.#seed(options);
    session.env = options.env || {};
    await session.#spawn(session.env);
    return session;
  }

  // Quits and starts the program again on the same data folder, as a user restarting it
  // would. Each run of the browser shell serves another port, so another origin: the local
  // storage of the main page is carried into the next run by hand (set before its scripts
  // run, where the next run has not set the key itself). `files` adds or replaces data
  // files in between.
  async restart({ files = {} } = {}) {
    let storage = {};
    if (this.pages.has('main')) {
      storage = await (await this.pages.get('main')).evaluate(() => ({ ...localStorage }))
        .catch(() => ({}));
    }
    await this.quit();
    this.#seed({ files });
    this.carriedStorage = storage;
    this.lines = [];
    this.waiters = [];
    this.pages = new Map();
    await this.#spawn(this.env);
  }

  constructor(browser, { clock = false, timezoneId = null, initScripts = [], viewports = {} } = {}) {
    this.browser = browser;
    this.initScripts = initScripts;
    this.viewports = { ...WINDOW_VIEWPORTS, ...viewports };
    this.clockOption = clock;
    this.timezoneId = timezoneId;
    this.dataHome = mkdtempSync(join(tmpdir(), 'vaskel-pages-'));
    this.lines = [];        // every announcement, in order
    this.waiters = [];      // { predicate, resolve }
    this.pages = new Map(); // label -> Promise<Page>
    this.consoleLines = []; // { label, type, text }
    this.pageErrors = [];   // { label, message }: uncaught exceptions in any page
    this.stderr = '';
    this.carriedStorage = {};
  }

  #seed({ plans = null, archive = null, tombstones = null, settings = null, files = {}, folders = [] }) {
    const seeded = { ...files };
    if (plans !== null) seeded['plans.json'] = JSON.stringify({ version: 1, plans });
    if (archive !== null) seeded['plans-archive.json'] = JSON.stringify({ version: 1, plans: archive });
    if (tombstones !== null) seeded['tombstones.json'] = JSON.stringify({ version: 1, tombstones });
    if (settings !== null) seeded['settings.json'] = JSON.stringify(settings);
    if (Object.keys(seeded).length === 0 && folders.length === 0) return;
    mkdirSync(this.dataDir, { recursive: true });
    for (const folder of folders) mkdirSync(join(this.dataDir, folder), { recursive: true });
    for (const [name, text] of Object.entries(seeded)) writeFileSync(join(this.dataDir, name), text);
  }

  async #spawn(env) {
    this.context = await this.browser.newContext(this.timezoneId ? { timezoneId: this.timezoneId } : {});
    if (this.clockOption) {
      const time = this.clockOption === true ? undefined : this.clockOption.time;
      await this.context.clock.install(time === undefined ? {} : { time });
      if (this.clockOption.pauseAt !== undefined) await this.context.clock.pauseAt(this.clockOption.pauseAt);
    }
    const zone = this.timezoneId ? { TZ: this.timezoneId } : {};
    this.process = spawn(browserShellPath(), [], {
      env: { ...process.env, XDG_DATA_HOME: this.dataHome, ...zone, ...env },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    this.exited = new Promise((resolve) => this.process.on('exit', (code) => resolve(code)));
    this.process.stderr.on('data', (chunk) => { this.stderr += chunk; });
    createInterface({ input: this.process.stdout }).on('line', (text) => this.#line(text));
    const ready = await this.waitFor((line) => line.type === 'ready');
    this.origin = ready.origin;
  }

  #line(text) {
    let line;
    try { line = JSON.parse(text); } catch { return; }
    this.lines.push(line);
    if (line.type === 'window') this.pages.set(line.label, this.#open(line));
    if (line.type === 'eval') {
      this.page(line.label).then((page) => page.evaluate(line.script)).catch(() => {});
    }
    if (line.type === 'closed' && this.pages.has(line.label)) {
      const page = this.pages.get(line.label);
      this.pages.delete(line.label);
      page.then((p) => p.close()).catch(() => {});
    }
    this.waiters = this.waiters.filter((waiter) => {
      if (!waiter.predicate(line)) return true;
      waiter.resolve(line);
      return false;
    });
  }

  async #open(line) {
    const page = await this.context.newPage();
    page.on('console', (message) => {
      this.consoleLines.push({ label: line.label, type: message.type(), text: message.text() });
    });
    page.on('pageerror', (error) => this.pageErrors.push({ label: line.label, message: error.message }));
    if (this.viewports[line.label]) await page.setViewportSize(this.viewports[line.label]);
    for (const script of this.initScripts) await page.addInitScript({ content: script });
    if (Object.keys(this.carriedStorage).length > 0) {
      await page.addInitScript({ content: `(() => {
        const kept = ${JSON.stringify(this.carriedStorage)};
        for (const [key, value] of Object.entries(kept)) {
          if (localStorage.getItem(key) === null) localStorage.setItem(key, value);
        }
      })();` });
    }
    await page.addInitScript({ content: line.init });
    await page.goto(line.url);
    return page;
  }

  // The first announcement, past or future, that matches.
  waitFor(predicate, what = 'announcement') {
    const seen = this.lines.find(predicate);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no ${what} within ${WAIT_MS} ms; ` +
                                                       `stderr: ${this.stderr.slice(-500)}`)),
                               WAIT_MS);
      this.waiters.push({ predicate, resolve: (value) => { clearTimeout(timer); resolve(value); } });
    });
  }

  // The page of a window; waits for the back end to create it.
  async page(label) {
    await this.waitFor((line) => line.type === 'window' && line.label === label, `window ${label}`);
    return this.pages.get(label);
  }

  // The main window's page once its start-up is over (body[data-ready="main"]).
  async mainPage() {
    const page = await this.page('main');
    await page.waitForSelector('body[data-ready="main"]', { state: 'attached', timeout: WAIT_MS });
    return page;
  }

  // The labels of the windows open now, in the order the back end made them.
  windowLabels() {
    return [...this.pages.keys()];
  }

  // A test page in a window of its own, loaded and ready (window.api set up).
  async openTestWindow(label, path = 'bridge-test.html') {
    this.send({ op: 'create_window', label, page: path });
    const page = await this.page(label);
    await this.waitFor((line) => line.type === 'loaded' && line.label === label, `${label} loaded`);
    return page;
  }

  send(control) {
    this.process.stdin.write(`${JSON.stringify(control)}\n`);
  }

  // The program's data folder inside this session's XDG_DATA_HOME.
  get dataDir() {
    return join(this.dataHome, 'Vaskel', 'data');
  }

  // A data file's text, or null while it does not exist.
  readText(name) {
    const path = join(this.dataDir, name);
    return existsSync(path) ? readFileSync(path, 'utf8') : null;
  }

  // A data file parsed, or null while it does not exist.
  readJson(name) {
    const text = this.readText(name);
    return text === null ? null : JSON.parse(text);
  }

  // The stored plan records of plans.json (the saver writes them a moment after a command).
  storedPlans() {
    return this.readJson('plans.json')?.plans ?? [];
  }

  // Polls a data file until `predicate(parsed)` holds: the saver writes on its own thread, so
  // a command's answer comes before the file changes. Resolves with the parsed file.
  async waitForJson(name, predicate, what = name) {
    const deadline = Date.now() + WAIT_MS;
    for (;;) {
      let value = null;
      try { value = this.readJson(name); } catch { value = null; } // caught between writes
      if (value !== null && predicate(value)) return value;
      if (Date.now() > deadline) {
        throw new Error(`${what} not reached within ${WAIT_MS} ms; last ${name}: ` +
                        `${JSON.stringify(value)?.slice(0, 500)}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
  }

  // Quits as the tray's "退出" does and waits for the process; the data folder stays.
  async quit() {
    if (this.process.exitCode === null && this.process.signalCode === null) {
      this.send({ op: 'exit' });
      this.process.stdin.end();
    }
    const code = await this.exited;
    await this.context.close().catch(() => {});
    return code;
  }

  async stop() {
    const code = await this.quit();
    rmSync(this.dataHome, { recursive: true, force: true });
    // A sanitizer build of the shell reports on standard error; that fails the test.
    const report = this.stderr.match(/(WARNING: ThreadSanitizer|ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:)[^]*/);
    if (report) throw new Error(`the browser shell reported:\n${report[0].slice(0, 4000)}`);
    return code;
  }
}
