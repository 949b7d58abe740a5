import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  BUBBLE_MS, PET_LINES, PetBehaviour, grantedStrip, walkRange, walkSteps,
} from '../../../../pages/js/lib/pet.js';
import { FakeTimers } from '../page_sandbox.mjs';

// A view that writes down what it was told, with the fake clock's time.
function recordingView(clock, { width = 248, canWalk = true } = {}) {
  const log = [];
  const note = (...entry) => log.push([clock.now, ...entry]);
  return {
    log,
    showFrame: (frame) => note('frame', frame),
    setSprite: (name) => note('sprite', name),
    setVar: (name, value) => note('var', name, value),
    setWalkVar: (name, value) => note('walkVar', name, value),
    setWalking: (flag) => note('walking', flag),
    hop: () => note('hop'),
    say: (text) => note('say', text),
    unsay: () => note('unsay'),
    width: () => width,
    canWalk: () => canWalk,
  };
}

function sequence(...values) {
  let index = 0;
  return () => values[index++ % values.length];
}

function setup(options = {}, random = sequence(0.9, 0.9, 0)) {
  const clock = new FakeTimers();
  const timers = {};
  clock.install(timers);
  const view = recordingView(clock, options);
  return { clock, view, pet: new PetBehaviour(view, { timers, random }) };
}

const of = (log, kind, name) => log.filter((entry) => entry[1] === kind && (name === undefined || entry[2] === name));

describe('pet strip and range', () => {
  it('keeps only a usable height the back end granted to a wish', () => {
    for (const [wish, answer, kept] of [
      [true, 108, 108], [true, 0, 0], [true, -3, 0], [true, '108', 0], [true, null, 0],
      [true, NaN, 0], [true, Infinity, 0], [false, 108, 0],
    ]) assert.equal(grantedStrip(wish, answer), kept, `${wish} ${answer}`);
  });

  it('walks whole steps at most, 56 px inside the window on each side', () => {
    for (const [width, range] of [[248, 65], [180, 26], [138, 13], [137, 0], [0, 0], [undefined, 0]]) {
      assert.equal(walkRange(width), range, `width ${width}`);
    }
  });
});

describe('pet idle loop', () => {
  it('sleeps 57 s, wakes 2.2 s, blinks three times and starts again after 0.9 s', () => {
    const { clock, view, pet } = setup();
    pet.startIdle();
    pet.startIdle(); // once per page
    clock.advance(61270);
    assert.deepEqual(of(view.log, 'frame').map(([at, , frame]) => [at, frame]), [
      [0, 'sleep'], [57000, 'awake'],
      [59200, 'blink'], [59330, 'awake'], [59590, 'blink'], [59720, 'awake'], [59980, 'blink'], [60110, 'awake'],
      [61270, 'sleep'],
    ]);
  });

  it('leaves the frames to a running walk and takes them back after it', () => {
    const { clock, view, pet } = setup();
    pet.startIdle();
    clock.advance(52000);
    assert.ok(pet.walk()); // 5.2 s long: the idle "awake" at 57 s falls inside it
    clock.advance(6000);
    assert.deepEqual(of(view.log, 'frame').filter(([at]) => at === 57000), []);
    assert.equal(pet.walking, false);
    clock.advance(4000); // the walk ended with "sleep"; the loop sets its own frames again
    const frames = of(view.log, 'frame').map(([at, , frame]) => [at, frame]);
    assert.deepEqual(frames.filter(([at]) => at >= 59200).slice(0, 2), [[59200, 'blink'], [59330, 'awake']]);
  });
});

