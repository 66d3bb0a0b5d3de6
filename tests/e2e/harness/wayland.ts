// The Wayland leg: the compositor scripts/with-wayland.sh runs, the application as a native
// Wayland client on it, the compositor's screenshots, and the application's exported actions
// (there is no xdotool on Wayland).
import { execFile } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { promisify } from 'node:util';
import { APP_ID, type App } from './app';
import { readImage, type Screen } from './desktop_frame';

const run = promisify(execFile);

// The compositor's socket, when the tests run beside one.
export const waylandDisplay = (): string | undefined => process.env.PLUMORA_WAYLAND_DISPLAY || undefined;

// What App.launch's `env` gets for the application to run on `display` and nowhere else.
export function waylandEnvironment(display: string): Record<string, string | undefined> {
  // GDK finds the socket through the runtime folder it lies in.
  return { GDK_BACKEND: 'wayland', XDG_RUNTIME_DIR: dirname(display), WAYLAND_DISPLAY: basename(display), DISPLAY: undefined };
}

// The whole output, through the compositor's screenshot protocol (weston runs with --debug).
export async function waylandScreenshot(display: string): Promise<Screen> {
  const folder = mkdtempSync(join(tmpdir(), 'plumora-shot-'));
  try {
    await run('weston-screenshooter', [], { cwd: folder, env: { ...process.env, WAYLAND_DISPLAY: display }, timeout: 30_000 });
    const file = readdirSync(folder).find((name) => name.endsWith('.png'));
    if (!file) throw new Error('weston-screenshooter wrote no image');
    return await readImage(join(folder, file));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// Activates one of the application's exported actions on its session bus, as a desktop shell or
// a global menu does: `app.menu-item` with "prefs", `app.toggle-fullscreen`, `app.quit`.
export async function activateAction(app: App, name: string, parameter?: string): Promise<void> {
  const path = `/${APP_ID.replaceAll('.', '/')}`;
  const args = parameter === undefined ? '[]' : `[<${JSON.stringify(parameter).replaceAll('"', "'")}>]`;
  await run(
    'gdbus',
    ['call', '--address', app.busAddress(), '--dest', APP_ID, '--object-path', path, '--method', 'org.gtk.Actions.Activate', name, args, '{}'],
    { timeout: 20_000 },
  );
}
