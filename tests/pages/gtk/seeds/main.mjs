// The data folder of the main page's smoke runs and screenshots.
// Usage: node main.mjs DATA_DIR RUN   (RUN 1, 2, 3 for the smoke suite; "shot-light" and
// "shot-dark" for the screenshots). Run 1 and "shot-light" lay the folder anew, run 3 adds
// a second damaged file, "shot-dark" keeps the plans and turns the theme dark.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { FIFTY_PLAN_TAGS, fiftyPlans } from '../../fixtures/plans.mjs';

const [dir, run] = process.argv.slice(2);
mkdirSync(dir, { recursive: true });
const write = (name, value) => writeFileSync(join(dir, name), typeof value === 'string' ? value : JSON.stringify(value));

if (run === '1' || run === 'shot-light') {
  write('plans.json', { version: 1, plans: fiftyPlans(Date.now()) });
  write('settings.json', { tags: FIFTY_PLAN_TAGS, theme: 'light' });
}
if (run === 'shot-dark') write('settings.json', { tags: FIFTY_PLAN_TAGS, theme: 'dark' });
if (run === '1') write('tombstones.json.corrupt-20240301-160000', '{');
if (run === '3') write('settings.json.corrupt-20240302-090000', '{');
