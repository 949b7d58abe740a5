// The date and date-time picker in Chromium on the browser shell, in America/Los_Angeles with
// the page clock pinned around the days its clocks jump (2026-03-08) and fall back
// (2026-11-01): conversion, the grid, the steps, the values and events written, placing, the
// pointer and the keyboard, and Escape closing the pop-up before the dialog under it.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { ShellSession, browserShellBuilt, launchChromium } from './harness.mjs';

const skip = !browserShellBuilt() && 'the browser shell is not built (set VASKEL_BUILD)';
const ZONE = 'America/Los_Angeles';
const JUMP_DAY_0130 = '2026-03-08T09:30:00Z'; // 01:30 PST, half an hour before the jump
let browser;
let session;
let windows = 0;

before(async () => {
  if (skip) return;
  browser = await launchChromium();
  session = await ShellSession.start(browser, { timezoneId: ZONE, clock: { time: JUMP_DAY_0130 } });
});
after(async () => {
  await session?.stop();
  await browser?.close();
});

// A fresh test page with the clock fixed at `now`, its picker ready.
async function freshPage(now = JUMP_DAY_0130) {
  await session.context.clock.setFixedTime(new Date(now));
  windows += 1;
  const page = await session.openTestWindow(`picker${windows}`, 'picker-test.html');
  await page.evaluate(() => window.TarnPicker.ready);
  return page;
}

// What the pop-up shows, read from its markup.
function popupState(page) {
  return page.evaluate(() => {
    const popup = document.querySelector('[data-tarn-picker-popup="1"]');
    if (!popup || popup.hidden) return { open: false };
    const text = (selector) => popup.querySelector(selector)?.textContent ?? null;
    const cells = [...popup.querySelectorAll('.tarn-pk-grid .tarn-pk-cell')];
    return {
      open: true,
      title: text('.tarn-pk-title'),
      week: [...popup.querySelectorAll('.tarn-pk-week span')].map((cell) => cell.textContent),
      leading: cells.findIndex((cell) => !cell.classList.contains('tarn-pk-empty')),
      days: cells.filter((cell) => !cell.classList.contains('tarn-pk-empty')).length,
      today: [...popup.querySelectorAll('.tarn-pk-today')].map((cell) => cell.textContent),
      sel: [...popup.querySelectorAll('.tarn-pk-sel')].map((cell) => cell.textContent),
      hour: popup.querySelector('#tarnHour')?.value ?? null,
      minute: popup.querySelector('#tarnMin')?.value ?? null,
      foot: [...popup.querySelectorAll('.tarn-pk-foot button')].map((node) => node.textContent),
      focus: popup.contains(document.activeElement)
        ? document.activeElement.getAttribute('aria-label') ?? document.activeElement.textContent : null,
    };
  });
}

const log = (page) => page.evaluate(() => window.__pickerLog.splice(0));
const value = (page, id) => page.evaluate((fieldId) => document.getElementById(fieldId).value, id);
const setValue = (page, id, text) =>
  page.evaluate(([fieldId, t]) => { document.getElementById(fieldId).value = t; }, [id, text]);
const popup = (page) => page.locator('[data-tarn-picker-popup="1"]');
const day = (page, n) => popup(page).locator(`.tarn-pk-grid [data-day="${n}"]`);
const control = (page, key) => popup(page).locator(`[data-pk="${key}"]`);
const near = (actual, expected, what) =>
  assert.ok(Math.abs(actual - expected) < 0.5, `${what}: ${actual}, expected ${expected}`);
const written = (id, text) => [{ type: 'input', id, value: text, bubbles: true },
                               { type: 'change', id, value: text, bubbles: true }];

