// Saved window states the host must not apply as they are: an absurd size, a mode the window
// does not allow; and full screen, which keeps the normal geometry to return to.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { openSettings, CONFIG_TITLE } from '../harness/settings_window';
import { waitFor } from '../harness/wait';
import { isFullscreen, isMaximized, pressKeys, readPixels, windowGeometry } from '../harness/x11';
import { geometryBecomes, placeWindow } from '../harness/window_placement';

const SCREEN = { width: 1600, height: 1200 }; // the virtual display of the tests

function record(fields: Partial<Record<string, number | boolean>>): Record<string, number | boolean> {
  return {
    width: 800, height: 600, x: 100, y: 100, prev_x: 0, prev_y: 0,
    maximized: false, visible: true, decorated: true, fullscreen: false,
    ...fields,
  };
}

function stateFile(records: Record<string, Record<string, number | boolean>>): string {
  return JSON.stringify(records, null, 2);
}

describe('restoring saved window states within limits', () => {
  it('opens a window saved at 100000 × 100000 no larger than the screen, with the flock drawn', async () => {
    const app = await App.launch({
      files: { '.window-state.json': stateFile({ main: record({ width: 100_000, height: 100_000, x: 0, y: 0 }) }) },
    });
    const id = await app.xWindow();
    const page = await waitFor('the flock view to run', async () => {
      const view = await app.browser.execute(() => ({
        width: Math.round(innerWidth * devicePixelRatio),
        height: Math.round(innerHeight * devicePixelRatio),
        running: Boolean((window as unknown as { flockInstance?: { renderer?: unknown } }).flockInstance?.renderer),
        x: screenX,
        y: screenY,
      }));
      return view.running ? view : undefined;
    });
    expect(page.width).toBeLessThanOrEqual(SCREEN.width);
    expect(page.height).toBeLessThanOrEqual(SCREEN.height);
    // On the screen (the X window includes the toolkit's shadow around the frame).
    const outer = await windowGeometry(id);
    expect(outer.x).toBeLessThan(SCREEN.width / 2);
    expect(outer.y).toBeLessThan(SCREEN.height / 2);
    expect(outer.x + outer.width).toBeGreaterThan(SCREEN.width / 2);
    expect(outer.y + outer.height).toBeGreaterThan(SCREEN.height / 2);
    // Birds: dark pixels on the light sky in the middle of the page.
    const middle = { x: page.x + Math.floor(page.width / 2) - 200, y: page.y + Math.floor(page.height / 2) - 150, width: 400, height: 300 };
    await waitFor('birds on the screen', async () => {
      const dark = (await readPixels(middle)).filter(([r, g, b]) => (r! + g! + b!) / 3 < 128).length;
      return dark > 30 ? true : undefined;
    });
  });

  it('opens a normal settings window from a record that says full screen and maximized', async () => {
    const saved = record({ width: 430, height: 400, x: 200, y: 150, fullscreen: true, maximized: true });
    const app = await App.launch({ files: { '.window-state.json': stateFile({ config: saved }) } });
    const configId = await openSettings(app, await app.xWindow());
    const geometry = await windowGeometry(configId);
    expect(await isFullscreen(configId)).toBe(false);
    expect(await isMaximized(configId)).toBe(false);
    expect(geometry.width).toBeLessThan(SCREEN.width / 2);
    expect(geometry.height).toBeLessThan(SCREEN.height / 2);
    expect(await app.xWindow(CONFIG_TITLE)).toBe(configId);
  });

  it('leaves full screen after a restart for the normal geometry the window had before it', async () => {
    const placed = { x: 100, y: 100, width: 1024, height: 768 };
    const first = await App.launch();
    const id = await first.xWindow();
    await placeWindow(first, id, placed);
    await pressKeys(id, 'F11');
    await waitFor('full screen', async () => ((await isFullscreen(id)) ? true : undefined));
    await pressKeys(id, 'ctrl+q');
    expect(await first.waitForExit()).toBe(0);
    const main = JSON.parse(readFileSync(join(first.dataDir, '.window-state.json'), 'utf8')).main;
    expect(main.fullscreen).toBe(true);
    expect(main.width).toBeLessThan(SCREEN.width);
    await first.close({ keepHome: true });

    const second = await App.launch({ home: first.home });
    const again = await second.xWindow();
    await waitFor('full screen again', async () => ((await isFullscreen(again)) ? true : undefined));
    await pressKeys(again, 'F11');
    await geometryBecomes(again, placed);
  });
});
