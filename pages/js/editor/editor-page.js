// The plan editor window's page (editor.html, app.js with window.__EDITOR__): one card, the
// plan form or the read-only view, floating over the desktop. The page measures its card,
// asks the back end to size the window to it and shows itself; the back end hands it later
// payloads through window.__EDITOR_REOPEN__, so the window is loaded once and reused.
import { editorFitSize } from '../lib/editor-fit.js';
import { setPlanFormHost } from '../plan-form/host.js';
import { buildFormPickers, openPlanForm, wirePlanForm } from '../plan-form/plan-form.js';
import { openPlanView, wirePlanView } from '../plan-form/plan-view.js';
import { plug } from '../main/slots.js';
import { api, byId, confirmDialog, pageState, syncTagsFromSettings } from '../main/shared.js';

// The window is shown then at the latest, measured or not.
const SAFETY_SHOW_MS = 1500;
const FIT_TRIES = 25;
const FIT_STEP_MS = 16;
const FIT_RETRY_MS = 200;
const REFIT_MS = 40;
// A saved card stays on screen long enough for its toast to be read.
const HIDE_AFTER_SAVE_MS = 620;
const DRAG_IGNORED = 'button, input, select, textarea, a';

// Counts the payloads the back end handed over; a pending hide after a save is dropped when
// another one arrived meanwhile.
let reopenCount = 0;
// The card shown: 'planModal' or 'planViewModal'.
let cardId = 'planModal';

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const body = () => document.body;

function logFailure(what) {
  return (error) => console.warn(`[editor] ${what}:`, error);
}

function showSelf() {
  try {
    Promise.resolve(api().showSelf()).catch(logFailure('win_show_self'));
  } catch (error) {
    logFailure('win_show_self')(error);
  }
}

// The card's size with nothing holding it: no set height, no cap, its body not scrolling.
function measureCard(card) {
  const cardBody = card.querySelector('.modal-body');
  const kept = [card.style.height, card.style.maxHeight, cardBody ? cardBody.style.overflowY : ''];
  card.style.height = 'auto';
  card.style.maxHeight = 'none';
  if (cardBody) cardBody.style.overflowY = 'visible';
  const box = card.getBoundingClientRect();
  [card.style.height, card.style.maxHeight] = kept;
  if (cardBody) cardBody.style.overflowY = kept[2];
  return { width: box.width, height: box.height };
}

// Sizes the window to the shown card. Answers whether a fit was sent and taken.
export async function fitEditorToCard() {
  const mask = byId(cardId);
  const card = mask && !mask.hidden ? mask.querySelector('.modal') : null;
  if (!card) return false;
  const size = editorFitSize(measureCard(card), window.screen && window.screen.availHeight);
  if (!size) return false;
  card.style.height = `${size.height}px`;
  card.style.maxHeight = 'none';
  try {
    await api().fitEditor(size.width, size.height);
    return true;
  } catch (error) {
    logFailure('win_fit_editor')(error);
    return false;
  }
}

function fitLater(ms) {
  setTimeout(() => { fitEditorToCard(); }, ms);
}

async function showAndFit() {
  showSelf();  // the card is still invisible (editor-pre) in a transparent window
  let fitted = false;
  for (let i = 0; i < FIT_TRIES && !fitted; i += 1) {
    await delay(FIT_STEP_MS);
    fitted = await fitEditorToCard();
  }
  body().classList.remove('editor-pre');
  if (!fitted) fitLater(FIT_RETRY_MS);
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(() => fitEditorToCard());
}

async function readSettings() {
  const settings = await api().getSettings();
  pageState.settings = settings && typeof settings === 'object' ? settings : {};
  syncTagsFromSettings();
}

// "edit" first, then "plan", else a new plan with the payload's remindAt.
function showPayload(payload) {
  const request = payload && typeof payload === 'object' ? payload : {};
  if (request.edit && typeof request.edit === 'object') {
    cardId = 'planModal';
    openPlanForm(request.edit);
  } else if (request.plan && typeof request.plan === 'object') {
    cardId = 'planViewModal';
    openPlanView(request.plan);
  } else {
    cardId = 'planModal';
    openPlanForm(null, { remindAt: typeof request.remindAt === 'string' ? request.remindAt : '' });
  }
}

// "取消", the close buttons of both cards: the window hides and stays loaded.
async function closeCard() {
  if (pageState.editorDirty && !byId('planModal').hidden) {
    const confirmed = await confirmDialog('放弃未保存的内容？', '这张计划卡片有还没保存的修改，现在关闭会全部丢失。',
                                          '放弃并关闭');
    if (!confirmed) return;
  }
  Promise.resolve(api().closeSelf()).catch(logFailure('win_close_self'));
}

function afterSave() {
  pageState.editing = null;
  const seen = reopenCount;
  setTimeout(() => {
    if (reopenCount === seen) Promise.resolve(api().closeSelf()).catch(logFailure('win_close_self'));
  }, HIDE_AFTER_SAVE_MS);
}

async function reopen(payload) {
  reopenCount += 1;
  try {
    byId('planSave').disabled = false;
    for (const mask of document.querySelectorAll('.modal-mask')) {
      mask.classList.remove('show');
      mask.hidden = true;
    }
    body().classList.add('editor-pre');
    await readSettings().catch(() => {});
    showPayload(payload);
    await showAndFit();
  } catch (error) {
    console.error('[editor] reopen failed:', error);
    showSelf();
    body().classList.remove('editor-pre');
  }
}

// A press on a card's head (not on one of its controls) drags the window.
function wireDrag() {
  for (const head of document.querySelectorAll('.modal-head')) {
    head.addEventListener('mousedown', (event) => {
      if (event.button !== 0 || event.target.closest(DRAG_IGNORED)) return;
      Promise.resolve(api().startDragSelf()).catch(logFailure('win_start_drag_self'));
    });
  }
}

async function startEditorPage() {
  body().classList.add('editor-float', 'editor-pre');
  setTimeout(() => {
    if (!body().classList.contains('editor-pre')) return;
    showSelf();
    body().classList.remove('editor-pre');
  }, SAFETY_SHOW_MS);
  setPlanFormHost({
    inEditor: true,
    openElsewhere: () => false,
    closeForm: closeCard,
    closeView: closeCard,
    afterSave,
    afterCardChange() {
      fitEditorToCard();
      fitLater(REFIT_MS);
    },
  });
  await readSettings().catch(logFailure('get_settings'));
  buildFormPickers();
  wirePlanForm();
  wirePlanView();
  // Runs before the view's own handler turns it into the form: from then on the form is the card.
  byId('pvEdit').addEventListener('click', () => { cardId = 'planModal'; }, { capture: true });
  window.__EDITOR_REOPEN__ = reopen;
  showPayload(window.__EDITOR_PAYLOAD__ || {});
  wireDrag();
  await showAndFit();
}

plug('startEditorPage', () => {
  startEditorPage().catch((error) => {
    console.error('[editor] start-up failed:', error);
    showSelf();
    body().classList.remove('editor-pre');
  });
});
