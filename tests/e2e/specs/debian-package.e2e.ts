// The Debian package as a user gets it: built by scripts/package.sh, installed with apt, started
// from its desktop entry's Exec line in a fresh home, closed, and removed without a trace. The
// install needs root (CI runs as root); whatever happens, the package is purged afterwards.
import type { ChildProcess } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, realpathSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { APP_ID } from '../harness/app';
import { spawnInGroup } from '../harness/processes';
import { desktopEntryKeys, projectVersion, repoRoot, runCommand } from '../harness/project';
import { CONFIG_TITLE } from '../harness/settings_window';
import { pressKeys, waitForWindow } from '../harness/x11';
import { waitFor } from '../harness/wait';

const ENTRY = `/usr/share/applications/${APP_ID}.desktop`;
// apt and dpkg wait for a lock another installer holds instead of failing at once.
const APT = ['-y', '-q', '-o', 'DPkg::Lock::Timeout=300'];
const aptEnv = { ...process.env, DEBIAN_FRONTEND: 'noninteractive' };

function packageFile(): string | undefined {
  if (process.env.PLUMORA_PACKAGE) return process.env.PLUMORA_PACKAGE;
  const folder = join(repoRoot, 'build/package');
  const found = existsSync(folder) ? readdirSync(folder).filter((name) => /^plumora_.*\.deb$/.test(name)) : [];
  return found.length === 1 ? join(folder, found[0]!) : undefined;
}

function installedStatus(): string {
  return runCommand('dpkg-query', ['-W', '-f=${db:Status-Abbrev}', 'plumora']).stdout.trim();
}

const deb = packageFile();
const noPackage = deb ? undefined : 'no package: run scripts/package.sh (or set PLUMORA_PACKAGE)';
const noInstall =
  noPackage ??
  (process.getuid?.() !== 0
    ? 'not root: installing the package is left to CI, which runs as root'
    : installedStatus().startsWith('i')
      ? 'plumora is already installed on this machine; the test would remove it'
      : undefined);
for (const reason of [noPackage, noInstall]) if (reason) console.warn(`debian package tests skipped: ${reason}`);

describe('the Debian package', () => {
  it.skipIf(noPackage)('is named plumora_<version>_<arch>.deb and depends on what the program links', () => {
    const arch = runCommand('dpkg', ['--print-architecture']).stdout.trim();
    expect(basename(deb!)).toBe(`plumora_${projectVersion()}_${arch}.deb`);
    const field = (name: string) => runCommand('dpkg-deb', ['--field', deb!, name]).stdout.trim();
    expect(field('Version')).toBe(projectVersion());
    // Computed by dpkg-shlibdeps: versioned library packages, not a hand-written list.
    const depends = new Map(
      field('Depends')
        .split(', ')
        .map((entry) => [entry.split(' ')[0]!, entry.slice(entry.indexOf(' ') + 1)]),
    );
    for (const library of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libglib2.0-0', 'libbrotli1', 'libstdc++6', 'libc6']) {
      expect(depends.get(library), library).toMatch(/^\(>= [^)]+\)$/);
    }
  });

  it.skipIf(noInstall)('installs, starts from its desktop entry, closes with status 0 and purges cleanly', async () => {
    const home = mkdtempSync(join(tmpdir(), 'plumora-installed-'));
    let session: ChildProcess | undefined;
    try {
      const install = runCommand('apt-get', ['install', ...APT, deb!], { env: aptEnv });
      expect(install.status, install.stdout + install.stderr).toBe(0);
      expect(installedStatus()).toBe('ii');

      // The installed program answers from its own command line, without the tests' switch.
      expect(runCommand('/usr/bin/plumora', ['--version']).stdout).toBe(`Plumora ${projectVersion()}\n`);
      expect(runCommand('/usr/bin/plumora', ['--automation']).status).toBe(2);

      // Started as a launcher would: the entry's Exec line (no field codes) on the PATH.
      const exec = desktopEntryKeys(readFileSync(ENTRY, 'utf8')).Exec!;
      expect(exec).not.toMatch(/%/);
      const env = {
        ...process.env,
        HOME: home,
        XDG_DATA_HOME: join(home, '.local/share'),
        XDG_CONFIG_HOME: join(home, '.config'),
        XDG_CACHE_HOME: join(home, '.cache'),
        PATH: '/usr/local/bin:/usr/bin:/bin',
        GTK_A11Y: 'none',
        NO_AT_BRIDGE: '1',
      };
      session = spawnInGroup('dbus-run-session', ['--', ...exec.split(' ')], { env, stdio: 'ignore' });
      const exited = new Promise<number | null>((resolve) => session!.once('exit', (code) => resolve(code)));
      const pid = await waitFor('the installed program to start', () => {
        const found = runCommand('pgrep', ['-P', String(session!.pid), '-x', 'plumora']).stdout.trim();
        return found ? Number(found) : undefined;
      });
      expect(realpathSync(`/proc/${pid}/exe`)).toBe('/usr/bin/plumora');

      const main = await waitForWindow(pid, '^Plumora$');
      const windowClass = (id: string) => runCommand('xprop', ['-id', id, 'WM_CLASS']).stdout.trim();
      const expectedClass = `WM_CLASS(STRING) = "${APP_ID}", "${APP_ID}"`;
      expect(windowClass(main)).toBe(expectedClass);
      await pressKeys(main, 'ctrl+comma');
      expect(windowClass(await waitForWindow(pid, CONFIG_TITLE))).toBe(expectedClass);

      await pressKeys(main, 'ctrl+q');
      expect(await exited).toBe(0);
      session = undefined;
      // It ran in the fresh home: its window state is there.
      expect(existsSync(join(home, '.local/share', APP_ID, '.window-state.json'))).toBe(true);
    } finally {
      if (session?.pid) {
        try {
          process.kill(-session.pid, 'SIGKILL');
        } catch {
          // already gone
        }
      }
      const purge = runCommand('apt-get', ['purge', ...APT, 'plumora'], { env: aptEnv });
      rmSync(home, { recursive: true, force: true });
      expect(purge.status, purge.stdout + purge.stderr).toBe(0);
    }
    // Nothing of it is left: not in the package database, not on disk.
    expect(installedStatus()).toBe('');
    for (const path of ['/usr/bin/plumora', ENTRY, `/usr/share/metainfo/${APP_ID}.metainfo.xml`]) {
      expect(existsSync(path), path).toBe(false);
    }
  });
});
