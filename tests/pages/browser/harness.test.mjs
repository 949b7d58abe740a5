// The fixture itself: a seeded data folder, one time zone for the pages and the back end, and
// stored files read back after a command.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { ShellSession, browserShellBuilt, launchChromium } from './harness.mjs';

const skip = !browserShellBuilt() && 'the browser shell is not built (set VASKEL_BUILD)';
let browser;

before(async () => { if (!skip) browser = await launchChromium(); });
after(async () => { await browser?.close(); });

describe('page-test fixture', { skip }, () => {
  it('seeds plans, pins the zone and reads what the saver wrote', async () => {
    const seeded = { id: 'seeded-1', title: '种子计划', status: 'pending', importance: 3,
                     remindAt: '2030-01-07T01:00:00.000Z', createdAt: '2029-12-01T08:00:00.000Z',
                     updatedAt: '2029-12-01T08:00:00.000Z' };
    const session = await ShellSession.start(browser, { timezoneId: 'America/New_York',
                                                        plans: [seeded] });
    try {
      const page = await session.openTestWindow('fixture');
      const listed = await page.evaluate(() => window.api.listPlans());
      assert.deepEqual(listed.map((plan) => plan.id), ['seeded-1']);
      assert.equal(await page.evaluate(() => Intl.DateTimeFormat().resolvedOptions().timeZone),
                   'America/New_York');
      const added = await page.evaluate(() => window.api.addPlan({ title: '新计划' }));
      const stored = await session.waitForJson('plans.json',
                                               (file) => file.plans.some((p) => p.id === added.id));
      assert.deepEqual(stored.plans.map((plan) => plan.title).sort(), ['新计划', '种子计划']);
      assert.equal(session.readJson('no-such-file.json'), null);
    } finally {
      await session.stop();
    }
  });
});
