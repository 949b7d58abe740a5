// The script of the saved monthly report's detail table: two tabs, a filter, sorting by any
// column with a caret. It runs inside the saved document, opened from a file in any browser,
// so it depends on nothing outside that document: each function below refers to nothing but
// its arguments, the standard library and the others listed in TABLE_SCRIPT_PARTS, and
// tableScript() joins their sources into the document's one script. The same functions are
// imported by Node's tests.

// The instant of a stored time text: UTC or with an offset, else a local wall-clock reading
// or a bare date; null when missing or unreadable.
export function readInstant(text) {
  if (typeof text !== 'string') return null;
  const match = /^(\d{4})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?([Zz]|[+-]\d{2}:?\d{2})?)?$/
    .exec(text.trim());
  if (!match) return null;
  const [year, month, day, hour, minute, second] = match.slice(1, 7).map((part) => Number(part || 0));
  const millisecond = Number(`${match[7] || ''}000`.slice(0, 3));
  const utc = new Date(0);
  utc.setUTCFullYear(year, month, 0);  // the last day of that month
  if (month < 1 || month > 12 || day < 1 || day > utc.getUTCDate() || hour > 23 || minute > 59 || second > 59) return null;
  const zone = match[8];
  if (!zone) {
    const local = new Date(2000, 0, 1);
    local.setFullYear(year, month - 1, day);
    local.setHours(hour, minute, second, millisecond);
    return local.getTime();
  }
  const sign = zone[0] === '-' ? -1 : 1;
  const offset = /^[Zz]$/.test(zone) ? 0 : sign * (Number(zone.slice(1, 3)) * 60 + Number(zone.slice(-2)));
  utc.setUTCFullYear(year, month - 1, day);
  utc.setUTCHours(hour, minute, second, millisecond);
  return utc.getTime() - offset * 60000;
}

