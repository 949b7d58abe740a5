// The data folder of the JSON export and backup list smoke run and screenshots: two plans
// due tomorrow (none due, so no reminder window comes up) and one backup set whose plan and
// tag differ from them.
// Usage: node data.mjs DATA_DIR RUN   (RUN 1 for the smoke suite, "shot-light" and
// "shot-dark" for the screenshots)
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { plan } from '../../fixtures/plans.mjs';

const [dir, run] = process.argv.slice(2);
const HOUR = 3600000;
const now = Date.now();
const write = (name, value) => {
  mkdirSync(join(dir, name, '..'), { recursive: true });
  writeFileSync(join(dir, name), JSON.stringify(value));
};
write('plans.json', { version: 1, plans: [
  plan({ id: 'data-a', title: '整理季度数据', remindAt: now + 26 * HOUR, tags: ['会议'] }),
  plan({ id: 'data-b', title: '备份前的计划', remindAt: now + 28 * HOUR }),
] });
// No start-up set of the program's own: the list holds the seeded sets alone.
write('settings.json', { tags: [{ name: '会议', color: '#5B7CFA' }], backupEnabled: false, theme: run === 'shot-dark' ? 'dark' : 'light' });
write('backups/20250314-093005/plans.json', { version: 1, plans: [
  plan({ id: 'data-restored', title: '备份里的计划', remindAt: now + 30 * HOUR, tags: ['旧标签'] }),
] });
write('backups/20250314-093005/settings.json', { tags: [{ name: '旧标签', color: '#5B7CFA' }], theme: 'light' });
write('backups/startup-20250101-000000/plans.json', { version: 1, plans: [] });
