// The month view, the page's view at start: a grid of the shown month's weeks, Monday first,
// with the plans of each day as chips and its early reminders as a bell. A click on a day
// opens its week; a click on a bell locates the plan.
import * as calendar from '../lib/calendar.js';
import { dayCell, locatePlan, showHiddenHint } from './calendar.js';
import { byId, html, pageState, setMarkup, switchView } from './shared.js';
import { plug } from './slots.js';

function setText(id, text) {
  const element = byId(id);
  if (element) element.textContent = text;
}

export function renderMonthView() {
  const { mvY: year, mvM: month } = pageState;
  const header = calendar.monthHeader(year, month);
  setText('mvTitle', header.title);
  setText('mvNum', header.num);
  setText('mvEn', header.en);

  const grid = calendar.monthGrid(year, month);
  const cells = byId('mvCells');
  const capacity = calendar.monthCapacity(cells ? cells.clientHeight : 0, grid.rows);
  let hidden = 0;
  const markup = grid.cells.map((cell) => {
    const drawn = dayCell(cell.key, { capacity, out: !cell.inMonth });
    if (cell.inMonth) hidden += drawn.hidden;
    return drawn.markup;
  });
  if (cells) {
    cells.style.setProperty('--mv-rows', String(grid.rows));
    setMarkup(cells, html`${markup}`);
  }
  showHiddenHint('mvHint', hidden, 'month');
  const box = byId('mvHist');
  if (box) box.checked = pageState.mvHist;
}

function onCellsClick(event) {
  const bell = event.target.closest('.mv-bell');
  if (bell) {
    locatePlan(bell.dataset.bellId, bell);
    return;
  }
  const cell = event.target.closest('.mv-cell');
  if (!cell) return;
  pageState.mvSel = cell.dataset.k;
  switchView('week');
}

export function wireMonthView() {
  byId('mvCells')?.addEventListener('click', onCellsClick);
}

plug('renderMonthView', renderMonthView);
