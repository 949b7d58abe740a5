// The data folder of the report dialogs' smoke run and screenshots: last month's kind of
// plans placed in this month, and the biweekly ones around this week, in local time.
// Usage: node reports.mjs DATA_DIR RUN   (RUN 1 for the smoke suite, "shot-light" and
// "shot-dark" for the screenshots; "shot-dark" keeps the plans and turns the theme dark).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { REPORT_TAGS, biweeklyPlans, monthlyPlans, splitByStatus } from '../../fixtures/reports.mjs';

const [dir, run] = process.argv.slice(2);
mkdirSync(dir, { recursive: true });
const write = (name, value) => writeFileSync(join(dir, name), JSON.stringify(value));
const settings = (theme) => ({ tags: REPORT_TAGS, theme });

if (run === 'shot-dark') {
  write('settings.json', settings('dark'));
} else {
  const today = new Date();
  const month = monthlyPlans((day, hour, minute = 0) => new Date(today.getFullYear(), today.getMonth(), day, hour, minute).getTime());
  const monday = today.getDate() - (today.getDay() + 6) % 7;
  const week = biweeklyPlans((days, hour) => new Date(today.getFullYear(), today.getMonth(), monday + days, hour).getTime());
  const { plans, archive } = splitByStatus([...month, ...week]);
  write('plans.json', { version: 1, plans });
  write('plans-archive.json', { version: 1, plans: archive });
  write('settings.json', settings('light'));
}
