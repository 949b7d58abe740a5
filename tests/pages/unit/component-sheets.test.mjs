// The reminder pages' sheets name only tokens that exist: a misspelt or missing token makes
// its declaration fall back silently, which no look at the page in one theme would show.
// (Colour and scale literals in every component sheet: style-tokens.test.mjs.)
import assert from 'node:assert/strict';
import { it } from 'node:test';

import { pageFile } from './page_sandbox.mjs';

const SHEETS = ['css/reminder.css', 'css/mini-bar.css'];

const stripComments = (css) => css.replace(/\/\*[\s\S]*?\*\//g, '');
const defined = (css) => new Set([...css.matchAll(/(--[\w-]+)\s*:/g)].map((match) => match[1]));
const themeTokens = defined(stripComments(pageFile('css/theme.css')));

it('the reminder pages use only tokens the token sheet or the sheet itself defines', () => {
  const missing = [];
  for (const sheet of SHEETS) {
    const css = stripComments(pageFile(sheet));
    const own = defined(css);
    for (const [, name] of css.matchAll(/var\((--[\w-]+)/g)) {
      if (!themeTokens.has(name) && !own.has(name)) missing.push(`${sheet}: ${name}`);
    }
  }
  assert.deepEqual(missing, []);
});
