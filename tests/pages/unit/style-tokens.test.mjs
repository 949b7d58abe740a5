// The component sheets take colours, type, radii, borders and spacing from the tokens only:
// a literal there would not follow the theme or the scales. Literal lengths are allowed for
// structural sizes above 64 px, relative units, zeros and negative offsets.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, it } from 'node:test';

import { pageFile, repoRoot } from './page_sandbox.mjs';

const SCALED = /^(font-size|font-weight|line-height|letter-spacing|border-radius|border(-(top|right|bottom|left))?(-width)?|outline|padding(-(top|right|bottom|left))?|margin(-(top|right|bottom|left))?|gap|row-gap|column-gap|width|height|min-width|min-height|max-width|max-height)$/;

// Problems of one declaration, as texts.
function problems(property, value) {
  const found = [];
  if (/#[0-9a-f]{3,8}\b|\brgba?\(|\bhsla?\(/i.test(value)) found.push('a colour literal');
  if (SCALED.test(property)) {
    for (const match of value.matchAll(/(^|[\s(,])(-?\d*\.?\d+)px\b/g)) {
      const number = Number(match[2]);
      if (number > 0 && number <= 64) found.push(`${match[2]}px`);
    }
    if (property === 'font-weight' && /^\d+$/.test(value.trim())) found.push('a bare weight');
  }
  return found;
}

describe('component sheets', () => {
  const sheets = readdirSync(join(repoRoot, 'pages', 'css')).filter((name) => name.endsWith('.css') && name !== 'theme.css');

  it('use tokens for colours and for every scaled property', () => {
    assert.ok(sheets.includes('style.css'));
    const offences = [];
    for (const sheet of sheets) {
      const css = pageFile(`css/${sheet}`).replace(/\/\*[\s\S]*?\*\//g, '');
      for (const match of css.matchAll(/([a-z-]+)\s*:\s*([^;{}]+);/g)) {
        for (const problem of problems(match[1], match[2])) offences.push(`${sheet}: ${match[1]}: ${match[2].trim()} (${problem})`);
      }
    }
    assert.deepEqual(offences, []);
  });

  it('catch a literal size and colour', () => {
    assert.deepEqual(problems('padding', '0 12px'), ['12px']);
    assert.deepEqual(problems('color', '#fff'), ['a colour literal']);
    assert.deepEqual(problems('width', '300px'), []);
    assert.deepEqual(problems('top', '-6px'), []);
  });
});
