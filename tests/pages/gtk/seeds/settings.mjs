// The data folder of the settings dialog's smoke run and screenshots: a few plans done today
// and this week for the completion review, and stored settings for every control.
// Usage: node settings.mjs DATA_DIR RUN   (RUN 1 for the smoke suite, "shot-light" and
// "shot-dark" for the screenshots).
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { plan } from '../../fixtures/plans.mjs';

const [dir, run] = process.argv.slice(2);
mkdirSync(dir, { recursive: true });
const write = (name, value) => writeFileSync(join(dir, name), JSON.stringify(value));

const now = new Date();
const todayAt = (hour, minute = 0) => new Date(now.getFullYear(), now.getMonth(), now.getDate(), hour, minute).getTime();
const later = todayAt(23, 50);
write('plans.json', { version: 1, plans: [plan({ id: 'open', title: '整理周报', remindAt: later, importance: 4 })] });
write('plans-archive.json', {
  version: 1,
  plans: [plan({ id: 'done', title: '提交报销单', status: 'done', importance: 5, remindAt: todayAt(0, 10), completedAt: Math.min(Date.now(), todayAt(0, 20)) })],
});
write('settings.json', {
  theme: run === 'shot-dark' ? 'dark' : 'light',
  volume: 0.35, snoozeMinutes: 60, reRemindMinutes: 5, backupKeepCount: 12, closeAction: 'tray',
});
