// The reminder pop-up in WebKitGTK, in the window the program opens when the seeded plan falls
// due (tests/pages/gtk/seeds/reminder.mjs): the plan's HTML shown as text, and everything
// inside the 460 by 300 window with the longest texts and the widest action row.
const $ = (id) => document.getElementById(id);

function inside(element) {
  const box = element.getBoundingClientRect();
  return box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight;
}

export default async function reminderSmoke(kit) {
  const [plan] = await window.api.listPlans();

  await kit.check('shows-the-due-plan', async () => {
    await kit.waitFor(() => $('popTitle').textContent === plan.title, 'the reminder on the page');
    kit.equal([$('popHeadT').textContent, $('popImp').textContent, $('btnDone').textContent],
              ['紧急计划！', '紧急', '✓ 完成本次'], 'head, badge and done button');
  });

  await kit.check('html-in-data-stays-text', () => {
    kit.equal($('popContent').textContent, plan.content, 'content');
    kit.equal(document.querySelectorAll('#pop img, #pop b, #pop i').length, 0, 'elements made from data');
    kit.equal(window.__injected, undefined, 'script from data ran');
  });

  await kit.check('layout', () => {
    kit.equal([innerWidth, innerHeight], [460, 300], 'window');
    const controls = [...document.querySelectorAll('.pop-head > *, .pop-actions button, .pop-actions select, .pop-actions input')]
      .filter((element) => element.offsetParent !== null);
    kit.equal(controls.filter((element) => !inside(element)).map((element) => element.id || element.className), [], 'cut off');
    const rows = new Set([...document.querySelectorAll('.pop-actions button, .pop-actions select')]
      .map((element) => Math.round(element.getBoundingClientRect().top)));
    kit.equal(rows.size, 1, 'the actions on one row');
    const title = $('popTitle');
    kit.equal(Math.round(title.getBoundingClientRect().height / parseFloat(getComputedStyle(title).lineHeight)), 2, 'title lines');
    const content = $('popContent');
    kit.equal(content.scrollHeight > content.clientHeight && content.getBoundingClientRect().bottom <=
              document.querySelector('.pop-actions').getBoundingClientRect().top, true, 'content scrolls above the actions');
  });
}
