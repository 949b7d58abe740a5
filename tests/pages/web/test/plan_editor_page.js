// Stands in for the editor window's page: the same two dialogs as index.html (copied from it,
// so the markup cannot drift), the form's body, and the host of a window that is only the
// card: the view's tick boxes are live and a saved form keeps its button disabled. Records
// what the host is asked to do in window.__host.
import { setPlanFormHost } from '../js/plan-form/host.js';
import { buildFormPickers, buildPlanFormBody, openPlanForm, wirePlanForm } from '../js/plan-form/plan-form.js';
import { openPlanView, wirePlanView } from '../js/plan-form/plan-view.js';
import { byId, closeModal, pageState, syncTagsFromSettings } from '../js/main/shared.js';
import { fillIcons } from '../js/ui/icons.js';

const host = { closed: [], saved: [], fits: 0 };
window.__host = host;

async function mount() {
  const source = await (await fetch('index.html')).text();
  const parsed = new DOMParser().parseFromString(source, 'text/html');
  for (const id of ['planModal', 'planViewModal', 'toasts']) {
    document.body.append(document.importNode(parsed.getElementById(id), true));
  }
  fillIcons();
  buildPlanFormBody();
  buildFormPickers();
  setPlanFormHost({
    inEditor: true,
    openElsewhere: () => false,
    closeForm() { closeModal(byId('planModal')); host.closed.push('form'); },
    closeView() { closeModal(byId('planViewModal')); host.closed.push('view'); },
    afterSave({ plan, created }) { host.saved.push({ id: plan.id, created }); },
    afterCardChange() { host.fits += 1; },
  });
  wirePlanForm();
  wirePlanView();
}

// The settings as the editor reads them before it shows a payload.
async function readSettings() {
  pageState.settings = await window.api.getSettings();
  syncTagsFromSettings();
}

window.__card = {
  ready: mount(),
  async view(plan) { await readSettings(); openPlanView(plan); },
  async form(plan) { await readSettings(); openPlanForm(plan); },
  dirty: () => pageState.editorDirty,
};
