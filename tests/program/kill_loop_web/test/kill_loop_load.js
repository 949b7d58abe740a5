// The kill loop's load, run inside the program's main page by kill_loop_program: plan changes
// sent open loop (never waiting for an answer) through the page's own command channel, at
// `rate` a second, until the process is killed. Titles read "kRUN gGENERATION", so that the
// driver can tell from plans.json which update of a plan is on disk. The list grows to
// `holdAt` plans, then holds there.
const TICK_MS = 5;
const MOST_PER_TICK = 50; // a page held up catches up in bursts, not all at once

const generationOf = (title) => Number((/^k\d+ g(\d+)$/.exec(String(title)) || [])[1] || 0);

export async function startLoad({ rate, run, holdAt }) {
  const runtime = window.__VASKEL__;
  const live = new Map(); // plan id -> generation last sent
  for (const plan of await window.api.listPlans()) {
    if (plan && plan.id && plan.status !== 'done') live.set(plan.id, generationOf(plan.title));
  }
  await runtime.invoke('kill_loop_started');

  const pick = () => {
    const ids = [...live.keys()];
    return ids[Math.floor(Math.random() * ids.length)];
  };
  const sendOne = () => {
    const choice = Math.random();
    const addShare = live.size < holdAt ? 0.35 : 0.15;
    if (choice < addShare || live.size < 5) {
      runtime
        .invoke('add_plan', { data: { title: `k${run} g1`, remindAt: '2030-01-01T09:00:00.000Z' } })
        .then((plan) => { if (plan && plan.id) live.set(plan.id, 1); }, () => {});
    } else if (choice < addShare + 0.5) {
      const id = pick();
      const generation = live.get(id) + 1;
      live.set(id, generation);
      runtime.invoke('update_plan', { id, patch: { title: `k${run} g${generation}` } }).catch(() => {});
    } else {
      const id = pick();
      live.delete(id);
      runtime.invoke('delete_plan', { id }).catch(() => {});
    }
  };

  const begun = performance.now();
  let sent = 0;
  setInterval(() => {
    const due = Math.floor(((performance.now() - begun) * rate) / 1000);
    for (let burst = 0; sent < due && burst < MOST_PER_TICK; burst += 1, sent += 1) sendOne();
  }, TICK_MS);
}
