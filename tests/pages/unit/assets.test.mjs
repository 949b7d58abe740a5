// The committed artwork in pages/assets: the pet's frames, the blink overlay, the logo and
// the window icon, read from their PNG files as the web view and the shell get them.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { repoRoot } from './page_sandbox.mjs';
import { COLOUR_RGBA, readPng } from './png_reader.mjs';

const asset = (name) => readPng(join(repoRoot, 'pages', 'assets', name));

// file, pixel size, and for the pet the width the page shows it at.
const PET_FRAMES = [
  { file: 'pet_sleep.png', width: 324, height: 248, shown: 108 },
  { file: 'pet_awake.png', width: 324, height: 248, shown: 108 },
  { file: 'pet_stand.png', width: 188, height: 276, shown: 63 },
  { file: 'pet_side.png', width: 266, height: 276, shown: 89, facesRight: true },
  { file: 'pet_walk_a.png', width: 266, height: 276, shown: 89, facesRight: true },
  { file: 'pet_walk_b.png', width: 266, height: 276, shown: 89, facesRight: true },
  { file: 'pet_turn.png', width: 266, height: 276, shown: 89, facesRight: true },
];
const ASSETS = [
  ...PET_FRAMES,
  { file: 'pet_eyes.png', width: 104, height: 55 },
  { file: 'logo-96.png', width: 96, height: 96 },
  { file: 'icon.png', width: 256, height: 256 },
];
const EYE_AREA = { x: 74, y: 90, width: 104, height: 55 };
const SOLID = 128;  // alpha from which a pixel counts as part of the drawing

const alpha = (image, x, y) => image.pixel(x, y)[3];
const luma = ([r, g, b]) => 0.299 * r + 0.587 * g + 0.114 * b;

// Rows and columns of the pixels whose alpha is at least SOLID.
function solidBox(image) {
  let top = Infinity, bottom = -1;
  for (let y = 0; y < image.height; y++) {
    for (let x = 0; x < image.width; x++) {
      if (alpha(image, x, y) >= SOLID) {
        top = Math.min(top, y);
        bottom = y;
        break;
      }
    }
  }
  return { top, bottom };
}

describe('artwork files', () => {
  for (const { file, width, height } of ASSETS) {
    it(`${file} is ${width} by ${height} RGBA with transparent corners`, () => {
      const image = asset(file);
      assert.deepEqual(
        [image.width, image.height, image.bitDepth, image.colourType, image.interlace],
        [width, height, 8, COLOUR_RGBA, 0]);
      const corners = [[0, 0], [width - 1, 0], [0, height - 1], [width - 1, height - 1]];
      if (file === 'pet_eyes.png') {
        // The overlay is a patch of fur, opaque to its edges.
        for (const [x, y] of corners) assert.equal(alpha(image, x, y), 255, `corner ${x},${y}`);
      } else {
        for (const [x, y] of corners) assert.equal(alpha(image, x, y), 0, `corner ${x},${y}`);
        assert.equal(alpha(image, width >> 1, height >> 1) >= SOLID, true, 'drawn at the centre');
      }
    });
  }
});

describe('pet frames', () => {
  it('stand on one bottom line at the size the page shows them', () => {
    const lines = PET_FRAMES.map(({ file, width, shown }) => {
      const image = asset(file);
      const { bottom } = solidBox(image);
      return { file, gap: (image.height - 1 - bottom) * shown / width };
    });
    const gaps = lines.map((line) => line.gap);
    assert.ok(Math.max(...gaps) - Math.min(...gaps) <= 0.5, JSON.stringify(lines));
    assert.ok(Math.max(...gaps) <= 4, `the feet are near the bottom edge: ${JSON.stringify(lines)}`);
  });

  it('look right in the side, walk and turn frames and at the viewer when standing', () => {
    for (const { file, facesRight } of PET_FRAMES.filter((frame) => frame.file !== 'pet_sleep.png' &&
                                                                   frame.file !== 'pet_awake.png')) {
      const image = asset(file);
      const { top, bottom } = solidBox(image);
      // The head is the top fifth of the dog; where its weight sits tells the facing.
      let sum = 0, count = 0;
      for (let y = top; y < top + (bottom - top) / 5; y++) {
        for (let x = 0; x < image.width; x++) {
          if (alpha(image, x, y) >= SOLID) { sum += x; count++; }
        }
      }
      const head = sum / count / image.width;
      if (facesRight) assert.ok(head > 0.6, `${file}: head at ${head.toFixed(2)} of the width`);
      else assert.ok(Math.abs(head - 0.5) < 0.05, `${file}: head at ${head.toFixed(2)} of the width`);
    }
  });
});

describe('blink overlay', () => {
  const awake = asset('pet_awake.png');
  const eyes = asset('pet_eyes.png');
  const under = (x, y) => awake.pixel(EYE_AREA.x + x, EYE_AREA.y + y);

  it('is the size of the eye area and covers fur everywhere, so nothing shows through', () => {
    assert.deepEqual([eyes.width, eyes.height], [EYE_AREA.width, EYE_AREA.height]);
    for (let y = 0; y < eyes.height; y++) {
      for (let x = 0; x < eyes.width; x++) {
        assert.equal(eyes.pixel(x, y)[3], 255, `overlay ${x},${y}`);
        assert.equal(under(x, y)[3], 255, `awake frame ${x},${y}`);
      }
    }
  });

  it('matches the awake frame around the eyes and hides its open eyes', () => {
    let same = 0, darkAwake = 0, darkOverlay = 0;
    for (let y = 0; y < eyes.height; y++) {
      for (let x = 0; x < eyes.width; x++) {
        const over = eyes.pixel(x, y);
        const below = under(x, y);
        if (over.every((value, i) => Math.abs(value - below[i]) <= 2)) same++;
        if (luma(below) < 60) darkAwake++;
        if (luma(over) < 60) darkOverlay++;
      }
    }
    const area = eyes.width * eyes.height;
    // A crop from another place or another drawing would differ almost everywhere.
    assert.ok(same / area > 0.8, `only ${same} of ${area} pixels match the awake frame`);
    assert.ok(darkAwake > 300, `the awake frame shows its eyes here (${darkAwake} dark pixels)`);
    assert.ok(darkOverlay < darkAwake / 2, `closed eyes are thin lines (${darkOverlay} dark pixels)`);
  });
});
