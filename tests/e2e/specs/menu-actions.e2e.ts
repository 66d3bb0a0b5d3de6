// The application menu in the real application: its shortcuts, its menu button and its actions.
import { execFile } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { describe, expect, it } from 'vitest';
import { App, APP_ID } from '../harness/app';
import { selected } from '../harness/atspi';
import { activateWhenManaged, click, mouseMove, pressKeys, readPixels, windowsOf } from '../harness/x11';
import { invokeInView } from '../harness/view_bridge';
import { waitFor, waitUntil } from '../harness/wait';

const run = promisify(execFile);

const FEEDBACK = 'mailto:feedback@plumora.app?subject=Plumira%20App%20Feedback%20%28v1.1.4%29';

// A home folder whose desktop sends https and mailto URLs to a script that writes them down.
function homeWithRecordingHandler(): { home: string; opened: () => string[] } {
  const home = mkdtempSync(join(tmpdir(), 'plumora-home-'));
  const record = join(home, 'opened-urls.txt');
  const script = join(home, 'record-url.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(script, 0o755);
  mkdirSync(join(home, '.local/share/applications'), { recursive: true });
  writeFileSync(
    join(home, '.local/share/applications/url-recorder.desktop'),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=URL recorder',
      `Exec=${script} %u`,
      'MimeType=x-scheme-handler/https;x-scheme-handler/mailto;',
      'NoDisplay=true',
      '',
    ].join('\n'),
  );
  mkdirSync(join(home, '.config'), { recursive: true });
  writeFileSync(
    join(home, '.config/mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=url-recorder.desktop\nx-scheme-handler/mailto=url-recorder.desktop\n',
  );
  return {
    home,
    opened: () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : []),
  };
}

// Activates one of the application's actions the way a desktop's global menu does: over D-Bus.
async function activateAction(app: App, action: string, target?: string): Promise<void> {
  const objectPath = `/${APP_ID.replaceAll('.', '/')}`;
  await run(
    'gdbus',
    ['call', '--session', '--dest', APP_ID, '--object-path', objectPath, '--method', 'org.gtk.Actions.Activate',
      action, target === undefined ? '[]' : `[<'${target}'>]`, '{}'],
    { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: app.busAddress() } },
  );
}

type WithTitlebar = { titlebarManager: { isVisible: boolean } };

async function pageSize(app: App): Promise<[number, number]> {
  return app.browser.execute(() => [window.innerWidth, window.innerHeight] as [number, number]);
}

