// The desktop's light/dark preference, switched the way a desktop does it: the GNOME interface
// setting in dconf, which xdg-desktop-portal-gtk reports as the portal's
// "org.freedesktop.appearance" "color-scheme" on the application's own session bus.
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';
import type { App } from './app';

const run = promisify(execFile);

export type DesktopScheme = 'prefer-dark' | 'prefer-light' | 'default';

function environment(home: string, busAddress?: string): NodeJS.ProcessEnv {
  return {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    GSETTINGS_BACKEND: 'dconf',
    ...(busAddress ? { DBUS_SESSION_BUS_ADDRESS: busAddress } : {}),
  };
}

const setting = (scheme: DesktopScheme) => ['set', 'org.gnome.desktop.interface', 'color-scheme', scheme];

// Switches the preference while the application runs.
export async function setDesktopScheme(app: App, scheme: DesktopScheme): Promise<void> {
  await run('gsettings', setting(scheme), { env: environment(app.home, app.busAddress()), timeout: 20_000 });
}

// Stores the preference in a home folder before the application starts there.
export async function seedDesktopScheme(home: string, scheme: DesktopScheme): Promise<void> {
  await run('dbus-run-session', ['--', 'gsettings', ...setting(scheme)], { env: environment(home), timeout: 20_000 });
}
