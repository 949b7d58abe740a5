// The data folder of the reminder pop-up's smoke run: one plan that fell due half a minute
// ago, urgent and repeating, with the longest texts the pop-up has to fit and HTML in them;
// the custom snooze choice, so the action row is at its widest.
// Usage: node reminder.mjs DATA_DIR RUN
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [dir] = process.argv.slice(2);
mkdirSync(dir, { recursive: true });
const now = Date.now();
const iso = (ms) => new Date(ms).toISOString();
const plan = {
  id: 'due', status: 'pending', importance: 5, repeat: 'daily', tags: ['<i>汇报</i>'],
  title: '<img src=x onerror="window.__injected=1">季度预算评审：财务、采购和三个项目组一起核对下一季度的全部支出',
  content: Array.from({ length: 8 }, (_, i) => `- [ ] <b>第 ${i + 1} 项</b>：核对一段较长的说明，看内容区是否滚动`).join('\n'),
  remindAt: iso(now - 30_000), createdAt: iso(now - 3_600_000), updatedAt: iso(now - 3_600_000),
};
writeFileSync(join(dir, 'plans.json'), JSON.stringify({ version: 1, plans: [plan] }));
writeFileSync(join(dir, 'settings.json'), JSON.stringify({ snoozeMinutes: -1 }));
