// The pop-up of the date and date-time picker (loaded by js/datetime-picker.js, which owns the
// global): turns inputs with data-picker into read-only fields that open one shared pop-up, a
// month grid starting on Sunday and, for date-time fields, a step with hour and minute. It
// writes the native inputs' text forms and sends "input" and "change", so that the page reads
// and hears these fields like native ones. Keeps no data, sends no command.
import {
  MINUTE_PRESETS, addMonths, WEEKDAY_NAMES, clampTyped, formatDay, formatDayTime, keyedDay, localParts,
  monthGrid, monthTitle, openingState, placePopup, presetLabel, sameDay, shiftMonth, stepHour,
  stepMinute, twoDigits,
} from '../lib/picker-model.js';

const PLACEHOLDERS = { date: '选择日期', datetime: '选择日期时间（可选）' };
const NAV = [
  ['prev-year', '«', '上一年', -12], ['prev-month', '‹', '上个月', -1],
  ['next-month', '›', '下个月', 1], ['next-year', '»', '下一年', 12],
];

export function createPicker(root) {
  const doc = root.document;
  const converted = new WeakSet();
  let popup = null;
  // While open: { field, mode, step: 'calendar' | 'time', view, marked, chosen, hour, minute,
  // focusDay } (see openingState); null while closed.
  let state = null;

  function element(tag, className, attributes = {}) {
    const node = doc.createElement(tag);
    if (className) node.className = className;
    for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
    return node;
  }

  function button(className, key, text, attributes = {}) {
    const node = element('button', className, { type: 'button', 'data-pk': key, ...attributes });
    node.textContent = text;
    return node;
  }

  // The bridge's caret icons when the bridge is there; plain arrows otherwise.
  function caret(node, name, fallback) {
    const icon = typeof root.icoHTML === 'function' ? root.icoHTML(name) : '';
    if (icon) node.innerHTML = icon; // a constant of the bridge's icon table
    else node.textContent = fallback;
  }

  function modeOf(field) {
    return field.getAttribute('data-picker') === 'datetime' ? 'datetime' : 'date';
  }

  function today() {
    const { year, month, day } = localParts(Date.now());
    return { year, month, day };
  }

  function attach(field) {
    if (!field || converted.has(field) || field.tagName !== 'INPUT' || !field.hasAttribute('data-picker')) return;
    converted.add(field);
    field.type = 'text';
    field.readOnly = true;
    field.autocomplete = 'off';
    field.classList.add('dt-input');
    if (!field.placeholder) field.placeholder = PLACEHOLDERS[modeOf(field)];
    field.setAttribute('aria-haspopup', 'dialog');
    field.setAttribute('aria-expanded', 'false');
    field.addEventListener('click', () => toggle(field));
    field.addEventListener('keydown', (event) => {
      if (event.key === 'Enter' || event.key === ' ' || event.key === 'ArrowDown') {
        event.preventDefault();
        if (!isOpen(field)) open(field);
      }
    });
  }

  function attachAll(scope) {
    for (const field of scope.querySelectorAll('input[data-picker]')) attach(field);
  }

  function isOpen(field) {
    return state !== null && (field === undefined || state.field === field);
  }

  function toggle(field) {
    if (isOpen(field)) close({ refocus: false });
    else open(field);
  }

  function ensurePopup() {
    if (popup) return popup;
    popup = element('div', 'tarn-picker', { 'data-tarn-picker-popup': '1', role: 'dialog' });
    popup.hidden = true;
    // Presses, clicks and typing inside the pop-up are the picker's alone.
    for (const type of ['mousedown', 'pointerdown', 'click', 'input', 'change']) {
      popup.addEventListener(type, (event) => event.stopPropagation());
    }
    popup.addEventListener('click', onClick);
    popup.addEventListener('keydown', onPopupKeydown);
    popup.addEventListener('change', onTimeInput);
    popup.addEventListener('focusout', onTimeInput);
    doc.body.appendChild(popup);
    return popup;
  }

  function open(field) {
    if (!converted.has(field)) return;
    if (state) close({ refocus: false });
    const mode = modeOf(field);
    const opening = openingState(field.value, Date.now());
    state = { field, mode, step: 'calendar', ...opening, focusDay: opening.marked ?? opening.chosen };
    ensurePopup().setAttribute('aria-label', mode === 'datetime' ? '选择日期时间' : '选择日期');
    field.setAttribute('aria-expanded', 'true');
    render('day');
  }

  // Hides the pop-up and forgets the field; a date-time field left in the time step keeps its
  // value. The focus goes back to the field unless the user pressed somewhere else.
  function close({ refocus = true } = {}) {
    if (!state) return;
    const { field } = state;
    state = null;
    popup.hidden = true;
    popup.replaceChildren();
    field.setAttribute('aria-expanded', 'false');
    if (refocus && field.isConnected) field.focus({ preventScroll: true });
  }

  function write(text) {
    const { field } = state;
    field.value = text;
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new Event('change', { bubbles: true }));
  }

  // ---- Drawing --------------------------------------------------------------------------

  // Redraws the current step, keeps it in place and gives the focus to `focusKey` (a data-pk),
  // or to the control that had it when the focus was inside the pop-up.
  function render(focusKey = null) {
    const active = doc.activeElement;
    const key = focusKey ?? (popup.contains(active) ? active.getAttribute('data-pk') : null);
    popup.replaceChildren(...(state.step === 'time' ? timeStep() : calendarStep()));
    popup.hidden = false;
    place();
    if (key !== null) {
      const target = popup.querySelector(key === 'day' ? '.tarn-pk-cell[tabindex="0"]' : `[data-pk="${key}"]`);
      if (target) {
        target.focus({ preventScroll: true });
        if (target.tagName === 'INPUT') target.select();
      }
    }
  }

  function calendarStep() {
    const head = element('div', 'tarn-pk-head');
    const [prevYear, prevMonth, nextMonth, nextYear] = NAV.map(([key, text, title]) =>
      button('tarn-pk-nav', key, text, { title, 'aria-label': title }));
    const title = element('div', 'tarn-pk-title', { 'aria-live': 'polite' });
    title.textContent = monthTitle(state.view);
    head.append(prevYear, prevMonth, title, nextMonth, nextYear);

    const week = element('div', 'tarn-pk-week', { 'aria-hidden': 'true' });
    for (const name of WEEKDAY_NAMES) {
      const cell = element('span');
      cell.textContent = name;
      week.append(cell);
    }

    const grid = element('div', 'tarn-pk-grid');
    const { leading, days } = monthGrid(state.view);
    for (let i = 0; i < leading; i += 1) grid.append(element('span', 'tarn-pk-cell tarn-pk-empty'));
    const now = today();
    for (let date = 1; date <= days; date += 1) {
      const day = { ...state.view, day: date };
      const cell = button('tarn-pk-cell', 'day', String(date), {
        'data-day': String(date), 'aria-label': formatDay(day),
        tabindex: sameDay(day, state.focusDay) ? '0' : '-1',
      });
      if (sameDay(day, now)) {
        cell.classList.add('tarn-pk-today');
        cell.setAttribute('aria-current', 'date');
      }
      if (sameDay(day, state.marked)) {
        cell.classList.add('tarn-pk-sel');
        cell.setAttribute('aria-pressed', 'true');
      }
      grid.append(cell);
    }

    const foot = element('div', 'tarn-pk-foot');
    foot.append(button('tarn-pk-today-btn', 'today', '今天'), button('tarn-pk-clear', 'clear', '清除'));
    return [head, week, grid, foot];
  }

  function spinner(unit, id, value, label) {
    const group = element('div', 'tarn-pk-num');
    const up = button('tarn-pk-spin', `${unit}-up`, '', { tabindex: '-1', 'aria-label': `${label} +1` });
    const down = button('tarn-pk-spin', `${unit}-down`, '', { tabindex: '-1', 'aria-label': `${label} −1` });
    caret(up, 'caret-u', '▲');
    caret(down, 'caret-d', '▼');
    const input = element('input', 'tarn-pk-input', {
      id, type: 'text', inputmode: 'numeric', autocomplete: 'off', 'data-pk': unit, 'aria-label': label,
    });
    input.value = twoDigits(value);
    group.append(up, input, down);
    return group;
  }

  function timeStep() {
    const head = element('div', 'tarn-pk-head');
    const back = button('tarn-pk-nav tarn-pk-back', 'back', '‹ 日历', { title: '返回日历' });
    const title = element('div', 'tarn-pk-title');
    title.textContent = `选择时间 · ${formatDay(state.chosen)}`;
    head.append(back, title);

    const time = element('div', 'tarn-pk-time');
    const colon = element('span', 'tarn-pk-colon', { 'aria-hidden': 'true' });
    colon.textContent = ':';
    time.append(spinner('hour', 'tarnHour', state.hour, '小时'), colon,
                spinner('minute', 'tarnMin', state.minute, '分钟'));

    const presets = element('div', 'tarn-pk-presets');
    for (const minute of MINUTE_PRESETS) {
      presets.append(button('tarn-pk-pre', 'preset', presetLabel(minute), { 'data-minute': String(minute) }));
    }

    const foot = element('div', 'tarn-pk-foot');
    foot.append(button('tarn-pk-clear', 'clear', '清除'), button('tarn-pk-ok', 'ok', '确定'));
    return [head, time, presets, foot];
  }

  function showTime() {
    popup.querySelector('#tarnHour').value = twoDigits(state.hour);
    popup.querySelector('#tarnMin').value = twoDigits(state.minute);
  }

  // Measured while invisible; then under the field, or above it when there is no room below.
  function place() {
    popup.style.visibility = 'hidden';
    const size = popup.getBoundingClientRect();
    const field = state.field.getBoundingClientRect();
    const { top, left } = placePopup(field, size, { width: root.innerWidth, height: root.innerHeight });
    popup.style.top = `${top}px`;
    popup.style.left = `${left}px`;
    popup.style.visibility = '';
  }

  // ---- Actions --------------------------------------------------------------------------

  function pick(day) {
    if (state.mode === 'date') {
      write(formatDay(day));
      close();
      return;
    }
    state.chosen = day;
    state.marked = day;
    state.focusDay = day;
    state.view = { year: day.year, month: day.month };
    state.step = 'time';
    render('hour');
  }

  function moveView(delta) {
    state.view = shiftMonth(state.view, delta);
    state.focusDay = addMonths(state.focusDay, delta);
    render();
  }

  // Reads a typed hour or minute: clamped, stored and written back.
  function commitTyped(input) {
    const unit = input.getAttribute('data-pk');
    if (unit === 'hour') state.hour = clampTyped(input.value, 23);
    else if (unit === 'minute') state.minute = clampTyped(input.value, 59);
    else return;
    input.value = twoDigits(unit === 'hour' ? state.hour : state.minute);
  }

  function confirmTime() {
    for (const input of popup.querySelectorAll('.tarn-pk-input')) commitTyped(input);
    write(formatDayTime(state.chosen, state.hour, state.minute));
    close();
  }

  function onTimeInput(event) {
    if (state && event.target.classList?.contains('tarn-pk-input')) commitTyped(event.target);
  }

  function onClick(event) {
    const target = event.target.closest('[data-pk]');
    if (!target || !state) return;
    const key = target.getAttribute('data-pk');
    const nav = NAV.find(([name]) => name === key);
    if (nav) return moveView(nav[3]);
    switch (key) {
      case 'day': return pick({ ...state.view, day: Number(target.getAttribute('data-day')) });
      case 'today': return pick(today());
      case 'clear':
        write('');
        return close();
      case 'back':
        state.step = 'calendar';
        return render('day');
      case 'hour-up': case 'hour-down':
        state.hour = stepHour(state.hour, key === 'hour-up' ? 1 : -1);
        return showTime();
      case 'minute-up': case 'minute-down':
        state.minute = stepMinute(state.minute, key === 'minute-up' ? 1 : -1);
        return showTime();
      case 'preset':
        state.minute = Number(target.getAttribute('data-minute'));
        return showTime();
      case 'ok': return confirmTime();
      default: return undefined;
    }
  }

  // Tab stays inside the pop-up, wrapping at both ends.
  function trapTab(event) {
    const stops = [...popup.querySelectorAll('button, input')]
      .filter((node) => node.tabIndex >= 0 && !node.disabled);
    if (stops.length === 0) return;
    const first = stops[0];
    const last = stops[stops.length - 1];
    if (event.shiftKey && doc.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && doc.activeElement === last) {
      event.preventDefault();
      first.focus();
    } else if (!popup.contains(doc.activeElement)) {
      event.preventDefault();
      first.focus();
    }
  }

  function onPopupKeydown(event) {
    event.stopPropagation();
    if (!state) return;
    if (event.key === 'Tab') return trapTab(event);
    const key = event.target.getAttribute?.('data-pk');
    if (key === 'day') {
      const next = keyedDay(state.focusDay, event.key, { shift: event.shiftKey });
      if (!next) return;
      event.preventDefault();
      state.focusDay = next;
      state.view = { year: next.year, month: next.month };
      render('day');
      return;
    }
    if (key === 'hour' || key === 'minute') {
      if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
        event.preventDefault();
        commitTyped(event.target);
        const delta = event.key === 'ArrowUp' ? 1 : -1;
        if (key === 'hour') state.hour = stepHour(state.hour, delta);
        else state.minute = stepMinute(state.minute, delta);
        showTime();
        event.target.select();
      } else if (event.key === 'Enter') {
        event.preventDefault();
        confirmTime();
      }
    }
  }

  // Escape closes the pop-up and goes no further; the window's first capture listener calls
  // this, so the page's own Escape handling never sees that key.
  function onKeydown(event) {
    if (!state || event.key !== 'Escape') return;
    event.preventDefault();
    event.stopImmediatePropagation();
    close();
  }

  // A press outside the pop-up, the field and the field's parent closes it.
  doc.addEventListener('mousedown', (event) => {
    if (!state || popup.contains(event.target)) return;
    const holder = state.field.parentElement ?? state.field;
    if (holder.contains(event.target)) return;
    close({ refocus: false });
  }, true);

  // The pop-up follows its field when the page scrolls or the window changes size; a field
  // that has gone from the page takes the pop-up with it.
  function follow(event) {
    if (!state || (event.target instanceof root.Node && popup.contains(event.target))) return;
    if (!state.field.isConnected || state.field.getClientRects().length === 0) {
      close({ refocus: false });
      return;
    }
    place();
  }
  root.addEventListener('resize', follow);
  doc.addEventListener('scroll', follow, true);

    return {
    attach, attachAll, open, onKeydown,
    close: () => close({ refocus: false }),
    openField: () => state?.field ?? null,
  };
}
