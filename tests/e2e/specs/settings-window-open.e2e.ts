// The settings window as the host opens, focuses and closes it, seen from both windows.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { hideBirds } from '../harness/flock';
import { recordedEvents, recordEvents } from '../harness/view_bridge';
import { framesPass, waitUntil } from '../harness/wait';
import { CONFIG_TITLE, openSettings } from '../harness/settings_window';
import {
  activeWindow,
  click,
  mouseMove,
  pressKeys,
  readPixels,
  resizeWindow,
  windowGeometry,
  windowsOf,
  xdotool,
  type Geometry,
} from '../harness/x11';


// Marks that stand out from the background of `rect` (its most frequent colour), as the centre of
// each run of columns holding some: one per drawn icon.
async function inkRuns(rect: Geometry): Promise<{ x: number; y: number }[]> {
  const pixels = await readPixels(rect);
  const counts = new Map<string, number>();
  for (const pixel of pixels) counts.set(pixel.join(), (counts.get(pixel.join()) ?? 0) + 1);
  const background = [...counts].sort((a, b) => b[1] - a[1])[0]![0].split(',').map(Number);
  const runs: { from: number; to: number; ys: number[] }[] = [];
  for (let x = 0; x < rect.width; x++) {
    const ys: number[] = [];
    for (let y = 0; y < rect.height; y++) {
      const pixel = pixels[y * rect.width + x]!;
      if (pixel.reduce((sum, value, i) => sum + Math.abs(value - background[i]!), 0) > 150) ys.push(y);
    }
    if (ys.length === 0) continue;
    const last = runs.at(-1);
    if (last && last.to === x - 1) {
      last.to = x;
      last.ys.push(...ys);
    } else {
      runs.push({ from: x, to: x, ys });
    }
  }
  return runs.map((run) => ({
    x: rect.x + (run.from + run.to) / 2,
    y: rect.y + (Math.min(...run.ys) + Math.max(...run.ys)) / 2,
  }));
}

// The settings window's title bar: where the page's window starts, right-hand part only (the
// title sits in the middle).
async function titleBarButtons(app: App): Promise<{ x: number; y: number }[]> {
  const origin = await app.browser.execute(() => ({ x: window.screenX, y: window.screenY }));
  return inkRuns({ x: origin.x + 300, y: origin.y + 4, width: 126, height: 36 });
}

// The main window's overlay buttons (close, minimise, zoom) in its top-left corner, above the
// title bar's bottom border. Birds flying there would count too: the tests hide them first.
async function mainButtons(app: App): Promise<number> {
  const origin = await app.browser.execute(() => ({ x: window.screenX, y: window.screenY }));
  return (await inkRuns({ x: origin.x, y: origin.y, width: 140, height: 34 })).length;
}

// Rests the pointer on the main title bar, where it keeps the bar shown until something forces
// it away.
async function hoverMainTitleBar(app: App): Promise<void> {
  const origin = await app.browser.execute(() => ({ x: window.screenX, y: window.screenY }));
  // Two moves: a pointer already resting on the spot would report no motion.
  await mouseMove(origin.x + 320, origin.y + 80);
  await mouseMove(origin.x + 300, origin.y + 18);
  await waitUntil('the main window buttons show', async () => (await mainButtons(app)) === 3);
}

