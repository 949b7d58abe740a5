// The report dialogs in WebKitGTK, in the real program, on this month's and this week's
// plans (tests/pages/gtk/seeds/reports.mjs): the monthly dialog with its months and stored
// exclusions, and the biweekly dialog with its periods and counts that follow the tag boxes.
// Saving goes through the desktop's own file dialog; tests/pages/gtk/run.sh does that by hand.
import { biweeklyCountsText } from '../../js/lib/report-dialogs.js';

const byId = (id) => document.getElementById(id);
const boxes = (id) => [...byId(id).querySelectorAll('input[data-tag]')].map((box) => `${box.dataset.tag}${box.checked ? '*' : ''}`);
const shown = (id) => !byId(id).hidden && byId(id).classList.contains('show');

export default async function reportsSmoke(kit) {
  await kit.check('starts', () => kit.waitFor(() => document.body.dataset.ready === 'main', 'start-up'));
  // The notice of the overdue plans, dismissed as a user would.
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));

  await kit.check('monthly-dialog', async () => {
    byId('btnMonthlyReport').click();
    await kit.waitFor(() => shown('monthlyReportModal') && !byId('rpGo').disabled, 'the dialog with its tags');
    const today = new Date();
    kit.equal([...byId('rpYear').options].map((option) => option.textContent).slice(5), [`${today.getFullYear()} 年`, `${today.getFullYear() + 1} 年`], 'years');
    kit.equal([byId('rpYear').value, byId('rpMonth').value], [String(today.getFullYear()), String(today.getMonth() + 1)], 'this month');
    kit.equal(boxes('rpTags'), ['会议', '学习', '出差', '假日*'], 'tags with the stored exclusion');
    kit.equal(byId('rpModalTitle').querySelector('svg') !== null, true, 'heading icon');
    const box = byId('monthlyReportModal').querySelector('.modal').getBoundingClientRect();
    kit.equal(box.top >= 0 && box.bottom <= window.innerHeight, true, `dialog inside the window (${box.top}..${box.bottom})`);
    await kit.waitFor(() => document.activeElement === byId('rpYear'), 'the year focused');
  });

  await kit.check('monthly-figures', async () => {
    const today = new Date();
    const report = await window.api.getMonthlyReport(today.getFullYear(), today.getMonth() + 1);
    kit.equal([report.ok, report.excludedTags], [true, ['假日']], 'the stored exclusion applies');
    kit.equal(report.completed.some((row) => row.title.includes('</script>')), true, 'the hostile title is a row');
  });

  await kit.check('biweekly-dialog', async () => {
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await kit.waitFor(() => byId('monthlyReportModal').hidden, 'the monthly dialog closed by Escape');
    byId('btnBiweeklyReport').click();
    await kit.waitFor(() => shown('biweeklyReportModal') && !byId('bwGo').disabled, 'the dialog with its tags');
    kit.equal(byId('bwPeriods').children.length, 3, 'three periods');
    kit.equal(boxes('bwTags'), ['会议', '学习', '出差', '假日*'], 'tags');
    const before = byId('bwCounts').textContent;
    kit.equal(before, biweeklyCountsText((await window.api.getBiweeklyReport(null)).counts), 'counts at opening');
    const after = biweeklyCountsText((await window.api.getBiweeklyReport(['学习', '假日'])).counts);
    kit.equal(after !== before, true, 'a plan of 学习 is planned for next week');
    byId('bwTags').querySelector('input[data-tag="学习"]').click();
    await kit.waitFor(() => byId('bwCounts').textContent === after, `counts after the tick: ${after}`);
    const settings = await window.api.getSettings();
    kit.equal(settings.biweeklyExcludedTags, undefined, 'nothing stored before saving');
    byId('biweeklyReportModal').querySelector('[data-close]').click();
    await kit.waitFor(() => byId('biweeklyReportModal').hidden, 'closed by its close button');
  });
}