describe('the application menu', () => {
  it('Ctrl+Q saves the window state and exits with status 0', async () => {
    const app = await App.launch();
    await pressKeys(await app.xWindow(), 'ctrl+q');
    expect(await app.waitForExit()).toBe(0);
    const state = JSON.parse(readFileSync(join(app.dataDir, '.window-state.json'), 'utf8'));
    expect(state.main).toMatchObject({ width: 1024, height: 768, maximized: false, visible: true });
  });

  it('hands each Help item\'s URL to the desktop\'s default handler', async () => {
    const { home, opened } = homeWithRecordingHandler();
    const app = await App.launch({ home });
    const expected = [
      ['help_about', 'https://plumora.app/technical-details'],
      ['help_feedback', FEEDBACK],
      ['help_website', 'https://korvanth.net/plumora'],
    ];
    for (const [id, url] of expected) {
      await activateAction(app, 'menu-item', id);
      await waitUntil(`${id} opens ${url}`, async () => opened().at(-1) === url);
    }
    expect(opened()).toEqual(expected.map(([, url]) => url));
    // Neither opens a window of the application.
    expect(await windowsOf(app.pid())).toHaveLength(1);
  });

  it('shows its items in the menu of the menu button: Help › Send Feedback', async () => {
    const { home, opened } = homeWithRecordingHandler();
    const app = await App.launch({ home, accessibility: true });
    const mainId = await app.xWindow();
    await activateWhenManaged(mainId);
    // The button sits at the right end of the strip over the page, with the window buttons.
    const origin = await app.browser.execute(() => ({ x: window.screenX, y: window.screenY, w: window.innerWidth }));
    const strip = { x: origin.x + origin.w - 60, y: origin.y, width: 60, height: 50 };
    // The centre of the button's dark pixels, or undefined while the strip is hidden.
    const buttonCentre = async () => {
      let sx = 0;
      let sy = 0;
      let n = 0;
      (await readPixels(strip)).forEach(([r, g, b], i) => {
        if ((r! + g! + b!) / 3 < 110) {
          sx += i % strip.width;
          sy += Math.floor(i / strip.width);
          n += 1;
        }
      });
      return n > 0 ? { x: strip.x + sx / n, y: strip.y + sy / n } : undefined;
    };
    // The open menu takes the focus from the page, whose title bar fades on blur and asks the host
    // to hide the window buttons; the menu and its button stay until the menu closes, however
    // long the user takes (here: until the hide has reached the host). On a busy machine the
    // strip may fade between reading it and clicking: then the click only wakes it, and is tried
    // again.
    const menuOpen = () =>
      app.browser.execute(() => !document.hasFocus() && !(window as unknown as WithTitlebar).titlebarManager.isVisible);
    let wiggle = 0;
    for (let attempt = 1; ; attempt++) {
      const centre = await waitFor('the menu button', async () => {
        const found = await buttonCentre();
        // Pointer activity over the page brings the strip back.
        if (!found) await mouseMove(strip.x + strip.width / 2, strip.y + strip.height + 20 + (wiggle++ % 2) * 10);
        return found;
      });
      await click(centre.x, centre.y);
      try {
        await waitUntil('the menu to take the focus and the title bar to fade', menuOpen, 8_000);
        break;
      } catch (error) {
        if (attempt >= 3) throw error;
      }
    }
    // The same hide again, from the page: the host answers requests in order, so once this one
    // is answered it has handled the page's own; the menu must still be open.
    expect(await invokeInView(app, 'set_traffic_light_visibility', { visible: false })).toEqual({ ok: null });
    expect(await menuOpen()).toBe(true);
    // Plumora, Window, Help: down to Help, into it, past "Technical Details / About". Each key
    // goes once the menu shows what the one before did: a key sent while a busy toolkit is still
    // opening a submenu is lost to it.
    for (const [key, item] of [
      ['Down', 'Plumora'],
      ['Down', 'Window'],
      ['Down', 'Help'],
      ['Return', 'Technical Details / About'],
      ['Down', 'Send Feedback'],
    ] as const) {
      await run('xdotool', ['key', key]);
      await waitUntil(`${item} to be selected`, async () => (await selected(app)).includes(item));
    }
    await run('xdotool', ['key', 'Return']);
    await waitUntil('the feedback mail opens', async () => opened().length > 0);
    expect(opened()).toEqual([FEEDBACK]);
  });

  it('runs the Window items on the active window: full screen, minimise, show all, zoom', async () => {
    const app = await App.launch();
    const mainId = await app.xWindow();

    await pressKeys(mainId, 'F11');
    await waitUntil('full screen', async () => (await pageSize(app)).join() === '1600,1200');
    await pressKeys(mainId, 'F11');
    await waitUntil('back from full screen', async () => (await pageSize(app)).join() === '1024,768');

    await pressKeys(mainId, 'ctrl+m');
    await waitUntil('minimised', async () => (await windowsOf(app.pid())).length === 0);
    await activateAction(app, 'show-all');
    await waitUntil('shown again', async () => (await windowsOf(app.pid())).length === 1);

    await activateWhenManaged(mainId);
    await activateAction(app, 'zoom');
    await waitUntil('maximised', async () => (await pageSize(app))[0] > 1024);
    await activateAction(app, 'zoom');
    await waitUntil('restored', async () => (await pageSize(app)).join() === '1024,768');
  });
});
