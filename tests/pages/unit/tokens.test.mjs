// The token sheet: both palettes, the semantic layer and the naming rule of the scales.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { pageFile } from './page_sandbox.mjs';

const css = pageFile('css/theme.css').replace(/\/\*[\s\S]*?\*\//g, '');

// Custom properties of every rule whose selector is exactly `selector`, in order.
function declarations(selector) {
  const found = [];
  const rule = /([^{}]+)\{([^{}]*)\}/g;
  for (let match; (match = rule.exec(css));) {
    if (match[1].trim() !== selector) continue;
    for (const line of match[2].split(';')) {
      const at = line.indexOf(':');
      if (at < 0 || !line.trim().startsWith('--')) continue;
      found.push([line.slice(0, at).trim(), line.slice(at + 1).trim()]);
    }
  }
  return found;
}

const light = declarations(':root');
const dark = declarations(':root[data-theme="dark"]');
const lightMap = new Map(light);
const darkMap = new Map(dark);

const PALETTE = [
  ['--a-bg', '#F7F6F2', '#131110'], ['--a-surface', '#FFFFFF', '#1B1815'],
  ['--a-surface-2', '#F1F0EA', '#241F1B'], ['--a-hover', '#ECEAE3', '#2C2723'],
  ['--a-ink', '#26221C', '#EDE8E0'], ['--a-ink-2', '#6E675C', '#A39B8D'],
  ['--a-ink-3', '#9C9587', '#7A7264'],
  ['--a-line', 'rgba(38, 34, 28, .09)', 'rgba(237, 232, 224, .08)'],
  ['--a-line-2', 'rgba(38, 34, 28, .15)', 'rgba(237, 232, 224, .14)'],
  ['--a-primary', '#9C6310', '#F0A93B'], ['--a-danger', '#C8402E', '#E8604C'],
  ['--a-success', '#15803D', '#4FBF7A'], ['--a-warn', '#B5700F', '#D98E3B'],
  ['--a-urgent', '#C8402E', '#E8604C'], ['--a-important', '#B5700F', '#D98E3B'],
  ['--a-medium', '#3A6FA8', '#7FA6C9'], ['--a-normal', '#777166', '#8A8175'],
  ['--a-scrim', '#26221C', '#0A0806'],
];

const SCALES = {
  fs: [[10, 10.5, 11, 11.5, 12, 12.5, 13, 13.5, 14, 15, 15.5, 16, 17, 19, 20, 22, 38, 44, 46], 'px'],
  fw: [[400, 500, 600, 700, 800], ''],
  r: [[2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 20], 'px'],
  bw: [[1, 1.5, 2, 3, 4], 'px'],
  sp: [[...Array(17).keys(), 18, 20, 22, 24, 28, 30, 34, 70], 'px'],
  sz: [[2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 16, 18, 20, 22, 23, 24, 26, 28, 29, 30, 31, 32, 34,
        36, 38, 40, 42, 44, 46, 52, 54, 56, 58, 63], 'px'],
  lh: [[1, 0.85, 0.9, 1.1, 1.25, 1.3, 1.35, 1.4, 1.45, 1.5, 1.6, 1.65, 1.7, 1.8], ''],
  ls: [[0.2, 0.3, 0.5, 1, 3], 'px'],
};

describe('token sheet', () => {
  it('defines the light palette on the root and the dark one under data-theme dark', () => {
    for (const [token, lightValue, darkValue] of PALETTE) {
      assert.equal(lightMap.get(token), lightValue, token);
      assert.equal(darkMap.get(token), darkValue, token);
    }
    const palette = (list) => list.filter(([name]) => name.startsWith('--a-')).length;
    assert.equal(palette(light), PALETTE.length);
    assert.equal(palette(dark), PALETTE.length);
    assert.match(css, /:root\s*\{\s*color-scheme:\s*light;/);
    assert.match(css, /:root\[data-theme="dark"\]\s*\{\s*color-scheme:\s*dark;/);
  });

  it('builds the semantic tokens on the palette and overrides only what differs in dark', () => {
    const cases = [
      ['--text', 'var(--a-ink)'], ['--line-strong', 'var(--a-line-2)'],
      ['--primary-bg', 'color-mix(in srgb, var(--a-primary) 10%, transparent)'],
      ['--danger-soft', 'color-mix(in srgb, var(--a-danger) 8%, var(--a-surface))'],
      ['--shadow-lg', '0 8px 24px color-mix(in srgb, var(--a-ink) 14%, transparent)'],
    ];
    for (const [token, value] of cases) assert.equal(lightMap.get(token), value, token);
    const darkOnly = dark.map(([name]) => name).filter((name) => !name.startsWith('--a-'));
    assert.deepEqual(darkOnly.sort(), ['--danger-soft', '--ink-strong', '--on-primary',
                                       '--on-surface-fg', '--sel-arrow', '--shadow-lg']);
    assert.match(darkMap.get('--sel-arrow'), /stroke='%23E4DCD1'/);
    assert.match(lightMap.get('--sel-arrow'), /stroke='%238b91a3'/);
  });

  it('names every scale step by its value without the point, keeping a leading zero', () => {
    const stepName = (value) => (value < 1 && value > 0 ? '0' : '') +
        String(value).replace(/^0\./, '').replace('.', '');
    const cssNumber = (value) => String(value).replace(/^0\./, '.');
    for (const [prefix, [values, unit]] of Object.entries(SCALES)) {
      const defined = light.filter(([name]) => new RegExp(`^--${prefix}-\\d+$`).test(name));
      const expected = values.map((value) => [`--${prefix}-${stepName(value)}`,
                                              value === 0 ? '0' : cssNumber(value) + unit]);
      assert.deepEqual(defined, expected, prefix);
    }
    const extra = [['--ls-03', '.3px'], ['--ls-3', '3px'], ['--lh-09', '.9'], ['--lh-1', '1'],
                   ['--fs-115', '11.5px'], ['--ls-n2', '-2px'], ['--lh-px14', '14px']];
    for (const [token, value] of extra) assert.equal(lightMap.get(token), value, token);
  });

  it('defines no token twice in one theme', () => {
    for (const list of [light, dark]) {
      const names = list.map(([name]) => name);
      assert.equal(new Set(names).size, names.length);
    }
  });

  it('fades colours only while the class is on and motion is welcome', () => {
    const block = css.match(/@media \(prefers-reduced-motion: no-preference\)\s*\{([\s\S]*)\}\s*$/);
    assert.ok(block, 'the transition rule sits inside the no-preference query');
    assert.match(block[1], /:root\.theme-transition \*:not\(\.pop-complete-fx\)/);
    assert.match(block[1], /background-color \.22s ease, color \.22s ease, border-color \.22s ease/);
    assert.equal((css.match(/transition:/g) || []).length, 1);
  });
});