// Local "MM-DD HH:mm", or "—".
export function shortTime(text) {
  const instant = readInstant(text);
  if (instant === null) return '—';
  const date = new Date(instant);
  const two = (number) => String(number).padStart(2, '0');
  return `${two(date.getMonth() + 1)}-${two(date.getDate())} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

// A row's importance as 2..5; any other value reads as 3.
export function importanceLevel(row) {
  const value = row && row.importance;
  return value === 2 || value === 3 || value === 4 || value === 5 ? value : 3;
}

// The result column's text on a tab.
export function resultText(row, tab) {
  if (tab === 'pend') return row.overdue ? '已逾期' : '待办';
  if (readInstant(row.remindAt) === null) return '无期限';
  return row.overdue ? '逾期完成' : '按时完成';
}

// The value a column sorts by.
export function sortValue(row, key) {
  if (key === 'importance') return typeof row.importance === 'number' ? row.importance : 3;
  if (key === 'tags') return Array.isArray(row.tags) ? row.tags.join(',') : '';
  if (key === 'summary') return typeof row.summary === 'string' ? row.summary : '';
  if (key === 'result') {
    if (readInstant(row.remindAt) === null) return 2;
    return row.overdue ? 1 : 0;
  }
  if (key === 'remindAt' || key === 'completedAt') return readInstant(row[key]) ?? 0;
  const value = row[key];
  return value === null || value === undefined ? '' : String(value);
}

// The rows a tab shows: those whose title, summary or a tag holds the filter (any letter
// case), ordered by the sort key; equal values keep their order.
export function shownRows(lists, state) {
  const rows = (state.tab === 'pend' ? lists.pending : lists.done) || [];
  const needle = state.filter.toLowerCase();
  const text = (value) => (typeof value === 'string' ? value.toLowerCase() : '');
  const kept = needle === '' ? rows.slice() : rows.filter((row) => text(row.title).includes(needle) ||
      text(row.summary).includes(needle) ||
      (Array.isArray(row.tags) && row.tags.some((tag) => text(tag).includes(needle))));
  if (!state.key) return kept;
  const collator = new Intl.Collator('zh-CN');
  const direction = state.ascending ? 1 : -1;
  return kept.sort((a, b) => {
    const left = sortValue(a, state.key);
    const right = sortValue(b, state.key);
    const order = typeof left === 'string' || typeof right === 'string'
      ? collator.compare(String(left), String(right))
      : left - right;
    return order * direction;
  });
}

// The state after a click on a tab or on a column heading.
export function afterTabClick(state, tab) {
  return { ...state, tab, key: null, ascending: true };
}
export function afterHeadingClick(state, key) {
  if (state.key === key) return { ...state, ascending: !state.ascending };
  return { ...state, key, ascending: true };
}

// The caret of the sorted column, pointing up when ascending.
export function caretPath(ascending) {
  return ascending ? 'M6.4 14.6 12 9l5.6 5.6' : 'M6.4 9.4 12 15l5.6-5.6';
}

// Wires the table of `doc`: reads the data element, draws the rows with DOM calls (every
// value as text) and answers clicks and typing.
export function startReportTable(doc) {
  const data = doc.getElementById('kesto-report-data');
  let lists = { done: [], pending: [] };
  try {
    const parsed = JSON.parse(data ? data.textContent : '{}');
    lists = { done: Array.isArray(parsed.done) ? parsed.done : [], pending: Array.isArray(parsed.pending) ? parsed.pending : [] };
  } catch (error) {
    // A damaged data element leaves the table empty; the figures above stay.
  }
  const body = doc.getElementById('rpTbody');
  const count = doc.getElementById('rpCount');
  const search = doc.getElementById('rpSearch');
  const heads = [...doc.querySelectorAll('.rp-table th[data-k]')];
  const tabs = [...doc.querySelectorAll('.rp-tab')];
  const inks = { 5: ['紧急', '#9E1B1B'], 4: ['重要', '#A83F09'], 3: ['中等', '#424852'], 2: ['一般', '#6B7584'] };
  const svgNs = 'http://www.w3.org/2000/svg';
  let state = { tab: 'done', key: null, ascending: true, filter: '' };

  const cell = (text, className) => {
    const td = doc.createElement('td');
    if (className) td.className = className;
    td.textContent = text;
    return td;
  };
  const caret = (ascending) => {
    const svg = doc.createElementNS(svgNs, 'svg');
    for (const [name, value] of [['width', '1em'], ['height', '1em'], ['viewBox', '0 0 24 24'], ['fill', 'none'],
      ['stroke', 'currentColor'], ['stroke-width', '1.9'], ['stroke-linecap', 'round'], ['stroke-linejoin', 'round']]) {
      svg.setAttribute(name, value);
    }
    const path = doc.createElementNS(svgNs, 'path');
    path.setAttribute('d', caretPath(ascending));
    svg.appendChild(path);
    return svg;
  };
  const rowElement = (row) => {
    const tr = doc.createElement('tr');
    tr.appendChild(cell(typeof row.title === 'string' ? row.title : '', 'c-title'));
    const tags = doc.createElement('td');
    tags.className = 'c-tags';
    const names = Array.isArray(row.tags) ? row.tags.filter((tag) => typeof tag === 'string') : [];
    if (names.length === 0) tags.textContent = '—';
    for (const name of names) {
      const chip = doc.createElement('span');
      chip.className = 'chip';
      chip.textContent = name;
      tags.appendChild(chip);
    }
    tr.appendChild(tags);
    tr.appendChild(cell(typeof row.summary === 'string' ? row.summary : '', 'c-summary'));
    const [name, ink] = inks[importanceLevel(row)];
    const importance = cell(name, 'c-imp');
    importance.style.color = ink;
    tr.appendChild(importance);
    tr.appendChild(cell(shortTime(row.remindAt), 'c-time'));
    if (state.tab === 'done') tr.appendChild(cell(shortTime(row.completedAt), 'c-time col-done'));
    const result = resultText(row, state.tab);
    const late = result === '逾期完成' || result === '已逾期';
    tr.appendChild(cell(result, `c-result${late ? ' late' : result === '按时完成' ? ' ok' : ''}`));
    return tr;
  };
  const render = () => {
    const rows = shownRows(lists, state);
    doc.body.classList.toggle('tab-pend', state.tab === 'pend');
    for (const tab of tabs) tab.classList.toggle('active', tab.dataset.tab === state.tab);
    for (const head of heads) {
      const sorted = head.dataset.k === state.key;
      head.classList.toggle('sorted', sorted);
      const slot = head.querySelector('.arr');
      if (slot) slot.replaceChildren(...(sorted ? [caret(state.ascending)] : []));
    }
    body.replaceChildren();
    if (rows.length === 0) {
      const tr = doc.createElement('tr');
      const td = cell('没有记录', 'c-empty');
      td.colSpan = heads.length;
      tr.appendChild(td);
      body.appendChild(tr);
    }
    for (const row of rows) body.appendChild(rowElement(row));
    count.textContent = `${rows.length} 条`;
  };

  for (const tab of tabs) {
    tab.addEventListener('click', () => {
      state = afterTabClick(state, tab.dataset.tab === 'pend' ? 'pend' : 'done');
      render();
    });
  }
  for (const head of heads) {
    head.addEventListener('click', () => {
      state = afterHeadingClick(state, head.dataset.k);
      render();
    });
  }
  search.addEventListener('input', () => {
    state = { ...state, filter: search.value.trim() };
    render();
  });
  render();
}

const TABLE_SCRIPT_PARTS = [readInstant, shortTime, importanceLevel, resultText, sortValue, shownRows,
  afterTabClick, afterHeadingClick, caretPath, startReportTable];

// The document's script: the functions above, then the start, inside one function scope.
export function tableScript() {
  return `(function () {\n'use strict';\n${TABLE_SCRIPT_PARTS.map(String).join('\n')}\nstartReportTable(document);\n})();`;
}
