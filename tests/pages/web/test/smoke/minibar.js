// The reminder bar in WebKitGTK, in the window the program shows at the start
// (tests/pages/gtk/seeds/minibar.mjs): the next pending plan with its tag logo, its HTML as
// text, and a title too long for the strip cut with an ellipsis, the rest still in view.
const $ = (id) => document.getElementById(id);

export default async function minibarSmoke(kit) {
  const [plan] = await window.api.listPlans();

  await kit.check('shows-the-next-plan', async () => {
    await kit.waitFor(() => $('barTitle').textContent === plan.title, 'the plan on the bar');
    await kit.waitFor(() => $('barLogo').title === '标签：会议', 'the tag logo');
    kit.equal($('bar').classList.contains('overdue'), false, 'not overdue');
  });

  await kit.check('html-in-data-stays-text', () => {
    kit.equal(document.querySelectorAll('#bar b').length, 0, 'elements made from data');
  });

  await kit.check('layout', () => {
    kit.equal([innerWidth, innerHeight], [440, 46], 'window');
    const title = $('barTitle');
    kit.equal(title.scrollWidth > title.clientWidth, true, 'the long title is cut');
    const right = (selector) => document.querySelector(selector).getBoundingClientRect().right;
    kit.equal(right('.bar-hint') <= right('#barClose') && right('#barClose') <= innerWidth, true, 'hint and close in view');
    const logo = $('barLogo').querySelector('svg').getBoundingClientRect();
    kit.equal([Math.round(logo.width), Math.round(logo.height)], [16, 16], 'logo size');
  });
}
