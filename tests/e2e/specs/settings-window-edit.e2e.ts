// Editing in the settings window: live previews in the main window, Apply and Escape.
import { mkdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { recordedEvents, recordEvents } from '../harness/view_bridge';
import { mouseMove, pressKeys, readPixels, screenshotWindow, windowGeometry, windowsOf } from '../harness/x11';
import { waitUntil } from '../harness/wait';
import { CONFIG_TITLE, openSettings } from '../harness/settings_window';

const artifacts = resolve(dirname(fileURLToPath(import.meta.url)), '../artifacts');

const titleBarShown = (app: App) =>
  app.browser.execute(() => !document.getElementById('titlebar')!.classList.contains('fade-out'));

// Rests the pointer on the main title bar, which keeps it shown until something forces it away.
async function hoverMainTitleBar(app: App): Promise<void> {
  const origin = await app.browser.execute(() => ({ x: window.screenX, y: window.screenY }));
  await mouseMove(origin.x + 320, origin.y + 80);
  await mouseMove(origin.x + 300, origin.y + 18);
  await waitUntil('the main title bar shows', () => titleBarShown(app));
}

async function chooseTheme(app: App, theme: 'Light' | 'Dark' | 'System'): Promise<void> {
  await app.browser.$(`label.radio-option:has(#theme${theme})`).click();
}

// The most frequent colour in a patch of the main window's sky, away from the title bar.
async function skyColour(app: App): Promise<string> {
  const origin = await app.browser.execute(() => ({ x: window.screenX, y: window.screenY, h: window.innerHeight }));
  const counts = new Map<string, number>();
  for (const [r, g, b] of await readPixels({ x: origin.x + 4, y: origin.y + origin.h - 44, width: 40, height: 40 })) {
    const key = `${r},${g},${b}`;
    counts.set(key, (counts.get(key) ?? 0) + 1);
  }
  return [...counts].sort((a, b) => b[1] - a[1])[0]![0];
}

// Role marks in the texture the bird shader samples: bytes that are not 0, per channel.
async function roleMarks(app: App): Promise<number> {
  return app.browser.execute(() => {
    const flock = (window as unknown as { flockInstance?: { birdUniforms?: Record<string, { value: unknown }> } })
      .flockInstance;
    const texture = flock?.birdUniforms?.['StrategicTexture']?.value as { image?: { data?: Uint8Array } } | undefined;
    const data = texture?.image?.data;
    if (!data) return -1;
    let marks = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i]! || data[i + 1]! || data[i + 2]!) marks += 1;
    return marks;
  });
}

// Waits until the window shows a pixel near each colour: the web view repaints a moment after
// its document changed, later still while the flock keeps the machine busy.
async function waitForColours(id: string, colours: number[][]): Promise<void> {
  const near = (pixel: number[], colour: number[]) => pixel.every((value, i) => Math.abs(value - colour[i]!) <= 6);
  await waitUntil(
    `the window shows ${JSON.stringify(colours)}`,
    async () => {
      const pixels = await readPixels(await windowGeometry(id));
      return colours.every((colour) => pixels.some((pixel) => near(pixel, colour)));
    },
  );
}

async function keepScreenshot(id: string, name: string): Promise<void> {
  mkdirSync(artifacts, { recursive: true });
  await screenshotWindow(id, join(artifacts, name));
}

describe('editing the settings', () => {
  it('previews every change in the main window; Apply stores exactly the record and closes', async () => {
    const app = await App.launch();
    const mainHandle = await app.browser.getWindowHandle();
    const mainId = await app.xWindow();
    await waitUntil('the flock marks its role birds', async () => (await roleMarks(app)) > 0);
    await recordEvents(app.browser, ['config-changed', 'titlebar-show']);
    await hoverMainTitleBar(app);

    const configId = await openSettings(app, mainId);
    expect(await app.browser.$('#strategicRoles').isSelected()).toBe(true);
    expect(await app.browser.$('#themeSystem').isSelected()).toBe(true);

    await chooseTheme(app, 'Light');
    expect(await app.browser.execute(() => document.documentElement.className)).toBe('light');
    // The Apply button, the checked "Light" option, the page.
    await waitForColours(configId, [[238, 162, 51], [0, 122, 204], [255, 255, 255]]);
    await keepScreenshot(configId, 'settings-window-light.png');

    await app.browser.$('.toggle-switch').click();
    await app.browser.switchToWindow(mainHandle);
    await waitUntil('every bird is plain', async () => (await roleMarks(app)) === 0);
    expect(await app.browser.execute(() => document.body.classList.contains('light'))).toBe(true);

    await app.switchToPage('config.html');
    await chooseTheme(app, 'Dark');
    expect(
      await app.browser.execute(() => [document.body.className, getComputedStyle(document.body).backgroundColor]),
    ).toEqual(['config-window dark', 'rgb(17, 17, 17)']);
    // The Apply button, the checked "Dark" option, the switch's track when off.
    await waitForColours(configId, [[238, 162, 51], [0, 120, 212], [102, 102, 102]]);
    await keepScreenshot(configId, 'settings-window-dark.png');
    await app.browser.switchToWindow(mainHandle);
    await waitUntil('the main sky darkens', async () => (await skyColour(app)) === '17,17,17');
    expect(await app.browser.execute(() => document.body.classList.contains('dark'))).toBe(true);

    await app.switchToPage('config.html');
    await app.browser.$('#applyButton').click();
    await waitUntil('the settings window closes', async () => (await windowsOf(app.pid(), CONFIG_TITLE)).length === 0);
    expect(readFileSync(join(app.dataDir, 'plumora-config.json'), 'utf8')).toBe(
      '{\n  "plumora-config": {\n    "strategicRoles": false,\n    "theme": "dark"\n  }\n}',
    );

    await app.browser.switchToWindow(mainHandle);
    const record = { strategicRoles: false, theme: 'dark' };
    // Apply's own announcement, its titlebar-show, then the unload's.
    await waitUntil('the main view hears the close', async () => (await recordedEvents(app.browser)).length >= 6);
    expect((await recordedEvents(app.browser)).slice(-3)).toEqual([
      { event: 'config-changed', payload: record },
      { event: 'titlebar-show', payload: {} },
      { event: 'titlebar-show', payload: {} },
    ]);
    expect(await roleMarks(app)).toBe(0);
    // The pointer still rests on it (WebDriver's clicks do not move it), so it stays.
    await waitUntil('the main title bar returns', () => titleBarShown(app));
  });

  it('Escape takes the preview back and stores nothing', async () => {
    const stored = '{\n  "plumora-config": {\n    "strategicRoles": true,\n    "theme": "dark"\n  }\n}';
    const app = await App.launch({ files: { 'plumora-config.json': stored } });
    const mainHandle = await app.browser.getWindowHandle();
    const mainId = await app.xWindow();
    await waitUntil('the main window is dark', async () =>
      app.browser.execute(() => document.body.classList.contains('dark')),
    );

    const configId = await openSettings(app, mainId);
    await chooseTheme(app, 'Light');
    await app.browser.switchToWindow(mainHandle);
    await waitUntil('the main window previews Light', async () =>
      app.browser.execute(() => document.body.classList.contains('light')),
    );

    await pressKeys(configId, 'Escape');
    await waitUntil('the settings window closes', async () => (await windowsOf(app.pid(), CONFIG_TITLE)).length === 0);
    await waitUntil('the main window is dark again', async () =>
      app.browser.execute(() => document.body.classList.contains('dark')),
    );
    expect(readFileSync(join(app.dataDir, 'plumora-config.json'), 'utf8')).toBe(stored);
  });
});
