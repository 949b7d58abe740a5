// The drawer's entry and exit under a fake clock: one close 190 ms after the first click, an
// entry or a reset calling a pending close off, reduced motion closing at once, and the
// fallback that shows the first opening when "drawer-shown" is lost.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { CLOSE_DELAY_MS, DrawerFx, FALLBACK_MS } from '../../../../pages/js/lib/drawer-fx.js';
import { FakeTimers } from '../page_sandbox.mjs';

function setup({ motion = true } = {}) {
  const clock = new FakeTimers();
  const timers = {};
  clock.install(timers);
  const log = [];
  let animation = null;
  const view = {
    play: (name) => { animation = name; log.push([clock.now, `play ${name}`]); },
    clear: () => { animation = null; log.push([clock.now, 'clear']); },
    animating: () => animation !== null,
    showInPlace: () => log.push([clock.now, 'in place']),
    motionAllowed: () => motion,
    sendClose: () => log.push([clock.now, 'close']),
  };
  return { clock, log, fx: new DrawerFx(view, { timers }) };
}

describe('drawer entry and exit', () => {
  it('sends one close, 190 ms after the first of two quick clicks', () => {
    const { clock, log, fx } = setup();
    fx.close();
    clock.advance(50);
    fx.close();
    clock.advance(1000);
    assert.deepEqual(log, [[0, 'play out'], [CLOSE_DELAY_MS, 'close']]);
    assert.equal(fx.closing, false);
  });

  it('calls a pending close off when the drawer is shown or reset meanwhile', () => {
    for (const interrupt of ['shown', 'reset']) {
      const { clock, log, fx } = setup();
      fx.close();
      clock.advance(100);
      fx[interrupt]();
      clock.advance(1000);
      assert.ok(!log.some(([, what]) => what === 'close'), interrupt);
      fx.close(); // and a later close works again
      clock.advance(CLOSE_DELAY_MS);
      assert.equal(log.at(-1)[1], 'close', interrupt);
    }
  });

  it('closes at once with reduced motion', () => {
    const { log, fx } = setup({ motion: false });
    fx.close();
    assert.deepEqual(log, [[0, 'close']]);
  });

  it('plays the exit of "drawer-hide" once and never closes by itself', () => {
    const { clock, log, fx } = setup();
    fx.hide();
    fx.hide();
    fx.close(); // already closing
    clock.advance(1000);
    assert.deepEqual(log, [[0, 'play out']]);
    fx.reset();
    assert.equal(fx.closing, false);
  });

  it('shows the first opening in place after 600 ms unless an animation came first', () => {
    const lost = setup();
    lost.fx.startFallback();
    lost.clock.advance(FALLBACK_MS - 1);
    assert.deepEqual(lost.log, []);
    lost.clock.advance(1);
    assert.deepEqual(lost.log, [[FALLBACK_MS, 'in place']]);

    const arrived = setup();
    arrived.fx.startFallback();
    arrived.clock.advance(100);
    arrived.fx.shown();
    arrived.clock.advance(1000);
    assert.deepEqual(arrived.log, [[100, 'play in']]);

    const reset = setup();
    reset.fx.startFallback();
    reset.fx.reset();
    reset.clock.advance(1000);
    assert.deepEqual(reset.log, [[0, 'clear']]);
  });
});
