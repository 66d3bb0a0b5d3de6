// The window chrome and the backgrounds the toolkit draws follow the app's theme: measured on the
// screen at start, for every theme on a light and a dark desktop, live while the settings window
// previews, while resizing and when the settings window opens.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { waitForFlock } from '../harness/bird_probe';
import { hideBirds } from '../harness/flock';
import { mainChrome, mainFrame, meanLuma, medianLuma, settingsChrome } from '../harness/chrome';
import { seedDesktopScheme, setDesktopScheme, type DesktopScheme } from '../harness/desktop_appearance';
import { firstWindowNamed, FrameProbe, type Frame } from '../harness/frame_probe';
import { inkOverlap, steadyInk } from '../harness/ink';
import { CONFIG_TITLE, openSettings } from '../harness/settings_window';
import { invokeInView } from '../harness/view_bridge';
import { waitFor, waitUntil } from '../harness/wait';
import { click, isMaximized, mouseMove, pressKeys, readPixels, resizeWindow, windowGeometry, windowsOf, xdotool } from '../harness/x11';

const settingsFile = (theme: string) =>
  JSON.stringify({ 'plumora-config': { strategicRoles: true, theme } }, null, 2);

async function launch(theme: string | null, scheme: DesktopScheme): Promise<App> {
  const home = mkdtempSync(join(tmpdir(), 'plumora-home-'));
  await seedDesktopScheme(home, scheme);
  return App.launch({ home, files: theme ? { 'plumora-config.json': settingsFile(theme) } : {} });
}

// Light areas (luma above 200): the test hides the birds (the nearest birds of the dark sky are
// white, and a clump of them close to the camera covered 68 000 px), so what stays light is the
// chrome's own: the window buttons' and the settings window's glyphs. Measured on a working build
// (idle, and on two cores with one kept busy): at most 48 px, an 8 × 8 button glyph. The limit
// is 10 times that; a strip 3 px wide along the shortest edge the window grows to (400 px) is
// 1 200 px, and a window that flashes light covers hundreds of thousands.
const LIGHT_AREA_LIMIT = 500;
// A strip of the window left unpainted as it grows is thin but runs along a whole edge (400 px
// and more here): the longest light run along an edge. Measured on a working build with the birds
// hidden: 0 px (the buttons sit 12 px in); the limit lets a glyph touching the edge by, and a
// strip 1 px wide along the shortest edge is 10 times it.
const EDGE_RUN_LIMIT = 40;
// The probe reads the window every 16 ms (a frame at 60 Hz), so a flash of one frame is seen: on
// 2 busy cores its reads of a 1200 × 900 window were a median 17–21 ms apart, the longest gaps
// (up to 260 ms) while the X server itself was busy resizing.
const PROBE_INTERVAL_MS = 16;

// Waits until a part of the chrome and its page are both on the expected side of 50 % lightness
// (they recolour a moment after the change), then checks it with the figures in the message.
async function expectLightness(what: string, parts: () => Promise<[number, number]>, dark: boolean) {
  let seen: [number, number] = [0, 0];
  const onSide = (value: number) => (value < 127.5) === dark;
  await waitFor(
    `${what} to turn ${dark ? 'dark' : 'light'}`,
    async () => {
      seen = await parts();
      return seen.every(onSide) ? true : undefined;
    },
  ).catch(() => undefined);
  expect({ what, chrome: Math.round(seen[0]), page: Math.round(seen[1]), dark: seen.map(onSide) }).toEqual({
    what,
    chrome: Math.round(seen[0]),
    page: Math.round(seen[1]),
    dark: [true, true],
  });
}

const headerBarAndPage = (id: string) => async (): Promise<[number, number]> => {
  const { headerBar, page } = await settingsChrome(id);
  return [await meanLuma(headerBar), await medianLuma(page)];
};

const stripAndPage = (app: App, id: string) => async (): Promise<[number, number]> => {
  const { strip, page } = await mainChrome(app, id);
  return [await meanLuma(strip), await medianLuma(page)];
};

// Rests the pointer on the main title bar, which keeps the bar and the button strip shown.
async function hoverMainTitleBar(app: App, mainId: string): Promise<void> {
  const frame = await mainFrame(app, mainId);
  await mouseMove(frame.x + 320, frame.y + 80);
  await mouseMove(frame.x + 300, frame.y + 18);
  await waitUntil('the main title bar shows', () =>
    app.browser.execute(() => !document.getElementById('titlebar')!.classList.contains('fade-out')),
  );
}

async function chooseTheme(app: App, theme: string): Promise<void> {
  const id = `theme${theme[0]!.toUpperCase()}${theme.slice(1)}`;
  await app.browser.$(`label.radio-option:has(#${id})`).click();
}

const effectiveDark = (theme: string, scheme: DesktopScheme) =>
  theme === 'dark' || (theme === 'system' && scheme === 'prefer-dark');

