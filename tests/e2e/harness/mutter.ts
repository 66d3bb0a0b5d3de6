// A private X display managed by a compositing window manager (mutter, GNOME's own, on Xvfb with
// its own session bus): GTK draws its client-side shadow there, as on a GNOME desktop on X11.
import { execFile, type ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { pixel, readImage, type Screen } from './desktop_frame';
import { spawnInGroup } from './processes';
import { waitFor } from './wait';

const run = promisify(execFile);

export const mutterInstalled = (): boolean => existsSync('/usr/bin/mutter') && existsSync('/usr/bin/Xvfb');

export interface CompositedDisplay {
  display: string;
  // The whole screen, from the X server.
  screenshot(): Promise<Screen>;
  stop(): void;
}

async function windowManagerRuns(display: string): Promise<boolean> {
  try {
    const { stdout } = await run('xprop', ['-display', display, '-root', '_NET_SUPPORTING_WM_CHECK'], { timeout: 5000 });
    return /window id/.test(stdout);
  } catch {
    return false;
  }
}

async function answers(display: string): Promise<boolean> {
  return run('xprop', ['-display', display, '-root', '-len', '1'], { timeout: 5000 }).then(
    () => true,
    () => false,
  );
}

function stopGroup(child: ChildProcess): void {
  try {
    if (child.pid) process.kill(-child.pid, 'SIGTERM');
  } catch {
    // already gone
  }
}

export async function startMutter(): Promise<CompositedDisplay> {
  let number = 150;
  // An X server in another root on this network namespace shows only its abstract socket.
  const abstract = readFileSync('/proc/net/unix', 'utf8');
  const taken = (n: number) =>
    existsSync(`/tmp/.X${n}-lock`) || existsSync(`/tmp/.X11-unix/X${n}`) || abstract.includes(`@/tmp/.X11-unix/X${n}\n`);
  while (taken(number)) number++;
  const display = `:${number}`;
  // Without key auto-repeat, as scripts/with-display.sh starts its display.
  const xvfb = spawnInGroup('Xvfb', [display, '-screen', '0', '1600x1200x24', '-nolisten', 'tcp', '-r'], { stdio: 'ignore' });
  let mutter: ChildProcess | undefined;
  try {
    await waitFor('the virtual display', async () => ((await answers(display)) ? true : undefined));
    mutter = spawnInGroup('dbus-run-session', ['--', 'mutter', '--x11', '--replace', '--sm-disable'], {
      env: { ...process.env, DISPLAY: display },
      stdio: 'ignore',
    });
    await waitFor('mutter to manage the display', async () => ((await windowManagerRuns(display)) ? true : undefined));
  } catch (error) {
    if (mutter) stopGroup(mutter);
    stopGroup(xvfb);
    throw error;
  }
  const folder = mkdtempSync(join(tmpdir(), 'plumora-mutter-'));
  const desktop: CompositedDisplay = {
    display,
    async screenshot() {
      const file = join(folder, 'root.png');
      await run('import', ['-display', display, '-window', 'root', file], { timeout: 30_000 });
      return readImage(file);
    },
    stop() {
      stopGroup(mutter!);
      stopGroup(xvfb);
      rmSync(folder, { recursive: true, force: true });
    },
  };
  // The root stays black until the compositor has drawn its background.
  await waitFor('mutter to draw the desktop', async () => {
    const screen = await desktop.screenshot();
    return pixel(screen, 2, 2).some((c) => c > 0) ? true : undefined;
  }).catch((error: unknown) => {
    desktop.stop();
    throw error;
  });
  return desktop;
}
