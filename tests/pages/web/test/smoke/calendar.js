// The month and week views in WebKitGTK, in the real program, on a month of 50 plans
// (tests/pages/gtk/seeds/calendar.mjs) with history shown: the grid from Monday, every plan
// on its local day, the cells sharing the grid's height, data shown as text, and a day's
// week with its detail.
const cellsOf = (id) => [...document.getElementById(id).querySelectorAll('.mv-cell')];
const pad = (number) => String(number).padStart(2, '0');
const localKey = (date) => `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;

export default async function calendarSmoke(kit) {
  await kit.check('starts', () => kit.waitFor(() => document.body.dataset.ready === 'main', 'start-up'));
  // The notice of the month's overdue plans, dismissed as a user would.
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
  const plans = await window.api.listPlans();

  await kit.check('month-grid', () => {
    const cells = cellsOf('mvCells');
    kit.equal([28, 35, 42].includes(cells.length), true, `${cells.length} cells`);
    const first = new Date(`${cells[0].dataset.k}T00:00`);
    kit.equal(first.getDay(), 1, 'the first cell is a Monday');
    const now = new Date();
    kit.equal(document.getElementById('mvNum').textContent, String(now.getMonth() + 1), 'month number');
    const today = cells.filter((cell) => cell.querySelector('.mv-dnum.today')).map((cell) => cell.dataset.k);
    kit.equal(today, [localKey(now)], 'today');
  });

  await kit.check('plans-by-local-day', () => {
    const expected = {};
    for (const plan of plans) {
      const key = localKey(new Date(plan.remindAt));
      expected[key] = (expected[key] || 0) + 1;
    }
    const shown = {};
    for (const cell of cellsOf('mvCells')) {
      const more = cell.querySelector('.mv-more');
      const count = cell.querySelectorAll('.mv-chip').length + (more ? Number(more.textContent.slice(1)) : 0);
      if (count) shown[cell.dataset.k] = count;
    }
    kit.equal(shown, expected, 'plans a day');
    kit.equal(document.querySelectorAll('#mvCells .mv-bell').length > 0, true, 'bells');
  });

  await kit.check('cells-share-the-height', () => {
    const grid = document.getElementById('mvCells').getBoundingClientRect();
    const heights = new Set(cellsOf('mvCells').map((cell) => Math.round(cell.getBoundingClientRect().height)));
    kit.equal([...heights].every((height) => Math.abs(height - [...heights][0]) <= 1), true, `heights ${[...heights]}`);
    const main = document.getElementById('mainArea').getBoundingClientRect();
    kit.equal(grid.bottom <= main.bottom && grid.right <= main.right, true, 'grid inside the main area');
    const chip = document.querySelector('#mvCells .mv-chip');
    kit.equal(chip.getBoundingClientRect().width <= chip.closest('.mv-cell').getBoundingClientRect().width, true, 'chip width');
  });

  await kit.check('html-in-data-stays-text', () => {
    kit.equal(document.querySelectorAll('#monthView img, #monthView i:not(.mv-bar)').length, 0, 'elements made from data');
    kit.equal(window.__injected, undefined, 'script from data ran');
  });

  await kit.check('hide-main-offered', () => {
    kit.equal(document.querySelector('label.mv-hide-main').hidden, false, 'the switch shows in the window shell');
  });

  await kit.check('week-of-a-day', () => {
    const cell = cellsOf('mvCells').find((each) => each.dataset.k.endsWith('-14') && !each.classList.contains('out'));
    cell.click();
    kit.equal(document.getElementById('weekView').hidden, false, 'week shown');
    const week = cellsOf('wvCells');
    kit.equal(week.length, 7, 'seven days');
    kit.equal(week.filter((each) => each.classList.contains('mv-sel')).map((each) => each.dataset.k), [cell.dataset.k], 'selected');
    const busy = week.find((each) => each.dataset.k === cell.dataset.k);
    kit.equal(busy.querySelectorAll('.mv-chip').length, 8, 'eight chips');
    kit.equal(document.querySelectorAll('#wvDetailList .wv-item').length >= 10, true, 'the day\'s plans in the detail');
    kit.equal(document.getElementById('wvDetailTitle').textContent.startsWith(`${Number(cell.dataset.k.slice(5, 7))} 月 14 日 · 星期`), true, 'detail title');
  });
}
