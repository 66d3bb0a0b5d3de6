// When the graphics stack fails, in the real engine: the binary is started directly (no driver),
// each in its own home folder, on the test's display.
import { spawnSync, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { accessibleTree } from '../harness/atspi';
import { appEnvironment, binaryPath, type App } from '../harness/app';
import { spawnInGroup, webProcesses } from '../harness/processes';
import { waitFor, waitUntil } from '../harness/wait';
import { pressKeys, waitForWindow } from '../harness/x11';

// One run of the binary: its output, its exit, and the process group to end it with.
class Run {
  stdout = '';
  stderr = '';
  exit: { status: number | null; signal: NodeJS.Signals | null } | undefined;
  private readonly child: ChildProcess;

  constructor(
    readonly home: string,
    command: string[],
    env: NodeJS.ProcessEnv,
  ) {
    this.child = spawnInGroup(command[0]!, command.slice(1), { env, stdio: ['ignore', 'pipe', 'pipe'] });
    this.child.stdout!.on('data', (chunk: Buffer) => (this.stdout += chunk.toString()));
    this.child.stderr!.on('data', (chunk: Buffer) => (this.stderr += chunk.toString()));
    this.child.on('exit', (status, signal) => (this.exit = { status, signal }));
  }

  get pid(): number {
    return this.child.pid!;
  }

  end(): void {
    try {
      process.kill(-this.child.pid!, 'SIGKILL');
    } catch {
      // already gone
    }
    // A document portal started on the run's bus may have mounted itself in its cache.
    spawnSync('fusermount', ['-uz', join(this.home, '.cache', 'doc')], { stdio: 'ignore' });
    try {
      rmSync(this.home, { recursive: true, force: true });
    } catch (error) {
      console.warn(`left ${this.home} behind: ${String(error)}`);
    }
  }
}

const runs: Run[] = [];
afterEach(() => {
  while (runs.length > 0) runs.pop()!.end();
});

function start(extraEnv: Record<string, string>, options: { accessibility?: boolean; args?: string[] } = {}): Run {
  const home = mkdtempSync(join(tmpdir(), 'plumora-gl-'));
  const env = { ...appEnvironment(home, home, options.accessibility), ...extraEnv };
  const args = options.args ?? [];
  // With accessibility, a session bus of its own (the accessibility bus is found through it); the
  // shell writes its address and then becomes the application, keeping its process id.
  const command = options.accessibility
    ? ['dbus-run-session', '--', 'sh', '-c', `echo "$DBUS_SESSION_BUS_ADDRESS" > "$0/bus"; echo $$ > "$0/pid"; exec "$@"`, home, binaryPath(), ...args]
    : [binaryPath(), ...args];
  const run = new Run(home, command, env);
  runs.push(run);
  return run;
}

describe('no usable GL driver', () => {
  it.each([
    ['Mesa drivers missing', { LIBGL_DRIVERS_PATH: '/nonexistent' }],
    ['Mesa drivers missing, DMA-BUF renderer off', { LIBGL_DRIVERS_PATH: '/nonexistent', WEBKIT_DISABLE_DMABUF_RENDERER: '1' }],
  ])('%s: says what is missing on standard error and in a dialog, then exits with status 1', async (_name, env) => {
    const run = start(env);
    // The dialog is the only window; closing it ends the run.
    const dialog = await waitForWindow(run.pid, '^Plumora$');
    expect(run.stderr).toContain('Plumora cannot start: no working OpenGL driver was found.');
    expect(run.stderr).toContain('sudo apt install libgl1-mesa-dri libegl-mesa0 libegl1');
    expect(run.stderr).toContain('LIBGL_DRIVERS_PATH is set to "/nonexistent"');
    expect(webProcesses(run.pid)).toEqual([]);
    await pressKeys(dialog, 'Escape');
    const exit = await waitFor('the run to end', () => run.exit);
    expect(exit).toEqual({ status: 1, signal: null });
    // One message of ours, nothing from EGL and no abort (the toolkit's own GL start-up may
    // still print its libGL lines before).
    expect(run.stderr.match(/Plumora cannot start/g)).toHaveLength(1);
    expect(run.stderr).not.toMatch(/Aborting|libEGL/);
  });
});

describe('a page whose web process dies at every start', () => {
  it('ends on the native explanation, starts no process until Reload, and Reload tries again', async () => {
    const run = start({}, { accessibility: true });
    const appPid = await waitFor('the application', () => {
      try {
        return Number(readFileSync(join(run.home, 'pid'), 'utf8')) || undefined;
      } catch {
        return undefined;
      }
    });
    const app = { busAddress: () => readFileSync(join(run.home, 'bus'), 'utf8').trim() } as unknown as App;

    // Every web process of the application is killed once it is 3 s old: a kill during the
    // engine's launch handshake (which takes over a second on a busy machine) would take the whole
    // application down inside the engine, which no setting of ours avoids.
    const seen = new Map<number, number>();
    let killing = true;
    const killer = setInterval(() => {
      for (const { pid } of webProcesses(appPid)) {
        if (!seen.has(pid)) seen.set(pid, Date.now());
        if (killing && Date.now() - seen.get(pid)! >= 3000) {
          try {
            process.kill(pid, 'SIGKILL');
          } catch {
            // gone meanwhile
          }
        }
      }
    }, 100);
    try {
      await waitUntil('the explanation', () => run.stderr.includes('showing an explanation instead of reloading'), 90_000);
      killing = false;
      expect(run.stderr).toContain('crashed (3 times within a minute); showing an explanation instead of reloading');
      expect(seen.size).toBeLessThanOrEqual(4);

      const shown = async () =>
        (await accessibleTree(app)).filter((node) => node.states.includes('showing')).map((node) => `${node.role}: ${node.name}`);
      const notice = await shown();
      expect(notice).toContain('label: This window stopped working');
      expect(notice).toContain(
        'label: The part of Plumora that draws this window stopped unexpectedly 3 times within a minute, so it was not started again.',
      );
      expect(notice).toContain('push button: Reload');

      // Nothing starts behind the explanation: the first process the watcher above notes after
      // it is the one Reload starts (the host starts processes in the order it is asked to, so one
      // started behind the explanation would come first).
      expect(webProcesses(appPid)).toEqual([]);
      const died = new Set(seen.keys());
      expect(run.exit).toBeUndefined();

      // Reload (the focused button) loads the page again in a new process, which now lives.
      const window = await waitForWindow(appPid, '^Plumora$');
      const reloaded = Date.now();
      await pressKeys(window, 'Return');
      const fresh = await waitFor('a new web process', () => webProcesses(appPid)[0]?.pid);
      expect(died.has(fresh)).toBe(false);
      expect(run.stderr).toContain('loading the page of window `main` again, as asked');
      expect(await shown()).not.toContain('push button: Reload');
      // It lives: its page's document shows (its web process serves it), and it is the only one
      // since the explanation, first noted by the watcher after Reload was pressed.
      await waitUntil('the page shown again', async () => (await shown()).some((node) => node.startsWith('document web: ')));
      expect(webProcesses(appPid).map(({ pid }) => pid)).toEqual([fresh]);
      expect([...seen.keys()].filter((pid) => !died.has(pid))).toEqual([fresh]);
      expect(seen.get(fresh)).toBeGreaterThanOrEqual(reloaded);
    } catch (error) {
      console.log(`application's standard error:\n${run.stderr.slice(-3000)}\nexit: ${JSON.stringify(run.exit)}`);
      throw error;
    } finally {
      clearInterval(killer);
    }
  });
});
