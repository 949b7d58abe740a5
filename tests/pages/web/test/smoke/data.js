// The JSON export dialog and the backup list in WebKitGTK, in the real program, on the seed
// tests/pages/gtk/seeds/data.mjs: the dialog's choices, a range without plans refused on the
// page and by the back end before any file dialog, and a restore from the list that brings
// the set's plan and tag onto the page. The file dialogs themselves are the desktop's;
// tests/pages/gtk/run.sh answers the export's by hand.
const byId = (id) => document.getElementById(id);
const shown = (id) => !byId(id).hidden && byId(id).classList.contains('show');
const toastTexts = () => [...document.querySelectorAll('#toasts .toast')].map((toast) => toast.textContent);

export default async function dataSmoke(kit) {
  await kit.check('starts', () => kit.waitFor(() => document.body.dataset.ready === 'main', 'start-up'));
  const { pageState } = await import('../../js/main/state.js');

  await kit.check('export-dialog', async () => {
    byId('btnExportJson').click();
    await kit.waitFor(() => shown('exportModal'), 'the export dialog');
    kit.equal([...document.querySelectorAll('.export-opt .ex-opt-name')].map((name) => name.textContent),
              ['全部计划', '最近 7 天改过的', '最近 30 天改过的'], 'choices');
    const year = new Date().getFullYear();
    kit.equal([byId('exYear').options.length, byId('exYear').value], [26, String(year)], 'years');
    kit.equal(byId('exMonth').value, String(new Date().getMonth() + 1), 'this month');
    byId('exGran').value = 'year';
    byId('exGran').dispatchEvent(new Event('change'));
    kit.equal(byId('exMonth').disabled, true, 'no month for a year');
    const box = byId('exportModal').querySelector('.modal').getBoundingClientRect();
    kit.equal(box.top >= 0 && box.bottom <= window.innerHeight, true, `dialog inside the window (${box.top}..${box.bottom})`);
  });

  await kit.check('range-without-plans', async () => {
    byId('exYear').value = String(new Date().getFullYear() - 20);
    byId('btnExportRange').click();
    await kit.waitFor(() => toastTexts().includes('所选时间范围内没有带提醒时间的计划'), 'the refusal toast');
    kit.equal(shown('exportModal'), true, 'the dialog stays open');
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await kit.waitFor(() => byId('exportModal').hidden, 'closed by Escape');
    const answer = await window.api.exportJson('x.json', 0, '2000-01-01T00:00:00.000Z', '2000-01-31T23:59:59.999Z');
    kit.equal([answer.ok, answer.error], [false, '所选时间范围内没有带提醒时间的计划'], 'the back end refuses before a dialog');
  });

  await kit.check('restore-from-the-list', async () => {
    const { mountRestoreList } = await import('../../js/main/restore-list.js');
    const host = document.createElement('div');
    document.body.appendChild(host);
    let restored = 0;
    mountRestoreList(host, { onRestored: () => { restored += 1; } });
    await kit.waitFor(() => host.querySelectorAll('.bk-row').length === 2, 'two sets listed');
    kit.equal([...host.querySelectorAll('.bk-at')].map((at) => at.textContent), ['startup-20250101-000000', '2025-03-14 09:30:05'], 'rows');
    host.querySelector('.bk-restore[data-name="20250314-093005"]').click();
    await kit.waitFor(() => document.querySelector('.confirm-dialog'), 'asked first');
    document.querySelector('.confirm-dialog [data-answer="yes"]').click();
    await kit.waitFor(() => toastTexts().includes('已恢复备份'), 'the restored toast');
    await kit.waitFor(() => pageState.plans.map((plan) => plan.title).join() === '备份里的计划', 'the set\'s plans on the page');
    kit.equal(pageState.tags.map((tag) => tag.name), ['旧标签'], 'the set\'s tags');
    kit.equal(restored, 1, 'onRestored once');
    await kit.waitFor(() => host.querySelectorAll('.bk-row').length === 3, 'the safety set listed');
    host.remove();
  });
}
