// The data folder of the reminder bar's smoke run: the bar shown at the start and one plan
// for later whose title is too long for the strip and carries HTML.
// Usage: node minibar.mjs DATA_DIR RUN
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [dir] = process.argv.slice(2);
mkdirSync(dir, { recursive: true });
const now = Date.now();
const iso = (ms) => new Date(ms).toISOString();
const plan = {
  id: 'later', status: 'pending', importance: 4, tags: ['会议'],
  title: '<b>下午</b>和设计、开发、测试三方一起评审新版设计稿并确定上线日期',
  remindAt: iso(now + 2 * 3_600_000), createdAt: iso(now), updatedAt: iso(now),
};
writeFileSync(join(dir, 'plans.json'), JSON.stringify({ version: 1, plans: [plan] }));
writeFileSync(join(dir, 'settings.json'), JSON.stringify({ miniBarVisible: true }));
