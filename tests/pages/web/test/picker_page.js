// The picker test page's own script, standing in for a page that uses the picker: it logs the
// events the fields send, applies a form's end-condition rule, and closes the dialog on
// Escape as the main page does. Exposes the in-page suite, or runs it by itself when the
// window's init script asks for that (window.__PICKER_SUITE_AUTORUN__ = {report: command}).
import { runPickerSuite } from './picker_suite.js';

const log = [];
window.__pickerLog = log;
window.__pageEscapes = 0;
window.__pagePresses = 0;

for (const type of ['input', 'change']) {
  document.addEventListener(type, (event) => {
    if (event.target.id) log.push({ type, id: event.target.id, value: event.target.value, bubbles: event.bubbles });
  });
}

const remind = document.getElementById('pRemindAt');
const repeat = document.getElementById('pRepeat');
const limitRow = document.getElementById('pRepeatLimitRow');
function applyEndCondition() {
  limitRow.hidden = !(repeat.value !== 'none' && remind.value !== '');
}
remind.addEventListener('change', applyEndCondition);
repeat.addEventListener('change', applyEndCondition);
applyEndCondition();

document.addEventListener('keydown', (event) => {
  if (event.key !== 'Escape') return;
  window.__pageEscapes += 1;
  document.getElementById('planModal').hidden = true;
});
document.addEventListener('mousedown', () => { window.__pagePresses += 1; });

window.__pickerSuite = { run: () => runPickerSuite(window) };

const autorun = window.__PICKER_SUITE_AUTORUN__;
if (autorun && window.__VASKEL__) {
  runPickerSuite(window).then(
    (checks) => window.__VASKEL__.invoke(autorun.report, { checks }),
    (error) => window.__VASKEL__.invoke(autorun.report, {
      checks: [{ name: 'picker-suite', ok: false, pending: false, detail: String(error) }],
    }));
}
