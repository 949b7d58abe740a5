// The bridge conformance page: exposes the suite to a test driver, or runs it by itself when
// the window's init script asks for that (window.__BRIDGE_SUITE_AUTORUN__ = {report: command}),
// handing the checks to that command.
import { runBridgeSuite } from './bridge_suite.js';

window.__bridgeSuite = { run: (options) => runBridgeSuite(window, options) };

const autorun = window.__BRIDGE_SUITE_AUTORUN__;
if (autorun && window.__VASKEL__) {
  runBridgeSuite(window, autorun).then(
    (checks) => window.__VASKEL__.invoke(autorun.report, { checks }),
    (error) => window.__VASKEL__.invoke(autorun.report, {
      checks: [{ name: 'suite', ok: false, pending: false, detail: String(error) }],
    }));
}