describe('pet walk', () => {
  it('walks to the wall of a 248 px drawer, turns, walks back, speaks and lies down', () => {
    const { clock, view, pet } = setup();
    assert.ok(pet.walk());
    clock.advance(6000);
    const xs = of(view.log, 'var', '--pet-x').map(([at, , , x]) => [at, x]);
    assert.deepEqual(xs, [
      [340, '0px'],
      [540, '13px'], [670, '26px'], [800, '39px'], [930, '52px'], [1060, '65px'],
      [1970, '52px'], [2100, '39px'], [2230, '26px'], [2360, '13px'], [2490, '0px'],
      [4680, '0px'],
    ]);
    assert.deepEqual(of(view.log, 'sprite').map(([at, , name]) => [at, name]), [
      [340, 'side'], [540, 'walk_a'], [670, 'walk_b'], [800, 'walk_a'], [930, 'walk_b'], [1060, 'walk_a'],
      [1190, 'side'], [1670, 'turn'],
      [1970, 'walk_a'], [2100, 'walk_b'], [2230, 'walk_a'], [2360, 'walk_b'], [2490, 'walk_a'], [2620, 'side'],
    ]);
    assert.deepEqual(of(view.log, 'walkVar', '--pet-flip').map(([at, , , v]) => [at, v]), [[340, '1'], [1970, '-1']]);
    // The first step of each stride lifts the body.
    assert.deepEqual(of(view.log, 'walkVar', '--pet-bob').filter(([at]) => at === 540 || at === 670)
      .map(([, , , v]) => v), ['-2px', '0px']);
    assert.deepEqual(of(view.log, 'frame').map(([at, , frame]) => [at, frame]),
      [[0, 'stand'], [340, 'walk'], [2980, 'stand'], [4680, 'sleep']]);
    assert.deepEqual(of(view.log, 'var', '--pet-t').map(([at, , , v]) => [at, v]), [[340, '0.13s'], [4680, '0.45s']]);
    assert.deepEqual(of(view.log, 'say'), [[3280, 'say', PET_LINES[0]]]);
    assert.deepEqual(of(view.log, 'unsay'), [[3280 + BUBBLE_MS, 'unsay']]);
    assert.deepEqual(of(view.log, 'walking').map(([at, , flag]) => [at, flag]), [[0, true], [5200, false]]);
  });

  it('takes 3 or 4 strides of two steps to the side the first draw picks', () => {
    // A wide window, so no wall: the strides alone decide how far the dog goes.
    for (const [draws, last] of [[[0.1, 0.1], '-78px'], [[0.1, 0.7], '-104px'], [[0.7, 0.1], '78px']]) {
      const steps = walkSteps(sequence(...draws), 1000);
      const xs = steps.flatMap((step) => step.do.filter(([kind, name]) => kind === 'var' && name === '--pet-x'))
        .map(([, , x]) => x);
      const out = xs.slice(1, xs.length / 2);
      assert.equal(out.at(-1), last, `draws ${draws}`);
      assert.equal(xs.at(-2), '0px', 'back where it started');
    }
  });

  it('stops at the wall: two steps at 180 px, none at all below 138 px', () => {
    for (const [width, out] of [[180, 2], [120, 0]]) {
      const steps = walkSteps(sequence(0.9, 0.9), width);
      const paces = steps.filter((step) => step.do.some(([kind, name]) => kind === 'sprite' && name.startsWith('walk_')));
      assert.equal(paces.length, 2 * out, `width ${width}`);
      assert.ok(steps.some((step) => step.do.some(([kind, name]) => kind === 'sprite' && name === 'turn')));
      assert.ok(steps.some((step) => step.do.some(([kind]) => kind === 'speak')));
    }
  });

  it('ignores a click during a walk and on a box without its walk image', () => {
    const { clock, view, pet } = setup();
    assert.ok(pet.walk());
    clock.advance(1000);
    assert.equal(pet.walk(), false);
    clock.advance(5000);
    assert.equal(of(view.log, 'say').length, 1);
    assert.ok(pet.walk(), 'a new walk once the first is over');

    const bare = setup({ canWalk: false });
    assert.equal(bare.pet.walk(), false);
    assert.deepEqual(bare.view.log, []);
  });

  it('says one of its seven lines, each as likely, and a new speech keeps the bubble 2.6 s longer', () => {
    const { clock, view, pet } = setup({}, sequence(0.999, 0.5, 0.0));
    pet.speak();
    clock.advance(2000);
    pet.speak();
    clock.advance(2000);
    assert.deepEqual(of(view.log, 'unsay'), []);
    clock.advance(600);
    assert.deepEqual(of(view.log, 'unsay'), [[4600, 'unsay']]);
    pet.speak();
    assert.deepEqual(of(view.log, 'say').map(([, , text]) => text), [PET_LINES[6], PET_LINES[3], PET_LINES[0]]);
    assert.equal(of(view.log, 'hop').length, 3);
  });
});
