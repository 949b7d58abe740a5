// Toasts: short notices stacked in the page's `toasts` column, each shown for 2.6 s and then
// faded out. The text is set as text, never as markup.
export const TOAST_MS = 2600;
const FADE_MS = 320;

const CLASS_OF_KIND = { error: 'err', warn: 'err', warning: 'err', success: 'ok' };

// `kind`: "ok" or "err" (also "success", "error", "warn", "warning"); any other word is used
// as the class as it is.
export function showToast(text, kind, container = document.getElementById('toasts')) {
  if (!container) return null;
  const toast = container.ownerDocument.createElement('div');
  toast.className = 'toast';
  const className = Object.hasOwn(CLASS_OF_KIND, kind) ? CLASS_OF_KIND[kind] : kind;
  if (typeof className === 'string' && /^[\w-]+$/.test(className)) toast.classList.add(className);
  toast.setAttribute('role', className === 'err' ? 'alert' : 'status');
  toast.textContent = text === null || text === undefined ? '' : String(text);
  container.appendChild(toast);
  setTimeout(() => {
    toast.classList.add('out');
    setTimeout(() => toast.remove(), FADE_MS);
  }, TOAST_MS);
  return toast;
}
