// The commands of the table that no module registers yet, from the one list every test reads
// (tests/support/unregistered_commands.json). A page check that meets an unknown command is
// to do only when the command is on that list; any other unknown command fails it.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { repoRoot } from '../unit/page_sandbox.mjs';

export const unregisteredCommands =
  JSON.parse(readFileSync(join(repoRoot, 'tests/support/unregistered_commands.json'), 'utf8')).commands;

// True for the shell's refusal of `command` as unknown while the command is on the list.
export function isExpectedMissing(refusal, command) {
  return refusal === `命令 ${command} 不存在` && unregisteredCommands.includes(command);
}
