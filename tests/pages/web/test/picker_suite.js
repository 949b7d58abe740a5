// The picker's in-page checks, for engines that no test driver steers: the same page runs them
// in Chromium (next to the driven tests) and in a WebKitGTK web view. Clicks and keys are
// dispatched from the page itself. Each check is {name, ok, pending, detail}.

const EMPTY_LOG = [];

export async function runPickerSuite(window) {
  const { document } = window;
  const checks = [];
  const log = window.__pickerLog;
  const popup = () => document.querySelector('[data-tarn-picker-popup="1"]');
  const field = (id) => document.getElementById(id);
  const shown = () => Boolean(popup()) && !popup().hidden;
  const control = (key) => popup().querySelector(`[data-pk="${key}"]`);
  const dayCell = (n) => popup().querySelector(`.tarn-pk-grid [data-day="${n}"]`);
  const text = (selector) => popup().querySelector(selector)?.textContent ?? null;
  const press = (target, key) => target.dispatchEvent(new window.KeyboardEvent('keydown', {
    key, bubbles: true, cancelable: true,
  }));
  const same = (actual, expected) => JSON.stringify(actual) === JSON.stringify(expected) ||
    `got ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`;
  const written = (id, value) => [{ type: 'input', id, value, bubbles: true },
                                  { type: 'change', id, value, bubbles: true }];

  async function check(name, body) {
    log.splice(0);
    window.TarnPicker.close();
    try {
      const detail = await body();
      checks.push({ name, ok: detail === true, pending: false, detail: detail === true ? '' : String(detail) });
    } catch (error) {
      checks.push({ name, ok: false, pending: false, detail: `threw ${error}` });
    }
  }

  // Every step must hold; the first that does not is the check's detail.
  function all(...steps) {
    for (const [what, result] of steps) if (result !== true) return `${what}: ${result}`;
    return true;
  }

  await window.TarnPicker.ready;

  await check('picker-converts-fields', () => {
    const seen = ['fFrom', 'pRemindAt', 'pRepeatUntil'].map((id) => {
      const input = field(id);
      return [input.type, input.readOnly, input.classList.contains('dt-input'), input.placeholder];
    });
    return same(seen, [['text', true, true, '选择日期'], ['text', true, true, '选择日期时间（可选）'],
                       ['text', true, true, '不限']]);
  });

  await check('picker-date-grid-and-pick', () => {
    field('fTo').value = '2026-03-05';
    field('fTo').click();
    const cells = [...popup().querySelectorAll('.tarn-pk-grid .tarn-pk-cell')];
    const opened = [text('.tarn-pk-title'), cells.findIndex((c) => !c.classList.contains('tarn-pk-empty')),
                    [...popup().querySelectorAll('.tarn-pk-sel')].map((c) => c.textContent),
                    [...popup().querySelectorAll('.tarn-pk-week span')].map((c) => c.textContent).join('')];
    control('prev-month').click();
    const february = text('.tarn-pk-title');
    control('next-month').click();
    dayCell(9).click();
    return all(['opened', same(opened, ['2026 年 3月', 0, ['5'], '日一二三四五六'])],
               ['paged', same(february, '2026 年 2月')],
               ['closed', same(shown(), false)],
               ['value', same(field('fTo').value, '2026-03-09')],
               ['events', same(log, written('fTo', '2026-03-09'))]);
  });

  await check('picker-time-step', () => {
    field('pRemindAt').value = '2026-11-01T01:30';
    field('pRemindAt').click();
    dayCell(1).click();
    const opened = [text('.tarn-pk-title'), popup().querySelector('#tarnHour').value,
                    popup().querySelector('#tarnMin').value];
    control('hour-up').click();
    popup().querySelector('[data-pk="preset"][data-minute="45"]').click();
    const minute = popup().querySelector('#tarnMin');
    minute.value = '75';
    minute.dispatchEvent(new window.Event('change', { bubbles: true }));
    const clamped = minute.value;
    const before = log.length;
    control('ok').click();
    return all(['time step', same(opened, ['选择时间 · 2026-11-01', '01', '30'])],
               ['clamped', same(clamped, '59')],
               ['nothing before 确定', same(before, 0)],
               ['value', same(field('pRemindAt').value, '2026-11-01T02:59')],
               ['events', same(log, written('pRemindAt', '2026-11-01T02:59'))]);
  });

  await check('picker-escape-layering', () => {
    const modal = field('planModal');
    const escapesBefore = window.__pageEscapes;
    field('pRemindAt').click();
    press(document.activeElement, 'Escape');
    const first = [shown(), modal.hidden, window.__pageEscapes - escapesBefore,
                   document.activeElement === field('pRemindAt')];
    press(document.activeElement, 'Escape');
    const second = [modal.hidden, window.__pageEscapes - escapesBefore];
    modal.hidden = false;
    return all(['first Escape closes only the pop-up', same(first, [false, false, 0, true])],
               ['second Escape reaches the page', same(second, [true, 1])]);
  });

  await check('picker-clear-reaches-page-rules', () => {
    field('pRemindAt').value = '2026-03-10T09:00';
    field('pRepeat').dispatchEvent(new window.Event('change', { bubbles: true }));
    const rowBefore = field('pRepeatLimitRow').hidden;
    log.splice(0);
    field('pRemindAt').click();
    control('clear').click();
    return all(['row shown with a time', same(rowBefore, false)],
               ['value', same(field('pRemindAt').value, '')],
               ['events', same(log, written('pRemindAt', ''))],
               ['row hidden', same(field('pRepeatLimitRow').hidden, true)]);
  });

  await check('picker-outside-press-closes', () => {
    field('fFrom').click();
    const opened = shown();
    popup().dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }));
    const afterInside = shown();
    field('blank').dispatchEvent(new window.MouseEvent('mousedown', { bubbles: true }));
    return all(['opened', same(opened, true)], ['inside keeps it', same(afterInside, true)],
               ['outside closes', same(shown(), false)], ['no events', same(log, EMPTY_LOG)]);
  });

  await check('picker-opens-above-a-low-field', () => {
    field('fLow').click();
    const box = popup().getBoundingClientRect();
    const target = field('fLow').getBoundingClientRect();
    return Math.abs(box.bottom - (target.top - 6)) < 0.5 ||
      `pop-up ${JSON.stringify(box)}, field top ${target.top}`;
  });

  window.TarnPicker.close();
  return checks;
}
