// The main page's components, imported for the slots they fill (see slots.js). A component
// built later adds its module here; nothing else in the frame changes.
import './sidebar.js';
import './tag-manager.js';
import './calendar-controls.js';  // the month and week views, with their shared part
import './plan-dialogs.js';
import './plan-list.js';
import './plan-actions.js';
import './snooze-dialog.js';
import './monthly-report.js';
import './biweekly-report.js';
import './data-transfer.js';
import '../editor/editor-page.js';  // the editor window's mode of app.js
import '../drawer/page.js';  // the day drawer's mode of app.js
import './settings-dialog.js';
import './about-box.js';
import './completion-review.js';
import './excel-export.js';
