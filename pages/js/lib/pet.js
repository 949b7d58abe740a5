// The desktop pet's behaviour: the strip it needs, its idle loop (sleep, wake, blink), the walk
// after a click, and its speech. Pure: the clock (setTimeout/clearTimeout), the random source
// and the drawing (a view) are given, so the whole timing runs under a test's own clock.
//
// A step is { do: [action, ...], wait: ms }. Actions:
//   ['frame', name]      show a frame: sleep, awake, blink, stand or walk
//   ['sprite', name]     the walk image's source: side, walk_a, walk_b or turn
//   ['var', name, text]  a CSS variable of the pet box (--pet-x, --pet-t)
//   ['walkVar', name, text] a CSS variable of the walk image (--pet-flip, --pet-bob)
//   ['walking', flag]    the box's class "walking"
//   ['speak']            hop and say a random line

export const PET_STRIP = 108;
export const STEP_PX = 13;
export const BUBBLE_MS = 2600;

export const PET_LINES = Object.freeze([
  '今天也要加油哦～',
  '别拖啦，搞定它就奖励自己！',
  '汪！该喝水休息一下啦',
  '一条一条来，你超棒的',
  '摸摸头，压力跑光光',
  '汪汪，先完成最重要的那条吧',
  '小小一步，也是前进',
]);

export const SIDE_SPRITES = Object.freeze(['side', 'walk_a', 'walk_b', 'turn']);

export function spriteSource(name) {
  return `assets/pet_${name}.png`;
}

// The strip the page keeps: the back end's answer when the pet was wished and the answer is a
// usable height, else none.
export function grantedStrip(wish, answer) {
  return wish && typeof answer === 'number' && Number.isFinite(answer) && answer > 0 ? answer : 0;
}

// How far (px) the dog may walk from the centre in a window this wide: whole steps only,
// keeping it 56 px inside each edge.
export function walkRange(innerWidth) {
  const half = Math.floor((Number(innerWidth) || 0) / 2);
  return STEP_PX * Math.floor(Math.max(0, half - 56) / STEP_PX);
}

// One pass of the idle loop; the loop runs it again and again.
export const IDLE_STEPS = Object.freeze([
  { do: [['frame', 'sleep']], wait: 57000 },
  { do: [['frame', 'awake']], wait: 2200 },
  ...[0, 1, 2].flatMap(() => [
    { do: [['frame', 'blink']], wait: 130 },
    { do: [['frame', 'awake']], wait: 260 },
  ]),
  { do: [], wait: 900 },
]);

function pick(random, count) {
  return Math.min(count - 1, Math.floor(random() * count));
}

function clamp(value, low, high) {
  return Math.min(high, Math.max(low, value));
}

// The step of one pace: the first of a stride lifts the body 2 px on the first gait.
function pace(x, first) {
  return {
    do: [['var', '--pet-x', `${x}px`], ['walkVar', '--pet-bob', first ? '-2px' : '0px'],
      ['sprite', first ? 'walk_a' : 'walk_b']],
    wait: 130,
  };
}

// The walk after a click: stand up, walk 3 or 4 strides to a random side (stopping at the
// wall), turn, walk back to the start, speak, glide to the centre and lie down. `random`
// decides the side first, then the strides.
export function walkSteps(random, innerWidth) {
  const d = random() < 0.5 ? -1 : 1;
  const range = walkRange(innerWidth);
  const strides = random() < 0.5 ? 3 : 4;
  const steps = [
    { do: [['walking', true], ['frame', 'stand']], wait: 340 },
    { do: [['walkVar', '--pet-flip', String(d)], ['walkVar', '--pet-bob', '0px'], ['var', '--pet-t', '0.13s'],
      ['var', '--pet-x', '0px'], ['sprite', 'side'], ['frame', 'walk']], wait: 200 },
  ];
  let x = 0;
  let count = 0;
  for (let i = 0; i < 2 * strides; i += 1) {
    const target = clamp(x + STEP_PX * d, -range, range);
    if (target === x) break;
    x = target;
    steps.push(pace(x, i % 2 === 0));
    count += 1;
  }
  steps.push({ do: [['walkVar', '--pet-bob', '0px'], ['sprite', 'side']], wait: 480 });
  steps.push({ do: [['sprite', 'turn']], wait: 300 });
  steps.push({ do: [['walkVar', '--pet-flip', String(-d)]], wait: 0 });
  for (let j = 0; j < count; j += 1) {
    x -= STEP_PX * d;
    steps.push(pace(x, j % 2 === 0));
  }
  steps.push({ do: [['walkVar', '--pet-bob', '0px'], ['sprite', 'side']], wait: 360 });
  steps.push({ do: [['frame', 'stand']], wait: 300 });
  steps.push({ do: [['speak']], wait: 1400 });
  steps.push({ do: [['var', '--pet-t', '0.45s'], ['var', '--pet-x', '0px'], ['frame', 'sleep']], wait: 520 });
  steps.push({ do: [['walking', false]], wait: 0 });
  return steps;
}

// The pet of one page. `view` draws: showFrame(frame), setSprite(name), setVar(name, text),
// setWalkVar(name, text), setWalking(flag), hop(), say(text), unsay(), width() (the window's
// inner width) and canWalk() (the box has its walk image). `timers` = {setTimeout,
// clearTimeout}; `random` answers [0, 1).
export class PetBehaviour {
  #view;
  #timers;
  #random;
  #walking = false;
  #idleStarted = false;
  #bubbleTimer = null;

  constructor(view, { timers, random }) {
    this.#view = view;
    this.#timers = timers;
    this.#random = random;
  }

  get walking() {
    return this.#walking;
  }

  // Once per page; the loop then runs as long as the page, yielding to a walk.
  startIdle() {
    if (this.#idleStarted) return;
    this.#idleStarted = true;
    const next = (index) => {
      const step = IDLE_STEPS[index];
      if (!this.#walking) this.#apply(step.do);
      this.#timers.setTimeout(() => next((index + 1) % IDLE_STEPS.length), step.wait);
    };
    next(0);
  }

  // A click on the pet: a walk, unless one is running or the box cannot show one.
  walk() {
    if (this.#walking || !this.#view.canWalk()) return false;
    this.#walking = true;
    const steps = walkSteps(this.#random, this.#view.width());
    const run = (index) => {
      if (index >= steps.length) {
        this.#walking = false;
        return;
      }
      this.#apply(steps[index].do);
      const wait = steps[index].wait;
      if (wait > 0) this.#timers.setTimeout(() => run(index + 1), wait);
      else run(index + 1);
    };
    run(0);
    return true;
  }

  speak() {
    this.#view.hop();
    this.#view.say(PET_LINES[pick(this.#random, PET_LINES.length)]);
    if (this.#bubbleTimer !== null) this.#timers.clearTimeout(this.#bubbleTimer);
    this.#bubbleTimer = this.#timers.setTimeout(() => {
      this.#bubbleTimer = null;
      this.#view.unsay();
    }, BUBBLE_MS);
  }

  #apply(actions) {
    const view = this.#view;
    for (const [kind, a, b] of actions) {
      if (kind === 'frame') view.showFrame(a);
      else if (kind === 'sprite') view.setSprite(a);
      else if (kind === 'var') view.setVar(a, b);
      else if (kind === 'walkVar') view.setWalkVar(a, b);
      else if (kind === 'walking') view.setWalking(a);
      else if (kind === 'speak') this.speak();
    }
  }
}
