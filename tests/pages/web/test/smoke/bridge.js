// The bridge conformance suite, in the bridge test page.
import { runBridgeSuite } from '../bridge_suite.js';

export default async function bridgeSmoke(kit, { unregistered }) {
  kit.checks.push(...await runBridgeSuite(window, { unregistered }));
}
