// The plan form and the read-only view in the main page: each opening goes to the editor
// window first; when that window cannot be asked for, the page's own dialogs show the plan.
import { openPlanCard } from '../plan-form/editor-window.js';
import { setPlanFormHost } from '../plan-form/host.js';
import { buildFormPickers, buildPlanFormBody, openPlanForm, wirePlanForm } from '../plan-form/plan-form.js';
import { openPlanView, wirePlanView } from '../plan-form/plan-view.js';
import { plug } from './slots.js';

// The editor payload shown in this page: "edit" first, then "plan", else a new plan.
function openInPage(payload) {
  const request = payload && typeof payload === 'object' ? payload : {};
  if (request.edit) openPlanForm(request.edit);
  else if (request.plan) openPlanView(request.plan);
  else openPlanForm(null, { remindAt: typeof request.remindAt === 'string' ? request.remindAt : '' });
}

plug('buildPlanFormBody', buildPlanFormBody);
plug('buildFormPickers', buildFormPickers);
// The main page's start-up wires the dialogs; the editor and drawer pages set hosts of their
// own and never call this.
plug('wirePlanForm', () => {
  setPlanFormHost({ openElsewhere: (payload) => openPlanCard(payload, openInPage) });
  wirePlanForm();
  wirePlanView();
});
plug('openPlanForm', openPlanForm);
plug('openPlanView', openPlanView);
