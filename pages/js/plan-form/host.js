// What the plan form and the read-only view do differently where they are mounted: the main
// page shows them as dialogs and first asks for the editor window; the editor window shows
// them as its whole card. The page that mounts them sets its host once, before any opening
// (setPlanFormHost); every member has a default that suits a page with the dialogs.
//
// Mounting, in a page that holds the two dialogs `planModal` and `planViewModal` of
// index.html and the toast column: buildPlanFormBody() (app.js does it in every mode),
// buildFormPickers(), setPlanFormHost({...}), wirePlanForm() and wirePlanView(); then
// openPlanForm(plan | null, {remindAt}) and openPlanView(plan). pageState.editorDirty tells
// whether the form holds changes since it opened.
import { byId, closeModal, pageState } from '../main/shared.js';

function closePickerIn(mask) {
  const picker = window.TarnPicker;
  const field = picker && picker.openField();
  if (field && mask && mask.contains(field)) picker.close();
}

export const formHost = {
  // In the editor window: the view's tick boxes are live, and a saved form keeps its save
  // button disabled while the window hides itself.
  inEditor: false,
  // Given the editor payload ({edit}, {plan} or {plan: null, remindAt}): true when another
  // window took the request, so that nothing opens here.
  openElsewhere: () => false,
  // "取消" and the close button of the form; the main page closes without asking.
  closeForm() {
    const mask = byId('planModal');
    closePickerIn(mask);
    closeModal(mask);
    pageState.editing = null;
  },
  // "关闭", the close button and a click on the veil of the read-only view.
  closeView() {
    closeModal(byId('planViewModal'));
  },
  // After add_plan or update_plan succeeded: {plan: the answer, created}.
  afterSave() {
    formHost.closeForm();
  },
  // After the card changed its content (a tick in the view, the view turned into the form):
  // the editor window fits itself to the card again.
  afterCardChange() {},
};

export function setPlanFormHost(overrides) {
  Object.assign(formHost, overrides);
}
