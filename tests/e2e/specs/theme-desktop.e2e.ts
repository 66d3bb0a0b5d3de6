// The theme against the desktop's own light/dark switch, in the real application: sky and birds
// on screen, the flock's colours and the page's style variables.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { probeBirds, waitForFlock } from '../harness/bird_probe';
import { seedDesktopScheme, setDesktopScheme } from '../harness/desktop_appearance';
import { deadline, STEP_LIMIT_MS } from '../harness/wait';
import { readPixels } from '../harness/x11';

const WHITE = [255, 255, 255];
const DARK_SKY = [0x11, 0x11, 0x11];

interface PageTheme {
  systemDark: boolean;
  classes: string[];
  vars: Record<string, string>;
  sky: number[];
  bird: number[];
}

async function pageTheme(app: App): Promise<PageTheme> {
  return app.browser.execute(() => {
    const flock = (window as any).flockInstance;
    const style = getComputedStyle(document.body);
    const names = ['--config-bg', '--config-text', '--config-label', '--config-description', '--strategic-leaders'];
    const round = (c: { r: number; g: number; b: number }) => [c.r, c.g, c.b].map((v) => Math.round(v * 1e4) / 1e4);
    return {
      systemDark: matchMedia('(prefers-color-scheme: dark)').matches,
      classes: Array.from(document.body.classList),
      vars: Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name).trim()])),
      sky: round(flock.scene.background),
      bird: round(flock.birdUniforms.color.value),
    };
  });
}

// Media query listeners run at the page's next rendering update, a little after the query
// itself answers differently: wait for what they change.
async function waitForPageTheme(app: App, expected: object): Promise<void> {
  const passed = deadline(STEP_LIMIT_MS);
  let seen = await pageTheme(app);
  while (!matches(seen, expected) && !passed()) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    seen = await pageTheme(app);
  }
  expect(seen).toMatchObject(expected);
}

function matches(actual: object, expected: object): boolean {
  try {
    expect(actual).toMatchObject(expected);
    return true;
  } catch {
    return false;
  }
}

// Lets the page run two rendering updates (and with them any media query listeners).
async function nextFrames(app: App): Promise<void> {
  await app.browser.executeAsync((done: () => void) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
}

async function waitForSystemScheme(app: App, dark: boolean): Promise<void> {
  const passed = deadline(STEP_LIMIT_MS);
  while ((await app.browser.execute(() => matchMedia('(prefers-color-scheme: dark)').matches)) !== dark) {
    if (passed()) throw new Error(`the page never saw the desktop turn ${dark ? 'dark' : 'light'}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The most common colour of a band of sky below the title bar, as the screen shows it.
async function screenSky(app: App): Promise<number[]> {
  const origin = await app.browser.execute(() => ({ x: window.screenX, y: window.screenY }));
  const pixels = await readPixels({ x: origin.x + 200, y: origin.y + 80, width: 600, height: 60 });
  const counts = new Map<string, number>();
  for (const pixel of pixels) counts.set(String(pixel), (counts.get(String(pixel)) ?? 0) + 1);
  const [top] = [...counts.entries()].sort((a, b) => b[1] - a[1]);
  return top![0].split(',').map(Number);
}

async function waitForScreenSky(app: App, expected: number[]): Promise<void> {
  const passed = deadline(STEP_LIMIT_MS);
  let seen = await screenSky(app);
  while (String(seen) !== String(expected) && !passed()) {
    await new Promise((resolve) => setTimeout(resolve, 200));
    seen = await screenSky(app);
  }
  expect(seen).toEqual(expected);
}

const LIGHT_VARS = { '--config-bg': '#fff', '--config-text': '#111', '--config-label': '#333', '--config-description': '#666' };
const SYSTEM_DARK_VARS = { '--config-bg': '#111', '--config-text': '#fff', '--config-label': '#ccc', '--config-description': '#999' };
const PINNED_DARK_VARS = { '--config-bg': '#111', '--config-text': '#fff', '--config-label': '#eee', '--config-description': '#ccc' };
const LIGHT_FLOCK = { sky: [1, 1, 1], bird: [0.0056, 0.0056, 0.0056] };
const DARK_FLOCK = { sky: [0.0056, 0.0056, 0.0056], bird: [1, 1, 1] };

describe('theme and the desktop appearance', () => {
  it('follows the desktop live while the theme is "system": sky, birds and style variables', async () => {
    const app = await App.launch();
    await waitForFlock(app);
    expect(await pageTheme(app)).toMatchObject({ systemDark: false, classes: [], vars: LIGHT_VARS, ...LIGHT_FLOCK });
    await waitForScreenSky(app, WHITE);

    await setDesktopScheme(app, 'prefer-dark');
    await waitForSystemScheme(app, true);
    await waitForPageTheme(app, { classes: [], vars: SYSTEM_DARK_VARS, ...DARK_FLOCK });
    await waitForScreenSky(app, DARK_SKY);

    await setDesktopScheme(app, 'default');
    await waitForSystemScheme(app, false);
    await waitForPageTheme(app, { vars: LIGHT_VARS, ...LIGHT_FLOCK });
    await waitForScreenSky(app, WHITE);

    // The birds drawn after the switch carry the light plain colour, shaded by depth.
    const [drawn] = await probeBirds(app, {
      birds: [{ index: 0, position: [0, 0, 0], velocity: [1, 0, 0], phase: Math.PI / 2 }],
      views: [{ target: [0, 0, 0], eye: [0, 0, 1000], up: [0, 1, 0], halfHeight: 6 }],
      samples: [[0, 1, 0]],
    });
    expect(drawn!.samples[0]!.slice(0, 3)).toEqual([0, 0, 0]);
  });

  it('keeps a pinned theme whatever the desktop says, and returns to it on "system"', async () => {
    const app = await App.launch();
    await waitForFlock(app);
    await app.browser.execute(() => (window as any).flockInstance.applyTheme('light'));
    await setDesktopScheme(app, 'prefer-dark');
    await waitForSystemScheme(app, true);
    await nextFrames(app);
    expect(await pageTheme(app)).toMatchObject({ classes: ['light'], vars: LIGHT_VARS, ...LIGHT_FLOCK });
    await waitForScreenSky(app, WHITE);

    const cases: [string, object][] = [
      ['dark', { classes: ['dark'], vars: PINNED_DARK_VARS, ...DARK_FLOCK }],
      ['system', { classes: [], vars: SYSTEM_DARK_VARS, ...DARK_FLOCK }],
      ['sepia', { classes: [], vars: SYSTEM_DARK_VARS, ...DARK_FLOCK }],
      ['light', { classes: ['light'], vars: LIGHT_VARS, ...LIGHT_FLOCK }],
    ];
    for (const [theme, expected] of cases) {
      await app.browser.execute((name: string) => (window as any).flockInstance.applyTheme(name), theme);
      expect(await pageTheme(app), theme).toMatchObject(expected);
    }
    // The role colours do not depend on the theme.
    expect((await pageTheme(app)).vars['--strategic-leaders']).toBe('#e43');
  });

  it('starts dark on a desktop that is already dark', async () => {
    const home = mkdtempSync(join(tmpdir(), 'plumora-home-'));
    await seedDesktopScheme(home, 'prefer-dark');
    const app = await App.launch({ home });
    await waitForFlock(app);
    await waitForSystemScheme(app, true);
    await waitForPageTheme(app, { classes: [], vars: SYSTEM_DARK_VARS, ...DARK_FLOCK });
    await waitForScreenSky(app, DARK_SKY);
  });
});
