// The window chrome and the backgrounds the toolkit draws follow the app's theme: measured on the
// screen, at start, while resizing and when the settings window opens.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { waitForFlock } from '../harness/bird_probe';
import { seedDesktopScheme, type DesktopScheme } from '../harness/desktop_appearance';
import { firstWindowNamed, FrameProbe } from '../harness/frame_probe';

const settingsFile = (theme: string) =>
  JSON.stringify({ 'plumora-config': { strategicRoles: true, theme } }, null, 2);

// Launches with `theme` stored on a desktop preferring `scheme`, measuring the main window every
// 100 ms from the moment it maps until the flock runs.
async function measureStart(theme: string, scheme: DesktopScheme) {
  const home = mkdtempSync(join(tmpdir(), 'plumora-home-'));
  await seedDesktopScheme(home, scheme);
  const launching = App.launch({ home, files: { 'plumora-config.json': settingsFile(theme) } });
  const probe = FrameProbe.start(await firstWindowNamed('^Plumora$'), 100);
  const app = await launching;
  await waitForFlock(app);
  return { app, frames: await probe.stop() };
}

describe('colours at start', () => {
  it('"Dark" on a light desktop is dark from the first frame the window shows', async () => {
    const { frames } = await measureStart('dark', 'default');
    console.log('dark start medians', frames.map((f) => f.median).join(' '));
    expect(frames.length).toBeGreaterThan(3);
    expect(Math.max(...frames.map((f) => f.median))).toBeLessThanOrEqual(64);
  });

  it('"Light" on a dark desktop is light from the first frame the window shows', async () => {
    const { frames } = await measureStart('light', 'prefer-dark');
    console.log('light start medians', frames.map((f) => f.median).join(' '));
    expect(frames.length).toBeGreaterThan(3);
    expect(Math.min(...frames.map((f) => f.median))).toBeGreaterThanOrEqual(191);
  });
});
