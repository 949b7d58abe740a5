// The data folder of the main page's smoke runs and screenshots.
// Usage: node main.mjs DATA_DIR RUN   (RUN 1, 2, 3 for the smoke suite; "shot-light" and
// "shot-dark" for the screenshots). Run 1 and "shot-light" lay the folder anew, run 3 adds
// a second damaged file, "shot-dark" keeps the plans and turns the theme dark.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { FIFTY_PLAN_TAGS, fiftyPlans, plan } from '../../fixtures/plans.mjs';

const [dir, run] = process.argv.slice(2);
mkdirSync(dir, { recursive: true });
const write = (name, value) => writeFileSync(join(dir, name), typeof value === 'string' ? value : JSON.stringify(value));

// What the screenshots show besides the 50: tomorrow's plans, with a tick list, a repeat
// rule, early reminders, tags, a summary and a snooze count.
function shotPlans(now) {
  const tomorrow = (hour, minute = 0) => {
    const date = new Date(now);
    date.setDate(date.getDate() + 1);
    date.setHours(hour, minute, 0, 0);
    return date.getTime();
  };
  return [
    plan({ id: 'shot-ck', title: '周会准备', remindAt: tomorrow(9), importance: 5, tags: ['会议'],
           content: '- [ ] 订会议室\n- [x] 发通知\n- [ ] 准备材料\n- [ ] 打印\n- [ ] 签到表',
           remindOffsets: [1800000, 86400000], createdAt: now }),
    plan({ id: 'shot-daily', title: '每日站会', remindAt: tomorrow(9, 30), importance: 4, repeat: 'daily',
           repeatUntil: '2027-06-30', repeatCount: 20, repeatDone: 6, tags: ['项目'], createdAt: now }),
    plan({ id: 'shot-text', title: '回访客户：确认交付时间与验收安排', remindAt: tomorrow(14), importance: 2,
           content: '电话沟通后整理会议纪要，抄送项目组', summary: '客户同意下周三验收', snoozed: 1,
           tags: ['出差'], createdAt: now }),
  ];
}

if (run === '1' || run === 'shot-light') {
  const now = Date.now();
  const shots = run === 'shot-light' ? shotPlans(now) : [];
  write('plans.json', { version: 1, plans: [...fiftyPlans(now), ...shots] });
  write('settings.json', { tags: FIFTY_PLAN_TAGS, theme: 'light' });
}
if (run === 'shot-dark') write('settings.json', { tags: FIFTY_PLAN_TAGS, theme: 'dark' });
if (run === '1') write('tombstones.json.corrupt-20240301-160000', '{');
if (run === '3') write('settings.json.corrupt-20240302-090000', '{');
