// The entry of the in-page smoke suites that tests/pages/gtk/run.sh runs in WebKitGTK. The
// runner (pages_gtk) evaluates runSmoke(NAME, RUN) in the suite's window once it has loaded;
// the suite's checks go back through the command "smoke_report". A suite is a module of this
// folder whose default export is `async (kit, { run, unregistered }) => {…}`; add it to SUITES and a line
// to tests/pages/gtk/suites.
import { createKit } from './kit.js';

const SUITES = {
  bridge: () => import('./bridge.js'),
  main: () => import('./main.js'),
  reminder: () => import('./reminder.js'),
  minibar: () => import('./minibar.js'),
  calendar: () => import('./calendar.js'),
  plans: () => import('./plans.js'),
  reports: () => import('./reports.js'),
  settings: () => import('./settings.js'),
  data: () => import('./data.js'),
};

// `unregistered`: the commands still expected to be missing (tests/support's one list).
export async function runSmoke(name, run, unregistered = []) {
  const runtime = window.__VASKEL__;
  await runtime.invoke('smoke_started');
  const kit = createKit();
  try {
    if (!Object.hasOwn(SUITES, name)) throw new Error(`no smoke suite named ${name}`);
    const suite = (await SUITES[name]()).default;
    await suite(kit, { run, unregistered });
  } catch (error) {
    kit.fail('suite', error);
  }
  await runtime.invoke('smoke_report', { checks: kit.checks });
}
