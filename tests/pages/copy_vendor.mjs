// Copies the spreadsheet library from node_modules into pages/vendor, where the build embeds
// it with the other page files. Runs after `npm ci` (postinstall) and from tests/pages/run.sh.
import { copyFileSync, existsSync, mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const source = join(root, 'node_modules', 'xlsx', 'dist', 'xlsx.full.min.js');
const target = join(root, 'pages', 'vendor', 'xlsx.full.min.js');

if (!existsSync(source)) {
  console.error(`copy_vendor: ${source} is missing; run npm ci first`);
  process.exit(1);
}
mkdirSync(dirname(target), { recursive: true });
// Leave an identical copy alone so that the build does not re-embed the pages for nothing.
if (!existsSync(target) || !readFileSync(target).equals(readFileSync(source))) {
  copyFileSync(source, target);
}
