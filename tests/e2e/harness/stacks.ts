// What the processes of a failed test were doing: every thread's stack, read with gdb. A test
// that ran out of time while a WebDriver read, a key press or an accessibility walk went
// unanswered leaves the place each process waited at. gdb missing or refused gives its message.
import { execFile } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { promisify } from 'node:util';
import { groupMembers, processesWhere, type ProcessInfo } from './processes';

const run = promisify(execFile);

// The virtual display's server: the Xvfb whose first argument is this display.
function displayServer(): ProcessInfo[] {
  const display = process.env['DISPLAY'];
  if (!display) return [];
  return processesWhere(({ pid, name }) => {
    if (name !== 'Xvfb') return false;
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0')[1] === display;
    } catch {
      return false; // gone meanwhile
    }
  });
}

// The stacks of every process in the given process groups (a driver's group holds its bus, the
// driver, the application and its WebKit processes) and of the display's server.
export async function processStacks(groups: number[]): Promise<string> {
  const parts: string[] = [];
  for (const member of [...groups.flatMap(groupMembers), ...displayServer()]) {
    let stacks: string;
    try {
      const args = ['-p', String(member.pid), '-batch', '-nx', '-ex', 'set pagination off', '-ex', 'thread apply all bt 30'];
      stacks = (await run('gdb', args, { timeout: 30_000, maxBuffer: 16 * 1024 * 1024 })).stdout;
    } catch (error) {
      stacks = `no stacks: ${String(error)}`;
    }
    parts.push(`=== ${member.name} ${member.pid}\n${stacks}`);
  }
  return parts.join('\n');
}