describe('colours at start', () => {
  // Launches with `theme` stored, measuring the main window as often as the probe can from the
  // moment it maps until the flock runs.
  // A launch this gave up on is ended before the test fails: once its window came only after
  // the next test had started, and that test measured it instead of its own.
  async function measureStart(theme: string, scheme: DesktopScheme): Promise<Frame[]> {
    const launching = launch(theme, scheme);
    try {
      const probe = FrameProbe.start(await firstWindowNamed('^Plumora$'), PROBE_INTERVAL_MS);
      await waitForFlock(await launching);
      return await probe.stop();
    } catch (error) {
      await launching.then((app) => app.close()).catch(() => undefined);
      throw error;
    }
  }

  it('"Dark" on a light desktop is dark from the first frame the window shows', async () => {
    const medians = (await measureStart('dark', 'default')).map((frame) => frame.median);
    expect(medians.length).toBeGreaterThan(3);
    expect(Math.max(...medians), medians.join(' ')).toBeLessThanOrEqual(64);
  });

  it('"Light" on a dark desktop is light from the first frame the window shows', async () => {
    const medians = (await measureStart('light', 'prefer-dark')).map((frame) => frame.median);
    expect(medians.length).toBeGreaterThan(3);
    // The first frame may come before anything is drawn (black); after it, never dark.
    expect(Math.min(...medians.slice(1)), medians.join(' ')).toBeGreaterThanOrEqual(191);
  });
});

describe('chrome of the same lightness as the page', () => {
  it.each<DesktopScheme>(['default', 'prefer-dark'])(
    'for the themes dark, light and system on a desktop preferring "%s"',
    async (scheme) => {
      const app = await launch(null, scheme);
      const mainHandle = await app.browser.getWindowHandle();
      const mainId = await app.xWindow();
      await waitForFlock(app);
      for (const theme of ['dark', 'light', 'system']) {
        const dark = effectiveDark(theme, scheme);
        const configId = await openSettings(app, mainId);
        await chooseTheme(app, theme);
        await expectLightness(`${theme}: settings header bar and page`, headerBarAndPage(configId), dark);
        await app.browser.$('#applyButton').click();
        await waitUntil('the settings window closes', async () => (await windowsOf(app.pid(), CONFIG_TITLE)).length === 0);
        await app.browser.switchToWindow(mainHandle);
        await hoverMainTitleBar(app, mainId);
        await expectLightness(`${theme}: main button strip and page`, stripAndPage(app, mainId), dark);
      }
    },
  );

  it('previews at once, Escape restores, Apply keeps it after a restart', async () => {
    const app = await launch('light', 'default');
    const mainId = await app.xWindow();
    let configId = await openSettings(app, mainId);
    await chooseTheme(app, 'dark');
    await expectLightness('a preview of "Dark"', headerBarAndPage(configId), true);
    await pressKeys(configId, 'Escape');
    await waitUntil('the settings window closes', async () => (await windowsOf(app.pid(), CONFIG_TITLE)).length === 0);
    configId = await openSettings(app, mainId);
    await expectLightness('after Escape', headerBarAndPage(configId), false);

    await chooseTheme(app, 'dark');
    await app.browser.$('#applyButton').click();
    await waitUntil('the settings window closes', async () => (await windowsOf(app.pid(), CONFIG_TITLE)).length === 0);
    await pressKeys(mainId, 'ctrl+q');
    expect(await app.waitForExit()).toBe(0);
    await app.close({ keepHome: true });

    const again = await App.launch({ home: app.home });
    const againMain = await again.xWindow();
    const againConfig = await openSettings(again, againMain);
    await expectLightness('after a restart', headerBarAndPage(againConfig), true);
  });

  it('in "system" mode a desktop switch recolours page and chrome together', async () => {
    const app = await launch('system', 'default');
    const mainId = await app.xWindow();
    const configId = await openSettings(app, mainId);
    await expectLightness('a light desktop', headerBarAndPage(configId), false);
    await setDesktopScheme(app, 'prefer-dark');
    await expectLightness('the desktop turned dark', headerBarAndPage(configId), true);
    await setDesktopScheme(app, 'default');
    await expectLightness('the desktop turned light again', headerBarAndPage(configId), false);
  });
});