describe('date and date-time picker', { skip }, () => {
  it('turns the fields present at set-up into read-only text fields, later ones on request', async () => {
    const page = await freshPage();
    const fields = await page.evaluate(() => ['fFrom', 'pRemindAt', 'pRepeatUntil'].map((id) => {
      const field = document.getElementById(id);
      return [id, field.type, field.readOnly, field.classList.contains('dt-input'), field.placeholder];
    }));
    assert.deepEqual(fields, [
      ['fFrom', 'text', true, true, '选择日期'],
      ['pRemindAt', 'text', true, true, '选择日期时间（可选）'],
      ['pRepeatUntil', 'text', true, true, '不限'],
    ]);
    assert.equal(await page.locator('.tarn-picker').count(), 0, 'the pop-up is made on first use');

    await page.evaluate(() => {
      const late = document.createElement('input');
      late.id = 'late';
      late.setAttribute('data-picker', 'date');
      document.querySelector('.bar').append(late);
    });
    await page.click('#late');
    assert.equal((await popupState(page)).open, false, 'a field added later is left alone');
    await page.evaluate(() => {
      const late = document.getElementById('late');
      window.TarnPicker.attach(late);
      window.TarnPicker.attach(late);
    });
    await page.click('#late');
    assert.equal((await popupState(page)).open, true);
    await page.click('#late');
    assert.equal((await popupState(page)).open, false, 'one toggle per click, however often attached');
    assert.equal(await page.locator('[data-tarn-picker-popup="1"]').count(), 1);
  });

  it('opens a date field on its month with its day marked, Sunday first, and pages the months', async () => {
    const page = await freshPage();
    await page.click('#fTo'); // holds 2026-03-05
    assert.deepEqual(await popupState(page), {
      open: true, title: '2026 年 3月', week: ['日', '一', '二', '三', '四', '五', '六'],
      leading: 0, days: 31, today: ['8'], sel: ['5'], hour: null, minute: null,
      foot: ['今天', '清除'], focus: '2026-03-05',
    });
    const steps = [
      ['next-month', '2026 年 4月', 3, 30], ['prev-year', '2025 年 4月', 2, 30],
      ['next-year', '2026 年 4月', 3, 30], ['prev-month', '2026 年 3月', 0, 31],
      ['prev-month', '2026 年 2月', 0, 28], ['prev-month', '2026 年 1月', 4, 31],
      ['prev-month', '2025 年 12月', 1, 31], ['next-month', '2026 年 1月', 4, 31],
      ['next-year', '2027 年 1月', 5, 31], ['prev-year', '2026 年 1月', 4, 31],
    ];
    for (const [key, title, leading, days] of steps) {
      await control(page, key).click();
      const state = await popupState(page);
      assert.deepEqual([state.title, state.leading, state.days], [title, leading, days], key);
      assert.deepEqual(state.sel, title === '2026 年 3月' ? ['5'] : [], `${title}: the value's day only in its month`);
    }
    const titles = await popup(page).locator('.tarn-pk-nav').evaluateAll((nodes) => nodes.map((n) => [n.textContent, n.title]));
    assert.deepEqual(titles, [['«', '上一年'], ['‹', '上个月'], ['›', '下个月'], ['»', '下一年']]);

    await day(page, 9).click();
    assert.equal((await popupState(page)).open, false);
    assert.equal(await value(page, 'fTo'), '2026-01-09');
    assert.deepEqual(await log(page), written('fTo', '2026-01-09'));
  });

  it('writes today, and clears, with both events', async () => {
    const page = await freshPage('2026-03-09T06:30:00Z'); // 23:30 PDT, still the day of the jump
    await page.click('#fFrom');
    assert.deepEqual((await popupState(page)).today, ['8']);
    assert.deepEqual((await popupState(page)).sel, [], 'an empty field marks no day');
    await control(page, 'today').click();
    assert.equal(await value(page, 'fFrom'), '2026-03-08');
    assert.deepEqual(await log(page), written('fFrom', '2026-03-08'));
    await page.click('#fFrom');
    await control(page, 'clear').click();
    assert.equal(await value(page, 'fFrom'), '');
    assert.deepEqual(await log(page), written('fFrom', ''));
    assert.equal((await popupState(page)).open, false);
  });

  it('takes a date-time field through the day and the time step, wrapping and clamping', async () => {
    const page = await freshPage('2026-11-01T09:30:00Z'); // 01:30 PST, the second 01:30 of the day
    await setValue(page, 'pRemindAt', '2026-11-01T01:30');
    await page.click('#pRemindAt');
    let state = await popupState(page);
    assert.deepEqual([state.title, state.today, state.sel], ['2026 年 11月', ['1'], ['1']]);
    await day(page, 1).click();
    state = await popupState(page);
    assert.deepEqual([state.title, state.hour, state.minute, state.foot, state.focus],
                     ['选择时间 · 2026-11-01', '01', '30', ['清除', '确定'], '小时']);
    assert.equal(await control(page, 'back').getAttribute('title'), '返回日历');
    assert.deepEqual(await popup(page).locator('.tarn-pk-pre').allTextContents(), [': 00', ': 15', ': 30', ': 45']);

    const clicks = [
      ['hour-down', '00', '30'], ['hour-down', '23', '30'], ['hour-up', '00', '30'],
      ['preset', '00', '00'], ['minute-down', '00', '59'], ['minute-up', '00', '00'],
    ];
    for (const [key, hour, minute] of clicks) {
      await control(page, key).first().click();
      state = await popupState(page);
      assert.deepEqual([state.hour, state.minute], [hour, minute], key);
    }
    const typed = [['#tarnMin', '75', '59'], ['#tarnMin', 'ab', '00'], ['#tarnHour', '24', '23'],
                   ['#tarnHour', '7', '07'], ['#tarnMin', '-5', '00'], ['#tarnMin', '45', '45']];
    for (const [selector, text, shown] of typed) {
      await popup(page).locator(selector).fill(text);
      await popup(page).locator('.tarn-pk-title').click(); // leaves the field
      assert.equal(await popup(page).locator(selector).inputValue(), shown, `${selector} ${text}`);
    }
    assert.deepEqual(await log(page), [], 'nothing is written before 确定');
    await control(page, 'ok').click();
    assert.equal(await value(page, 'pRemindAt'), '2026-11-01T07:45');
    assert.deepEqual(await log(page), written('pRemindAt', '2026-11-01T07:45'));
  });

  it('writes the chosen text on the day of the jump, and reads it back as the clock shows it', async () => {
    const page = await freshPage();
    await page.click('#pRemindAt');
    let state = await popupState(page);
    assert.deepEqual([state.title, state.today, state.sel], ['2026 年 3月', ['8'], []]);
    await control(page, 'today').click();
    state = await popupState(page);
    assert.deepEqual([state.title, state.hour, state.minute], ['选择时间 · 2026-03-08', '01', '30'],
                     'an empty field starts at now');
    await control(page, 'hour-up').click();
    await control(page, 'ok').click();
    assert.equal(await value(page, 'pRemindAt'), '2026-03-08T02:30', 'written as chosen');
    await log(page);

    await page.click('#pRemindAt');
    await day(page, 8).click();
    state = await popupState(page);
    assert.deepEqual([state.hour, state.minute], ['03', '30'], '02:30 does not exist that night');
    await control(page, 'ok').click();
    assert.equal(await value(page, 'pRemindAt'), '2026-03-08T03:30');
  });

  it('keeps the old value when the time step is left without 确定, and clears from it', async () => {
    const page = await freshPage();
    await setValue(page, 'pRemindAt', '2026-03-10T09:00');
    await page.evaluate(() => document.getElementById('pRepeat').dispatchEvent(new Event('change')));
    assert.equal(await page.locator('#pRepeatLimitRow').isHidden(), false);

    await page.click('#pRemindAt');
    await day(page, 12).click();
    await control(page, 'hour-up').click();
    await control(page, 'back').click();
    assert.deepEqual((await popupState(page)).sel, ['12'], 'the chosen day is marked on the way back');
    await page.click('#blank');
    assert.equal((await popupState(page)).open, false);
    assert.equal(await value(page, 'pRemindAt'), '2026-03-10T09:00');
    assert.deepEqual(await log(page), []);

    await page.click('#pRemindAt');
    await day(page, 12).click();
    await control(page, 'clear').click();
    assert.equal(await value(page, 'pRemindAt'), '');
    assert.deepEqual(await log(page), written('pRemindAt', ''));
    assert.equal(await page.locator('#pRepeatLimitRow').isHidden(), true,
                 'the events reach the end-condition rule');
  });

  it('places the pop-up under its field, above one at the bottom, inside the right edge', async () => {
    const page = await freshPage();
    const rows = [['#fFrom', 'below'], ['#fLow', 'above'], ['#fRight', 'below']];
    for (const [selector, where] of rows) {
      await page.click(selector);
      const [field, box, width] = await page.evaluate((s) => [
        document.querySelector(s).getBoundingClientRect().toJSON(),
        document.querySelector('.tarn-picker').getBoundingClientRect().toJSON(),
        window.innerWidth,
      ], selector);
      assert.equal(box.width, 264, selector);
      if (where === 'below') near(box.top, field.bottom + 6, selector);
      else near(box.bottom, field.top - 6, selector);
      assert.ok(box.left >= 8 && box.right <= width - 8, `${selector}: ${JSON.stringify(box)}`);
      if (selector === '#fRight') near(box.right, width - 8, selector);
      else near(box.left, field.left, selector);
      await page.click('#blank');
    }
  });

  it('closes on a press outside, not on one inside, which never reaches the page', async () => {
    const page = await freshPage();
    await page.click('#fTo');
    const before = await page.evaluate(() => window.__pagePresses);
    await control(page, 'next-month').click();
    await popup(page).locator('.tarn-pk-title').click();
    assert.equal(await page.evaluate(() => window.__pagePresses), before, 'presses inside stay inside');
    assert.equal((await popupState(page)).open, true);
    await page.click('#blank');
    assert.equal((await popupState(page)).open, false);
    assert.equal(await value(page, 'fTo'), '2026-03-05');
    assert.deepEqual(await log(page), []);
  });

  it('closes the pop-up with Escape first, and the dialog under it with the next one', async () => {
    const page = await freshPage();
    await page.click('#pRemindAt');
    await day(page, 20).click(); // into the time step
    await page.keyboard.press('Escape');
    assert.equal((await popupState(page)).open, false);
    assert.equal(await page.locator('#planModal').isHidden(), false, 'the dialog stays');
    assert.equal(await page.evaluate(() => window.__pageEscapes), 0, 'the page did not see the key');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'pRemindAt', 'focus back on the field');
    assert.equal(await value(page, 'pRemindAt'), '');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#planModal').isHidden(), true);
    assert.equal(await page.evaluate(() => window.__pageEscapes), 1);
  });

  it('takes Escape first also while the focus is outside the pop-up', async () => {
    const page = await freshPage();
    await page.click('#pRemindAt');
    await page.evaluate(() => document.activeElement.blur());
    assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
    await page.keyboard.press('Escape');
    assert.equal((await popupState(page)).open, false);
    assert.equal(await page.locator('#planModal').isHidden(), false);
    assert.equal(await page.evaluate(() => window.__pageEscapes), 0);
  });

  it('works from the keyboard alone: open, move across months, pick a day, set the time', async () => {
    const page = await freshPage();
    await setValue(page, 'pRemindAt', '2026-03-31T08:00');
    await page.focus('#pRemindAt');
    await page.keyboard.press('Enter');
    assert.equal((await popupState(page)).focus, '2026-03-31');
    const moves = [
      ['ArrowRight', '2026-04-01', '2026 年 4月'], ['ArrowLeft', '2026-03-31', '2026 年 3月'],
      ['ArrowUp', '2026-03-24', '2026 年 3月'], ['Home', '2026-03-22', '2026 年 3月'],
      ['End', '2026-03-28', '2026 年 3月'], ['ArrowDown', '2026-04-04', '2026 年 4月'],
      ['PageUp', '2026-03-04', '2026 年 3月'], ['Shift+PageDown', '2027-03-04', '2027 年 3月'],
      ['Shift+PageUp', '2026-03-04', '2026 年 3月'], ['ArrowRight', '2026-03-05', '2026 年 3月'],
    ];
    for (const [key, focus, title] of moves) {
      await page.keyboard.press(key);
      const state = await popupState(page);
      assert.deepEqual([state.focus, state.title], [focus, title], key);
    }
    // Tab goes round the pop-up's controls and stays inside it.
    const stops = [];
    for (let i = 0; i < 8; i += 1) {
      await page.keyboard.press('Tab');
      stops.push((await popupState(page)).focus);
    }
    assert.deepEqual(stops, ['今天', '清除', '上一年', '上个月', '下个月', '下一年', '2026-03-05', '今天']);
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter'); // on the day
    let state = await popupState(page);
    assert.deepEqual([state.title, state.focus, state.hour], ['选择时间 · 2026-03-05', '小时', '08']);
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Tab');
    await page.keyboard.type('7');
    await page.keyboard.press('ArrowDown');
    state = await popupState(page);
    assert.deepEqual([state.hour, state.minute, state.focus], ['10', '06', '分钟']);
    assert.deepEqual(await log(page), []);
    await page.keyboard.press('Enter');
    assert.equal((await popupState(page)).open, false);
    assert.equal(await value(page, 'pRemindAt'), '2026-03-05T10:06');
    assert.deepEqual(await log(page), written('pRemindAt', '2026-03-05T10:06'));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'pRemindAt');
    assert.equal(await page.evaluate(() => window.__pageEscapes), 0);
  });

  it('passes its in-page suite, the one WebKitGTK runs', async () => {
    const page = await freshPage();
    const checks = await page.evaluate(() => window.__pickerSuite.run());
    assert.ok(checks.length >= 7, JSON.stringify(checks));
    for (const check of checks) assert.equal(check.ok, true, `${check.name}: ${check.detail}`);
  });

  it('follows the token sheet in both themes', async () => {
    const page = await freshPage();
    await page.click('#fTo');
    const colours = async () => popup(page).evaluate((node) => [
      getComputedStyle(node).backgroundColor,
      getComputedStyle(node.querySelector('.tarn-pk-sel')).backgroundColor,
    ]);
    assert.deepEqual(await colours(), ['rgb(255, 255, 255)', 'rgb(156, 99, 16)']);
    await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
    assert.deepEqual(await colours(), ['rgb(27, 24, 21)', 'rgb(240, 169, 59)']);
  });
});
