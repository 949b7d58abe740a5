// Dialogs. A dialog is a `modal-mask` element (the veil) holding one `modal`. The page's
// own dialogs stay in the document and are opened and closed with openModal/closeModal;
// dynamic ones (confirmations, notices) are made by openDialog and removed when answered.
// A click on the veil outside the dialog cancels a dynamic dialog.
import { html } from '../lib/html.js';
import { setMarkup } from './dom.js';

export const MODAL_FADE_MS = 180;

const pendingShow = new WeakMap(); // mask -> animation frame that will add "show"

export function openModal(mask) {
  if (!mask) return;
  mask.hidden = false;
  cancelAnimationFrame(pendingShow.get(mask));
  // On the next frame, so that the fade-in runs from the hidden state.
  pendingShow.set(mask, requestAnimationFrame(() => {
    pendingShow.delete(mask);
    mask.classList.add('show');
  }));
}

export function closeModal(mask) {
  if (!mask) return;
  cancelAnimationFrame(pendingShow.get(mask));
  pendingShow.delete(mask);
  mask.classList.remove('show');
  setTimeout(() => {
    if (!mask.classList.contains('show') && !pendingShow.has(mask)) mask.hidden = true;
  }, MODAL_FADE_MS);
}

// A dynamic dialog: `content` is markup (html`…`) for the inside of the `modal`, whose class
// gets `className`. `onCancel` runs when the veil is clicked, after the dialog is removed.
// Answers the mask; `close()` on it removes the dialog.
export function openDialog({ content, className = 'modal-sm', onCancel = null }) {
  const doc = document;
  const mask = doc.createElement('div');
  mask.className = 'modal-mask show';
  const dialog = doc.createElement('div');
  dialog.className = `modal ${className}`;
  dialog.setAttribute('role', 'dialog');
  dialog.setAttribute('aria-modal', 'true');
  setMarkup(dialog, content);
  mask.appendChild(dialog);
  mask.close = () => mask.remove();
  mask.addEventListener('click', (event) => {
    if (event.target !== mask) return;
    mask.close();
    if (onCancel) onCancel();
  });
  doc.body.appendChild(mask);
  return mask;
}

// Asks a question; answers true for the confirm button, false for "取消" or the veil.
export function confirmDialog(title, text, confirmLabel) {
  return new Promise((resolve) => {
    const mask = openDialog({
      className: 'modal-sm confirm-dialog',
      content: html`<div class="modal-head"><h3 class="modal-title">${title}</h3></div>
<div class="modal-body"><p class="confirm-text">${text}</p></div>
<div class="modal-foot"><button type="button" class="btn" data-answer="no">取消</button><button type="button" class="btn danger" data-answer="yes">${confirmLabel || '确定'}</button></div>`,
      onCancel: () => resolve(false),
    });
    mask.querySelector('.modal-foot').addEventListener('click', (event) => {
      const button = event.target.closest('button[data-answer]');
      if (!button) return;
      mask.close();
      resolve(button.dataset.answer === 'yes');
    });
  });
}
