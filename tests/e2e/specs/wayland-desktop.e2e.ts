// The application as a native Wayland client on a headless compositor (scripts/with-wayland.sh):
// its windows end at their frame (GTK's shadow around them keeps the desktop's hue), the flock
// draws, the settings window previews, applies and cancels, the window maximizes and goes full
// screen and back, the title bar fades and returns, the chrome follows the theme and quitting
// keeps the sizes for the next start. Driven through WebDriver, the exported application actions
// and the compositor's screenshots: Wayland has no xdotool.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { waitForFlock } from '../harness/bird_probe';
import { expectFrameAtPage, meanLumaOf, pixel } from '../harness/desktop_frame';
import { invokeInView } from '../harness/view_bridge';
import { waitFor, waitUntil } from '../harness/wait';
import { activateAction, waylandDisplay, waylandEnvironment, waylandScreenshot } from '../harness/wayland';

const display = waylandDisplay();
if (!display) console.warn('wayland-desktop: skipped, no Wayland compositor (run it under scripts/with-wayland.sh)');

const shoot = () => waylandScreenshot(display!);

const settingsFile = (theme: string) => JSON.stringify({ 'plumora-config': { strategicRoles: true, theme } }, null, 2);

async function launch(home?: string, files?: Record<string, string>): Promise<App> {
  return App.launch({ home, files, env: waylandEnvironment(display!) });
}

const pageSize = (app: App) => app.browser.execute(() => [innerWidth, innerHeight] as [number, number]);

async function sizeBecomes(app: App, what: string, wanted: (size: [number, number]) => boolean): Promise<[number, number]> {
  return waitFor(what, async () => {
    const size = await pageSize(app);
    return wanted(size) ? size : undefined;
  });
}

const titleBarShown = (app: App) =>
  app.browser.execute(() => !document.getElementById('titlebar')!.classList.contains('fade-out'));

async function pointerOverPage(app: App, x: number, y: number): Promise<void> {
  await app.browser.performActions([
    {
      type: 'pointer',
      id: 'mouse',
      parameters: { pointerType: 'mouse' },
      actions: [
        { type: 'pointerMove', duration: 0, origin: 'viewport', x, y },
        { type: 'pointerMove', duration: 50, origin: 'viewport', x: x + 10, y: y + 5 },
      ],
    },
  ]);
}

describe.skipIf(!display)('on a Wayland desktop', () => {
  it('runs one session: frame, flock, title bar, maximize, full screen, settings, quit', async () => {
    const app = await launch(undefined, { 'plumora-config.json': settingsFile('light') });
    const mainHandle = await app.browser.getWindowHandle();
    await waitForFlock(app);
    expect(await pageSize(app)).toEqual([1024, 768]);
    const { frame } = await expectFrameAtPage(app, shoot);
    // The flock draws: the sky comes to hold many colours (the first frames the compositor shows
    // may still be the bare sky), read from fresh screenshots until it does.
    const coloursOfSky = async () => {
      const screen = await shoot();
      const colours = new Set<string>();
      for (let y = frame.y + 60; y < frame.y + frame.height - 10; y += 3) {
        for (let x = frame.x + 10; x < frame.x + frame.width - 10; x += 3) colours.add(pixel(screen, x, y).join());
      }
      return colours.size;
    };
    let colours = 0;
    await waitUntil('birds in the compositor\'s picture of the window', async () => (colours = await coloursOfSky()) > 20, 30_000).catch(() => undefined);
    expect(colours).toBeGreaterThan(20);

    // The title bar fades without activity and comes back when the pointer moves over the page.
    await waitUntil('the title bar fades', async () => !(await titleBarShown(app)));
    await pointerOverPage(app, 300, 200);
    await waitUntil('the title bar returns', () => titleBarShown(app));

    // Maximize and restore through the page's own request, full screen on and off through the
    // application's action: the whole 1600 × 1200 output, then the page's size again.
    expect(await invokeInView(app, 'plugin:window|toggle_maximize')).toEqual({ ok: null });
    await sizeBecomes(app, 'the window to maximize', ([w, h]) => w === 1600 && h >= 1150);
    expect(await invokeInView(app, 'plugin:window|toggle_maximize')).toEqual({ ok: null });
    await sizeBecomes(app, 'the window to restore', ([w, h]) => w === 1024 && h === 768);
    await activateAction(app, 'toggle-fullscreen');
    await sizeBecomes(app, 'full screen', ([w, h]) => w === 1600 && h === 1200);
    await activateAction(app, 'toggle-fullscreen');
    await sizeBecomes(app, 'full screen to end', ([w, h]) => w === 1024 && h === 768);

    // The settings window, from the application menu's action: a preview shows at once in the
    // main window, Cancel takes it back, Apply keeps it.
    const chooseDark = async () => {
      await activateAction(app, 'menu-item', 'prefs');
      await app.switchToPage('config.html');
      await app.browser.$('#applyButton:not([disabled])').waitForExist();
      await app.browser.$('label.radio-option:has(#themeDark)').click();
    };
    const mainIs = async (theme: string) => {
      await app.browser.switchToWindow(mainHandle);
      await waitUntil(`the main window to turn ${theme}`, () =>
        app.browser.execute((name: string) => document.body.classList.contains(name), theme),
      );
    };
    await chooseDark();
    await mainIs('dark');
    await app.switchToPage('config.html');
    await app.browser.$('#cancelButton').click();
    await mainIs('light');
    expect(JSON.parse(readFileSync(join(app.dataDir, 'plumora-config.json'), 'utf8'))['plumora-config'].theme).toBe('light');
    await chooseDark();
    await app.browser.$('#applyButton').click();
    await mainIs('dark');
    await waitUntil('the dark theme is stored', () =>
      readFileSync(join(app.dataDir, 'plumora-config.json'), 'utf8').includes('"dark"'),
    );

    await activateAction(app, 'menu-item', 'quit');
    expect(await app.waitForExit()).toBe(0);
    const state = JSON.parse(readFileSync(join(app.dataDir, '.window-state.json'), 'utf8'));
    expect(state.main).toMatchObject({ width: 1024, height: 768, maximized: false, fullscreen: false });
    await app.close({ keepHome: true });

    // The next start, with the main window made smaller in between: its size comes back, and
    // the frame and the chrome are dark from the start.
    state.main.width = 900;
    state.main.height = 640;
    writeFileSync(join(app.dataDir, '.window-state.json'), JSON.stringify(state));
    const again = await launch(app.home);
    await sizeBecomes(again, 'the saved size', ([w, h]) => w === 900 && h === 640);
    const dark = await expectFrameAtPage(again, shoot);
    // The button strip's row (the page's title bar shows at start) is dark, chrome included.
    expect(meanLumaOf(dark.screen, { x: dark.frame.x + 4, y: dark.frame.y + 4, width: 140, height: 30 })).toBeLessThan(100);
    await activateAction(again, 'menu-item', 'quit');
    expect(await again.waitForExit()).toBe(0);
    expect(JSON.parse(readFileSync(join(again.dataDir, '.window-state.json'), 'utf8')).main).toMatchObject({ width: 900, height: 640 });
  });
});
