// What the tests of the main page share: a session with its main page ready, the page's
// toasts as they came and as they stand, the stored plan records in either plan file, and a
// way to keep the form in the main page whatever the editor window does.
import assert from 'node:assert/strict';

import { ShellSession, runtimeWrapper, until } from './harness.mjs';

// Starts a session, dismisses the overdue notice of its open plans as a user would, runs
// `body(session, page)` on the main page and requires that no page error was reported.
export async function withMainPage(browser, options, body) {
  const session = await ShellSession.start(browser, options);
  try {
    const page = await session.mainPage();
    if (await page.$('.overdue-notice')) await page.keyboard.press('Escape');
    await body(session, page);
    assert.deepEqual(session.pageErrors, []);
  } finally {
    await session.stop();
  }
}

// The toasts on screen now, "ok TEXT" or "err TEXT".
export function toastsOnScreen(page) {
  return page.evaluate(() => [...document.querySelectorAll('#toasts .toast')]
    .map((toast) => `${toast.classList.contains('err') ? 'err' : 'ok'} ${toast.textContent}`));
}

// Waits for a toast on screen whose text starts with `text`.
export async function toastStarting(page, text) {
  await until(page, (expected) => [...document.querySelectorAll('#toasts .toast')]
    .some((toast) => toast.textContent.startsWith(expected)), text, `toast ${text}`);
}

// The editor window cannot be asked for: the main page shows its own dialogs.
export const NO_EDITOR_WINDOW = runtimeWrapper(`(command, args, invoke) =>
  command === 'open_plan_editor' ? Promise.reject('编辑窗口不可用') : invoke(command, args)`);

// Every toast the page shows, "ok TEXT" or "err TEXT", in window.__toasts (toasts leave the
// page after 2.6 s; this list keeps them).
export const RECORD_TOASTS = `(() => {
  window.__toasts = [];
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (!node.classList || !node.classList.contains('toast')) continue;
        const kind = node.classList.contains('err') ? 'err' : node.classList.contains('ok') ? 'ok' : '?';
        window.__toasts.push(kind + ' ' + node.textContent);
      }
    }
  }).observe(document, { childList: true, subtree: true });
})();`;

// The toasts shown since the last call.
export function takeToasts(page) {
  return page.evaluate(() => window.__toasts.splice(0));
}

// Waits for `count` toasts (1 unless given) and answers them, taken.
export async function nextToasts(page, count = 1) {
  await until(page, (n) => window.__toasts.length >= n, count, `${count} toast(s)`);
  return takeToasts(page);
}

// The stored record of a plan, from plans.json or plans-archive.json; null when neither has it.
export function storedPlan(session, id) {
  for (const file of ['plans.json', 'plans-archive.json']) {
    let stored = null;
    try { stored = session.readJson(file); } catch { stored = null; } // caught between writes
    const found = stored?.plans?.find((each) => each.id === id);
    if (found) return { ...found, file };
  }
  return null;
}

// Polls the plan files until `predicate(record or null)` holds; answers the record.
export async function waitForStored(session, id, predicate, what = `plan ${id}`) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const record = storedPlan(session, id);
    if (predicate(record)) return record;
    if (Date.now() > deadline) throw new Error(`${what} not stored; last: ${JSON.stringify(record)}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// The ids of the list's cards, in order.
export function cardIds(page) {
  return page.evaluate(() => [...document.querySelectorAll('#planList .plan-card')].map((card) => card.dataset.id));
}

// Dismisses the overdue notice when it is up and shows the list view.
export async function openList(page) {
  await page.evaluate(() => document.querySelector('.overdue-notice [data-act="later"]')?.click());
  await page.click('.vs-btn[data-view="list"]');
}

// The list as a reader sees it: group headers as "# TITLE COUNT TOGGLE", cards by id.
export function listOutline(page) {
  return page.evaluate(() => [...document.querySelectorAll('#planList > *')].map((node) => {
    if (node.classList.contains('plan-card')) return node.dataset.id;
    if (node.classList.contains('list-group')) {
      return `# ${[...node.children].map((part) => part.textContent.trim()).join(' ')}`;
    }
    return `~ ${node.textContent.replace(/\s+/g, ' ').trim()}`;
  }));
}

// A card's action button as a locator, found again at each use: a reload draws the cards anew.
// (The ids are the tests' own constants.)
export function cardAction(page, id, action) {
  return page.locator(`#planList .plan-card[data-id="${id}"] .pc-actions [data-act="${action}"]`);
}

// The tick box of item `index` on a card, likewise.
export function tickBox(page, id, index) {
  return page.locator(`#planList .plan-card[data-id="${id}"] .ck-box[data-act="ck"][data-idx="${index}"]`);
}

// Every command a page sends, with its arguments, in window.__commands.
export const RECORD_COMMANDS = runtimeWrapper(`(command, args, invoke) => {
  if (command !== 'plugin:event|listen') {
    (window.__commands = window.__commands || []).push({ command, args: JSON.parse(JSON.stringify(args ?? null)) });
  }
  return invoke(command, args);
}`);

// The commands sent since the last call, but the reloads (list_plans).
export function takeCommands(page) {
  return page.evaluate(() => (window.__commands || []).splice(0).filter((entry) => entry.command !== 'list_plans'));
}

// The milliseconds of a stored time text.
export function ms(text) {
  return Date.parse(text);
}
