// The plan list, the plan form and the picker in WebKitGTK, in the real program's main
// window (seeds/plans.mjs), with the form in the page itself: the cards and their folded tick
// list, a tick written into the content, then a plan created through the form, its remind time
// (today 23:59) chosen in the picker, with Escape closing the picker before the form, and the
// new card in the list.
const byId = (id) => document.getElementById(id);
const cards = () => [...document.querySelectorAll('#planList .plan-card')];
const cardOf = (id) => cards().find((card) => card.dataset.id === id);
const shownMask = (id) => byId(id).classList.contains('show') && !byId(id).hidden;
const popup = () => document.querySelector('[data-tarn-picker-popup="1"]');
const popupOpen = () => Boolean(popup()) && !popup().hidden;
const pad = (n) => String(n).padStart(2, '0');

function pressEscape() {
  (document.activeElement || document.body).dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
}

export default async function plansSmoke(kit) {
  await kit.check('starts', () => kit.waitFor(() => document.body.dataset.ready === 'main', 'start-up'));
  // The form as the main page shows it when the editor window cannot be asked for (the editor
  // window has its own checks in windows.sh).
  window.api.openPlanEditor = () => Promise.reject(new Error('编辑窗口不可用'));

  await kit.check('list-cards', async () => {
    document.querySelector('.vs-btn[data-view="list"]').click();
    kit.equal(byId('catTitle').textContent, '今日计划', 'title');
    // All plans, so that the hour of the run does not matter.
    [...document.querySelectorAll('#catNav .cat-card')].find((card) => card.dataset.cat === 'all').click();
    await kit.waitFor(() => cards().length === 3, 'three cards');
    kit.equal(byId('catTitle').textContent, '全部计划', 'title of all');
    const card = cardOf('smoke-ck');
    kit.equal(card.className, 'plan-card has-ck', 'card classes');
    const visible = [...card.querySelectorAll('.ck-item')].filter((item) => item.getClientRects().length > 0).length;
    kit.equal([visible, card.querySelector('.ck-more').textContent], [3, '+2 项'], 'folded tick list');
    card.querySelector('.ck-more').click();
    const unfolded = [...card.querySelectorAll('.ck-item')].filter((item) => item.getClientRects().length > 0).length;
    kit.equal([unfolded, card.querySelector('.ck-more').getClientRects().length], [5, 0], 'unfolded by style alone');
  });

  await kit.check('tick-writes-content', async () => {
    cardOf('smoke-ck').querySelector('.ck-box[data-idx="0"]').click();
    await kit.waitFor(() => cardOf('smoke-ck')?.querySelector('.ck-box[data-idx="0"]')?.classList.contains('on'), 'box ticked');
    const plans = await window.api.listPlans();
    kit.equal(plans.find((each) => each.id === 'smoke-ck').content.split('\n')[0], '- [x] 订会议室', 'stored content');
  });

  const title = `冒烟新建 ${Date.now() % 100000}`;
  const today = new Date();
  await kit.check('form-opens', async () => {
    byId('hcAdd').click();
    await kit.waitFor(() => shownMask('planModal'), 'the form in the page');
    kit.equal(byId('planModalTitle').textContent, '新建计划', 'heading');
    kit.equal(document.querySelector('#planModal .modal').offsetWidth, 540, 'dialog width');
    const remind = byId('pRemindAt');
    kit.equal([remind.type, remind.readOnly, remind.placeholder], ['text', true, '选择日期时间（可选）'], 'picker field');
    const input = byId('pTitle');
    input.value = title;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });

  await kit.check('picker-in-form', async () => {
    byId('pRemindAt').click();
    await kit.waitFor(popupOpen, 'the picker opens');
    kit.equal([...popup().querySelectorAll('.tarn-pk-week span')].map((cell) => cell.textContent).join(''), '日一二三四五六', 'Sunday first');
    kit.equal(popup().querySelector('.tarn-pk-today').textContent, String(today.getDate()), 'today marked');
    popup().querySelector(`.tarn-pk-grid [data-day="${today.getDate()}"]`).click();
    await kit.waitFor(() => byId('tarnHour'), 'the time step');
    // Typed, then left, as a hand does it.
    for (const [id, value] of [['tarnHour', '23'], ['tarnMin', '58']]) {
      byId(id).value = value;
      byId(id).dispatchEvent(new Event('change', { bubbles: true }));
    }
    popup().querySelector('[data-pk="minute-up"]').click();
    popup().querySelector('[data-pk="ok"]').click();
    const expected = `${today.getFullYear()}-${pad(today.getMonth() + 1)}-${pad(today.getDate())}T23:59`;
    kit.equal([byId('pRemindAt').value, popupOpen()], [expected, false], 'value written');
  });

  await kit.check('escape-closes-picker-first', async () => {
    byId('pRemindAt').click();
    await kit.waitFor(popupOpen, 'the picker opens again');
    pressEscape();
    kit.equal([popupOpen(), shownMask('planModal')], [false, true], 'first Escape');
  });

  await kit.check('save-and-see-it', async () => {
    byId('planSave').click();
    const toasts = () => [...document.querySelectorAll('#toasts .toast')].map((toast) => toast.textContent);
    await kit.waitFor(() => toasts().includes('计划已创建'), 'toast').catch((error) => {
      throw new Error(`${error.message}; toasts: ${toasts().join(' | ')}; form open: ${shownMask('planModal')}`);
    });
    await kit.waitFor(() => byId('planModal').hidden, 'form closed');
    const card = await kit.waitFor(() => cards().find((each) => each.querySelector('.pc-title').textContent === title), 'new card');
    kit.equal(card.querySelector('.pc-when').textContent, '今天 23:59', 'card time');
    const stored = (await window.api.listPlans()).find((each) => each.title === title);
    const local = new Date(today.getFullYear(), today.getMonth(), today.getDate(), 23, 59);
    kit.equal(stored.remindAt, local.toISOString(), 'stored remindAt');
  });

  await kit.check('escape-closes-form', async () => {
    byId('hcAdd').click();
    await kit.waitFor(() => shownMask('planModal'), 'the form again');
    pressEscape();
    await kit.waitFor(() => byId('planModal').hidden, 'closed by Escape');
  });
}
