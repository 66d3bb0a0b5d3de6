// Native access to the virtual display: windows, keys, pointer and pixels.
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { deadline, STEP_LIMIT_MS } from './wait';

const run = promisify(execFile);

export async function xdotool(...args: string[]): Promise<string> {
  const { stdout } = await run('xdotool', args, { timeout: STEP_LIMIT_MS });
  return stdout.trim();
}

export interface Geometry {
  x: number;
  y: number;
  width: number;
  height: number;
}

// Visible top-level windows of a process whose name matches `name` (a regular expression).
export async function windowsOf(pid: number, name = '.'): Promise<string[]> {
  try {
    // --all: the window must match both the process and the name (xdotool's default is either).
    const out = await xdotool('search', '--all', '--onlyvisible', '--pid', String(pid), '--name', name);
    return out.split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

export async function waitForWindow(pid: number, name: string, timeoutMs = STEP_LIMIT_MS): Promise<string> {
  const passed = deadline(timeoutMs);
  for (;;) {
    const ids = await windowsOf(pid, name);
    if (ids.length > 0) return ids[0]!;
    if (passed()) throw new Error(`no window "${name}" of process ${pid}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Whether the window manager has the window maximized both ways.
export async function isMaximized(id: string): Promise<boolean> {
  const { stdout } = await run('xprop', ['-id', id, '_NET_WM_STATE'], { timeout: STEP_LIMIT_MS });
  return stdout.includes('_NET_WM_STATE_MAXIMIZED_VERT') && stdout.includes('_NET_WM_STATE_MAXIMIZED_HORZ');
}

// Whether the window manager shows the window full screen.
export async function isFullscreen(id: string): Promise<boolean> {
  const { stdout } = await run('xprop', ['-id', id, '_NET_WM_STATE'], { timeout: STEP_LIMIT_MS });
  return stdout.includes('_NET_WM_STATE_FULLSCREEN');
}

export async function windowName(id: string): Promise<string> {
  return xdotool('getwindowname', id);
}

// The X window's own rectangle (for client-side decorated windows it includes their shadow).
export async function windowGeometry(id: string): Promise<Geometry> {
  const out = await xdotool('getwindowgeometry', '--shell', id);
  const value = (key: string) => Number(/(?:^|\n)KEY=(-?\d+)/.exec(out.replace(key, 'KEY'))?.[1]);
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

export async function key(id: string, ...keys: string[]): Promise<void> {
  await xdotool('key', '--clearmodifiers', '--window', id, ...keys);
}

// Waits up to `timeoutMs` for the window to become active.
export async function activate(id: string, timeoutMs = STEP_LIMIT_MS): Promise<void> {
  await run('xdotool', ['windowactivate', '--sync', id], { timeout: timeoutMs });
}

// Activates the window and presses the keys through the X keyboard, as a user would. GTK does not
// run application shortcuts for keys sent to a window directly (`key` above), so menu shortcuts
// (Ctrl+comma, Ctrl+Q) need this.
export async function pressKeys(id: string, ...keys: string[]): Promise<void> {
  if ((await activeWindow().catch(() => '')) !== id) await activateWhenManaged(id);
  await xdotool('key', '--clearmodifiers', ...keys);
}

// `activate`, asked again for up to a step's limit: a window that has only just been mapped may not be
// managed by the window manager yet (the request fails at once), and a request can go unanswered
// (xdotool's --sync then waits for good; each request here waits 5 s, and one that timed out is
// logged). Fails naming the window and what had the focus.
export async function activateWhenManaged(id: string, timeoutMs = STEP_LIMIT_MS): Promise<void> {
  const passed = deadline(timeoutMs);
  for (let attempt = 1; ; attempt++) {
    try {
      await activate(id, 5_000);
      return;
    } catch (error) {
      const unanswered = (error as { killed?: boolean }).killed === true;
      if (unanswered) console.log(`window ${id} not active 5 s after activation request ${attempt}`);
      if (passed()) {
        const active = await activeWindow().catch(() => 'none');
        throw new Error(`window ${id} not activated after ${attempt} requests (active: ${active}): ${String(error)}`);
      }
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
  }
}

// The window that has the keyboard focus.
export async function activeWindow(): Promise<string> {
  return xdotool('getactivewindow');
}

// Asks for a new size of the X window, as a window manager's resize would.
export async function resizeWindow(id: string, width: number, height: number): Promise<void> {
  await xdotool('windowsize', id, String(width), String(height));
}

// `--sync` waits for the pointer to move, and for 15 s when it already rests at the spot.
export async function mouseMove(x: number, y: number): Promise<void> {
  const [atX, atY] = [Math.round(x), Math.round(y)];
  const where = await xdotool('getmouselocation', '--shell');
  if (/^X=(-?\d+)$/m.exec(where)?.[1] === String(atX) && /^Y=(-?\d+)$/m.exec(where)?.[1] === String(atY)) return;
  await xdotool('mousemove', '--sync', String(atX), String(atY));
}

export async function click(x: number, y: number, button = 1): Promise<void> {
  await mouseMove(x, y);
  await xdotool('click', String(button));
}

export async function mouseDown(button = 1): Promise<void> {
  await xdotool('mousedown', String(button));
}

export async function mouseUp(button = 1): Promise<void> {
  await xdotool('mouseup', String(button));
}

// Saves the whole display as a PNG.
export async function screenshotRoot(file: string): Promise<void> {
  await run('import', ['-window', 'root', file], { timeout: STEP_LIMIT_MS });
}

// Saves one window as a PNG, as it shows on the screen (cut from the whole display: the web view
// draws outside the window's own image).
export async function screenshotWindow(id: string, file: string): Promise<void> {
  const { x, y, width, height } = await windowGeometry(id);
  await run('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '+repage', file], {
    timeout: STEP_LIMIT_MS,
  });
}

// Saves a rectangle of the display as a PNG.
export async function screenshotRect(rect: Geometry, file: string): Promise<void> {
  await run('import', ['-window', 'root', '-crop', `${rect.width}x${rect.height}+${rect.x}+${rect.y}`, '+repage', file], {
    timeout: STEP_LIMIT_MS,
  });
}

// One of the test build's tools (frame_probe, screen_pixels): beside the binary under test, or
// in this clone's test build (an installed binary or an older build has none beside it).
export function testTool(name: string): string {
  const testBuild = resolve(dirname(fileURLToPath(import.meta.url)), '../../../build/test');
  const binary = process.env.PLUMORA_BINARY ?? join(testBuild, 'plumora');
  const tool = [join(dirname(binary), name), join(testBuild, name)].find((path) => existsSync(path));
  if (!tool) throw new Error(`no ${name} beside ${binary} or in ${testBuild}`);
  return tool;
}

// Screen pixels of a rectangle (clipped to the screen) as [r, g, b] triples, row by row. Read by
// the test build's screen_pixels, which, unlike the screenshot tools, does not grab the X server:
// polled on a busy machine, a grabbing reader stalled the application and the window manager
// for most of the time.
export async function readPixels(rect: Geometry): Promise<number[][]> {
  const { stdout } = await run(testTool('screen_pixels'), [rect.x, rect.y, rect.width, rect.height].map((v) => String(Math.round(v))), {
    encoding: 'buffer',
    maxBuffer: 64 << 20,
    timeout: STEP_LIMIT_MS,
  });
  const pixels: number[][] = [];
  for (let i = 0; i + 2 < stdout.length; i += 3) pixels.push([stdout[i]!, stdout[i + 1]!, stdout[i + 2]!]);
  return pixels;
}