describe('no light area in a dark window', () => {
  const largestLight = (frames: Frame[]) => Math.max(...frames.map((frame) => frame.light));
  const longestEdge = (frames: Frame[]) => Math.max(...frames.map((frame) => frame.edge));
  // No light area but the chrome's glyphs, and no light run along an edge (an unpainted strip
  // where the window grew).
  const expectNoLight = (frames: Frame[]) => {
    const gaps = frames.slice(1).map((frame, i) => frame.t - frames[i]!.t);
    const lightest = frames.reduce((a, b) => (b.light > a.light ? b : a));
    console.log(
      `light area ${largestLight(frames)} px (box ${lightest.lightBox.join(' ')}), ` +
        `edge run ${longestEdge(frames)} px, ${frames.length} frames ` +
        `${Math.min(...gaps)}-${Math.max(...gaps)} ms apart (median ${gaps.sort((a, b) => a - b)[gaps.length >> 1]})`,
    );
    expect(frames.filter((f) => f.light > LIGHT_AREA_LIMIT)).toEqual([]);
    expect(longestEdge(frames), JSON.stringify(frames.filter((f) => f.edge > EDGE_RUN_LIMIT))).toBeLessThanOrEqual(EDGE_RUN_LIMIT);
  };
  const pageSize = (app: App) => app.browser.execute(() => [innerWidth, innerHeight]);

  // Resizes the X window so that the page gets `width` × `height` (the window's own frame comes
  // on top), and waits until it has.
  async function resizePage(app: App, id: string, width: number, height: number): Promise<void> {
    const [innerWidth, innerHeight] = await pageSize(app);
    const outer = await windowGeometry(id);
    await resizeWindow(id, width + outer.width - innerWidth!, height + outer.height - innerHeight!);
    await waitUntil(`the page is ${width} × ${height}`, async () => (await pageSize(app)).join() === `${width},${height}`);
  }

  // Keeps watching until the probe has seen the window hold one place and size for `count`
  // frames in a row after this call: what a change left behind shows in them.
  async function heldStill(probe: FrameProbe, count = 10): Promise<void> {
    const from = probe.frames.length;
    const place = (frame: Frame) => `${frame.w}x${frame.h}+${frame.x}+${frame.y}`;
    const since = () => probe.frames.slice(from);
    await waitUntil(`the window to hold still for ${count} frames`, () => {
      const tail = since().slice(-count);
      return tail.length === count && tail.every((frame) => place(frame) === place(tail[0]!));
    }).catch((error: Error) => {
      const seen = since();
      const state = probe.ended ? `the probe ${probe.ended}` : 'the probe still running';
      throw new Error(`${error.message}: ${seen.length} frames since, the last at ${seen.slice(-count).map(place).join(' ')}; ${state}`);
    });
  }

  it('while it is resized and maximized, and while the settings window opens', async () => {
    const app = await launch('dark', 'default');
    const mainId = await app.xWindow();
    await waitForFlock(app);
    await hideBirds(app);
    await resizePage(app, mainId, 600, 400);

    let probe = FrameProbe.start(mainId, PROBE_INTERVAL_MS);
    await resizePage(app, mainId, 1200, 900);
    await heldStill(probe);
    await invokeInView(app, 'plugin:window|toggle_maximize');
    await waitUntil('maximized', () => isMaximized(mainId));
    await heldStill(probe);
    let frames = await probe.stop();
    expect(new Set(frames.map((frame) => `${frame.w}x${frame.h}`)).size).toBeGreaterThanOrEqual(3);
    expectNoLight(frames);

    // The settings window opens over the main window: what the screen shows there.
    probe = FrameProbe.start(mainId, PROBE_INTERVAL_MS);
    await openSettings(app, mainId);
    await heldStill(probe);
    frames = await probe.stop();
    expect(frames.length).toBeGreaterThan(5);
    expectNoLight(frames);
  });
});

describe('title bar behaviour', () => {
  it('the maximize button shows "restore" while maximized; a right click on the bar opens the window menu', async () => {
    const app = await launch('light', 'default');
    const mainId = await app.xWindow();
    await hoverMainTitleBar(app, mainId);
    // The maximize button is the strip's third: its icon's ink, compared before and after. The
    // page's title bar fades in under it and birds fly by, so exact pixels would not do.
    const icon = async () => {
      const current = await mainFrame(app, mainId);
      return steadyInk(() => readPixels({ x: current.x + 70, y: current.y + 8, width: 40, height: 30 }));
    };
    const before = await icon();
    expect(before.size).toBeGreaterThan(0);
    await invokeInView(app, 'plugin:window|toggle_maximize');
    await waitUntil('maximized', () => isMaximized(mainId));
    await hoverMainTitleBar(app, mainId);
    let maximized = new Set<number>();
    await waitUntil('the icon changes', async () => inkOverlap((maximized = await icon()), before) < 0.6);
    await invokeInView(app, 'plugin:window|toggle_maximize');
    await waitUntil('restored', async () => !(await isMaximized(mainId)));
    await hoverMainTitleBar(app, mainId);
    await waitUntil('the icon returns', async () => {
      const now = await icon();
      return inkOverlap(now, before) >= 0.8 && inkOverlap(now, before) > inkOverlap(now, maximized);
    });

    // A secondary click on the bar, beside its text: the window menu opens there.
    const menusBefore = await popupWindows();
    const restored = await mainFrame(app, mainId);
    await click(restored.x + 200, restored.y + 18, 3);
    await waitUntil('a window menu opens', async () => (await popupWindows()) > menusBefore);
  });
});

// Menus GTK opens are windows of their own, mapped over everything, of the application's class.
async function popupWindows(): Promise<number> {
  const out = await xdotool('search', '--onlyvisible', '--class', 'plumora').catch(() => '');
  return out.split('\n').filter(Boolean).length;
}
