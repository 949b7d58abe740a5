// The bridge conformance page: exposes the suite to the Chromium test driver; in WebKitGTK the
// smoke runner runs it (test/smoke/bridge.js).
import { runBridgeSuite } from './bridge_suite.js';

window.__bridgeSuite = { run: (options) => runBridgeSuite(window, options) };
