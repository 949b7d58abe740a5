// The data folder of the calendar views' smoke run and screenshots: a month of 50 plans with
// history shown.
// Usage: node calendar.mjs DATA_DIR RUN   (RUN 1 for the smoke suite, "shot-light" and
// "shot-dark" for the screenshots; prints the centre of the 14th's cell in the month grid
// of the program's 1280 by 820 window, "X Y", for the screenshots to click).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { FIFTY_PLAN_TAGS, monthPlans } from '../../fixtures/plans.mjs';

const [dir, run] = process.argv.slice(2);
mkdirSync(dir, { recursive: true });
const write = (name, value) => writeFileSync(join(dir, name), JSON.stringify(value));
const now = Date.now();
write('plans.json', { version: 1, plans: monthPlans(now) });
write('settings.json', { tags: FIFTY_PLAN_TAGS, theme: run === 'shot-dark' ? 'dark' : 'light', mvShowHistory: true });

// Where the month grid stands in the main window's page at 1280 by 820: from the left and
// top, its width and height (css/style.css lays it out).
const GRID = { left: 321, top: 131, width: 938, height: 647 };
const today = new Date(now);
const lead = (new Date(today.getFullYear(), today.getMonth(), 1).getDay() + 6) % 7;
const days = new Date(today.getFullYear(), today.getMonth() + 1, 0).getDate();
const rows = Math.ceil((lead + days) / 7);
const index = lead + 13;
const x = GRID.left + ((index % 7) + 0.5) * (GRID.width / 7);
const y = GRID.top + (Math.floor(index / 7) + 0.5) * (GRID.height / rows);
if (run.startsWith('shot-')) console.log(`${Math.round(x)} ${Math.round(y)}`);
