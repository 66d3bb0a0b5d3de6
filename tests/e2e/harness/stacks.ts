// What the application's processes were doing when a test failed: every thread's stack, read
// with gdb. A test that ran out of time while a WebDriver read or an accessibility walk went
// unanswered leaves the place each process waited at. gdb missing or refused gives its message.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { appProcesses } from './processes';

const run = promisify(execFile);

export async function processStacks(appPid: number): Promise<string> {
  const parts: string[] = [];
  for (const process of appProcesses(appPid)) {
    let stacks: string;
    try {
      const args = ['-p', String(process.pid), '-batch', '-nx', '-ex', 'set pagination off', '-ex', 'thread apply all bt 30'];
      stacks = (await run('gdb', args, { timeout: 30_000, maxBuffer: 16 * 1024 * 1024 })).stdout;
    } catch (error) {
      stacks = `no stacks: ${String(error)}`;
    }
    parts.push(`=== ${process.role} ${process.name} ${process.pid}\n${stacks}`);
  }
  return parts.join('\n');
}