describe('the settings window', () => {
  it('opens once with Ctrl+comma at 430 × 400, fixed, with only a close button; again it comes forward untouched', async () => {
    const app = await App.launch();
    const mainHandle = await app.browser.getWindowHandle();
    const mainId = await app.xWindow();
    await hideBirds(app);
    await recordEvents(app.browser, ['titlebar-hide', 'titlebar-show']);
    await hoverMainTitleBar(app);

    const configId = await openSettings(app, mainId);
    expect(
      await app.browser.execute(() => ({
        title: document.title,
        width: window.innerWidth,
        height: window.innerHeight,
      })),
    ).toEqual({ title: 'Plumora Configuration', width: 430, height: 400 });
    expect(await titleBarButtons(app)).toHaveLength(1);
    const placed = await windowGeometry(configId);
    await resizeWindow(configId, 700, 600);
    // A request after it with a visible effect: once the window manager has moved the window, it
    // has dealt with the resize before, and the page has had ten frames to take any new size.
    await xdotool('windowmove', configId, String(placed.x + 10), String(placed.y));
    await waitUntil('the settings window moves', async () => (await windowGeometry(configId)).x !== placed.x);
    await framesPass(app.browser, 10);
    expect(await app.browser.execute(() => [window.innerWidth, window.innerHeight])).toEqual([430, 400]);
    const resized = await windowGeometry(configId);
    expect([resized.width, resized.height]).toEqual([placed.width, placed.height]);

    // An unsaved change, which the second request must leave alone.
    await app.browser.$('.toggle-switch').click();
    expect(await app.browser.$('#strategicRoles').isSelected()).toBe(false);

    await app.browser.switchToWindow(mainHandle);
    await waitUntil('the main view hears titlebar-hide', async () => (await recordedEvents(app.browser)).length > 0);
    await waitUntil('the main window buttons hide', async () => (await mainButtons(app)) === 0);
    expect(await app.browser.$('#titlebar').getAttribute('class')).toContain('fade-out');

    await pressKeys(mainId, 'ctrl+comma');
    await waitUntil('the settings window comes forward', async () => (await activeWindow()) === configId);
    // The request has been handled; whatever it sent the main view arrives before ten more frames.
    await framesPass(app.browser, 10);
    expect(await windowsOf(app.pid(), CONFIG_TITLE)).toEqual([configId]);
    expect(await recordedEvents(app.browser)).toEqual([{ event: 'titlebar-hide', payload: null }]);
    await app.switchToPage('config.html');
    expect(await app.browser.$('#strategicRoles').isSelected()).toBe(false);
  });

  it('closed with its close button, brings the main title bar back; the next one starts from the store', async () => {
    const stored = '{\n  "plumora-config": {\n    "strategicRoles": false,\n    "theme": "light"\n  }\n}';
    const app = await App.launch({ files: { 'plumora-config.json': stored } });
    const mainHandle = await app.browser.getWindowHandle();
    const mainId = await app.xWindow();
    await hideBirds(app);
    await recordEvents(app.browser, ['titlebar-hide', 'titlebar-show']);
    await hoverMainTitleBar(app);

    await openSettings(app, mainId);
    await app.browser.$('.toggle-switch').click();
    expect(await app.browser.$('#strategicRoles').isSelected()).toBe(true);
    const [close] = await titleBarButtons(app);
    await click(close!.x, close!.y);
    await waitUntil('the settings window is gone', async () => (await windowsOf(app.pid(), CONFIG_TITLE)).length === 0);

    await app.browser.switchToWindow(mainHandle);
    await waitUntil('the main view hears titlebar-show', async () => (await recordedEvents(app.browser)).length === 2);
    expect(await recordedEvents(app.browser)).toEqual([
      { event: 'titlebar-hide', payload: null },
      { event: 'titlebar-show', payload: {} },
    ]);
    // Shown again. A pointer resting on the bar keeps it (a busy machine may take longer to look
    // than the 2.5 s idle timer gives), but cannot end a forced hide: only titlebar-show does.
    await hoverMainTitleBar(app);
    expect(await app.browser.$('#titlebar').getAttribute('class')).not.toContain('fade-out');
    expect(readFileSync(join(app.dataDir, 'plumora-config.json'), 'utf8')).toBe(stored);

    await openSettings(app, mainId);
    expect(await app.browser.$('#strategicRoles').isSelected()).toBe(false);
    expect(await app.browser.$('#themeLight').isSelected()).toBe(true);
    await app.browser.switchToWindow(mainHandle);
    expect((await recordedEvents(app.browser)).map((e) => e.event)).toEqual([
      'titlebar-hide',
      'titlebar-show',
      'titlebar-hide',
    ]);
  });
});
