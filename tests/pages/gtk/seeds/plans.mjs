// The data folder of the plan list and form smoke run: a few plans due later today or
// tomorrow (none due, so no reminder window comes up), one of them with a tick list.
// Usage: node plans.mjs DATA_DIR RUN
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { plan } from '../../fixtures/plans.mjs';

const [dir] = process.argv.slice(2);
mkdirSync(dir, { recursive: true });
const now = Date.now();
const HOUR = 3600000;
const plans = [
  plan({ id: 'smoke-ck', title: '周会准备', remindAt: now + 2 * HOUR, importance: 5, tags: ['会议'],
         content: '- [ ] 订会议室\n- [x] 发通知\n- [ ] 准备材料\n- [ ] 打印\n- [ ] 签到表' }),
  plan({ id: 'smoke-b', title: '写周报', remindAt: now + 3 * HOUR, summary: '周五前交' }),
  plan({ id: 'smoke-c', title: '回访客户', remindAt: now + 26 * HOUR, repeat: 'weekly', importance: 4 }),
];
writeFileSync(join(dir, 'plans.json'), JSON.stringify({ version: 1, plans }));
writeFileSync(join(dir, 'settings.json'), JSON.stringify({ tags: [{ name: '会议', color: '#5B7CFA' }] }));
