// What `cmake --install` puts in place, staged with DESTDIR and checked with the desktop's own
// validators, and the running windows matching their desktop entry.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App, APP_ID, binaryPath } from '../harness/app';
import { desktopEntryKeys, pngSize, projectVersion, repoRoot, runCommand } from '../harness/project';
import { openSettings } from '../harness/settings_window';

const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512];
const entryPath = `usr/share/applications/${APP_ID}.desktop`;
const metainfoPath = `usr/share/metainfo/${APP_ID}.metainfo.xml`;
const svgPath = `usr/share/icons/hicolor/scalable/apps/${APP_ID}.svg`;
const pngPath = (size: number) => `usr/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png`;

// Pedantic AppStream remarks we keep: the id has capitals because it is the application's
// GApplication id and desktop-file name, which must stay as they are.
const ACCEPTED_PEDANTIC = ['cid-contains-uppercase-letter'];

describe('the staged installation', () => {
  let stage = '';
  beforeAll(() => {
    stage = mkdtempSync(join(tmpdir(), 'plumora-stage-'));
    // The build folder of the binary under test holds the install rules and the rendered icons.
    const result = runCommand('cmake', ['--install', dirname(binaryPath()), '--prefix', '/usr'], {
      env: { ...process.env, DESTDIR: stage },
    });
    expect(result.stderr).toBe('');
    expect(result.status).toBe(0);
  });
  afterAll(() => rmSync(stage, { recursive: true, force: true }));
  const staged = (path: string) => join(stage, path);

  it('places the program, entry, metadata and icons where GNUInstallDirs puts them', () => {
    const expected = ['usr/bin/plumora', entryPath, metainfoPath, svgPath, ...ICON_SIZES.map(pngPath)];
    expect(expected.filter((path) => !existsSync(staged(path)))).toEqual([]);
    expect(statSync(staged('usr/bin/plumora')).mode & 0o111).toBe(0o111);
  });

  it('has a desktop entry that desktop-file-validate passes without a remark', () => {
    const result = runCommand('desktop-file-validate', [staged(entryPath)]);
    expect(result.stdout + result.stderr).toBe('');
    expect(result.status).toBe(0);
    const keys = desktopEntryKeys(readFileSync(staged(entryPath), 'utf8'));
    expect(keys).toMatchObject({
      Type: 'Application',
      Name: 'Plumora',
      Exec: 'plumora',
      Icon: APP_ID,
      Terminal: 'false',
      StartupNotify: 'true',
      StartupWMClass: APP_ID,
    });
    for (const key of ['GenericName', 'Comment', 'Categories', 'Keywords']) expect(keys[key]).toBeTruthy();
  });

  it('has AppStream metadata that appstreamcli passes, pedantic included', () => {
    const result = runCommand('appstreamcli', ['validate', '--no-net', '--pedantic', '--format=yaml', staged(metainfoPath)]);
    expect(result.status, result.stdout + result.stderr).toBe(0);
    const tags = [...result.stdout.matchAll(/^\s*tag: (\S+)/gm)].map((match) => match[1]);
    expect(tags.filter((tag) => !ACCEPTED_PEDANTIC.includes(tag!))).toEqual([]);

    const xml = readFileSync(staged(metainfoPath), 'utf8');
    expect(xml).toContain(`<launchable type="desktop-id">${APP_ID}.desktop</launchable>`);
    expect(xml).toContain('<binary>plumora</binary>');
    expect(xml).toMatch(new RegExp(`<release version="${projectVersion()}" date="\\d{4}-\\d{2}-\\d{2}"`));
    expect(xml).toMatch(/<color type="primary" scheme_preference="light">#[0-9a-f]{6}</);
    expect(xml).toMatch(/<color type="primary" scheme_preference="dark">#[0-9a-f]{6}</);
    // The screenshots it names are the README's, committed in the repository.
    const shots = [...xml.matchAll(/<image[^>]*>[^<]*\/([^/<]+\.png)<\/image>/g)].map((match) => match[1]!);
    expect(shots).toEqual(['plumora-light.png', 'plumora-dark.png']);
    for (const shot of shots) expect(pngSize(join(repoRoot, 'docs/screenshots', shot))).toEqual({ width: 1024, height: 768 });
  });

  it.each(ICON_SIZES)('has a %i px PNG icon of its folder size', (size) => {
    expect(pngSize(staged(pngPath(size)))).toEqual({ width: size, height: size });
  });

  it('has a scalable icon that parses and renders', () => {
    const out = join(stage, 'rendered.png');
    execFileSync('rsvg-convert', ['--width=40', '--height=40', '--output', out, staged(svgPath)]);
    expect(pngSize(out)).toEqual({ width: 40, height: 40 });
  });
});

// WM_CLASS as xprop shows it: instance and class.
async function windowClass(id: string): Promise<string> {
  return execFileSync('xprop', ['-id', id, 'WM_CLASS'], { encoding: 'utf8' }).trim();
}

describe('the running windows', () => {
  it('carry the desktop entry StartupWMClass as their class, the settings window too', async () => {
    const app = await App.launch();
    const main = await app.xWindow();
    const expected = `WM_CLASS(STRING) = "${APP_ID}", "${APP_ID}"`;
    expect(await windowClass(main)).toBe(expected);
    expect(await windowClass(await openSettings(app, main))).toBe(expected);
  });
});
