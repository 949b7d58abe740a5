// The page script of index.html, drawer.html and editor.html. It chooses its mode once, from
// the globals the back end sets before the page loads: the day drawer, the plan editor, or
// the main page.
import { callSlot } from './main/slots.js';
import { startMainPage } from './main/main-page.js';
import { fillIcons } from './ui/icons.js';

const strip = window.__DRAWER_STRIP__;
if (typeof strip === 'number' && strip > 0) {
  document.documentElement.style.setProperty('--pet-strip', `${strip}px`);
}
fillIcons();
if (document.getElementById('planFormBody')) callSlot('buildPlanFormBody');

if (window.__DRAWER__ === true) {
  callSlot('startDrawerPage');
} else if (window.__EDITOR__ === true) {
  callSlot('startEditorPage');
} else {
  startMainPage().catch((error) => console.error('[main] start-up failed:', error));
}
