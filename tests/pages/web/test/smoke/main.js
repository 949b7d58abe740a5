// The main page in WebKitGTK, over three starts of the program on one data folder
// (tests/pages/gtk/seeds/main.mjs): 50 plans drawn into the sidebar, titles and tag names
// that are HTML shown as text, and the damaged-file notice once per set of files, which
// needs the local storage to outlive the process.
const NOTICE = '检测到数据文件曾损坏';
const SEEN_KEY = 'kesto_corrupt_seen';
const FIRST = 'tombstones.json.corrupt-20240301-160000';
const SECOND = 'settings.json.corrupt-20240302-090000';
const BOTH = [FIRST, SECOND].sort().join('；');  // the page names a set in sorted order

const text = (id) => document.getElementById(id).textContent;
const notices = () => [...document.querySelectorAll('#toasts .toast')]
  .map((toast) => toast.textContent).filter((line) => line.startsWith(NOTICE));

export default async function mainSmoke(kit, { run }) {
  await kit.check('starts', () => kit.waitFor(() => document.body.dataset.ready === 'main', 'start-up'));

  await kit.check('sidebar-counts', () => {
    kit.equal(text('sideTotal'), '50 条', 'total');
    kit.equal([text('tcOverdue'), text('tcTodo'), text('tcDone')], ['4', '4', '6'], 'today card');
    const all = [...document.querySelectorAll('#catNav .cat-card')].find((card) => card.dataset.cat === 'all');
    kit.equal(all.querySelector('.cat-chips').textContent, '待办 44完成 6', 'all card');
    kit.equal(all.querySelector('.cat-badge').textContent, '4', 'overdue badge');
  });

  await kit.check('layout', () => {
    kit.equal(document.getElementById('sidebar').getBoundingClientRect().width, 300, 'sidebar width');
    kit.equal(document.getElementById('titlebar').getBoundingClientRect().height, 40, 'title bar height');
    kit.equal(document.getElementById('titlebar').hasAttribute('data-drag-region'), true, 'drag region');
  });

  await kit.check('html-in-data-stays-text', async () => {
    const plans = await window.api.listPlans();
    const title = plans.find((plan) => plan.id === 'late-0').title;
    const shown = [...document.querySelectorAll('.overdue-notice .od-title')].map((item) => item.textContent);
    kit.equal(shown.includes(title), true, `title ${title} in the overdue notice`);
    kit.equal(document.querySelectorAll('.overdue-notice img, #tagNav i').length, 0, 'elements made from data');
    kit.equal(window.__injected, undefined, 'script from data ran');
    const tag = plans.find((plan) => plan.id === 'late-0').tags[0];
    const chip = [...document.querySelectorAll('#tagNav .tag-chip')].find((each) => each.dataset.tag === tag);
    kit.equal(chip && chip.querySelector('.tag-name').textContent, tag, 'tag chip');
  });

  await kit.check('damaged-file-notice-once-per-set', () => {
    const expected = {
      1: [`${NOTICE}（已留存现场 1 份），建议从「设置-备份」恢复：${FIRST}`],
      2: [],
      3: [`${NOTICE}（已留存现场 2 份），建议从「设置-备份」恢复：${BOTH}`],
    }[run];
    kit.equal(notices(), expected, `run ${run}`);
    kit.equal(localStorage.getItem(SEEN_KEY), run < 3 ? FIRST : BOTH, 'stored set');
  });
}
