// Window geometry survives restarts: the real binary writes ".window-state.json" when it closes
// and puts its window back where it was at the next start.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { isMaximized, pressKeys, windowGeometry, windowsOf, xdotool } from '../harness/x11';
import { frameWidth, geometryBecomes, placeWindow } from '../harness/window_placement';
import { waitFor } from '../harness/wait';
import { CONFIG_TITLE } from '../harness/settings_window';

// The call goes out in a task after the script's: the script's result then reaches the driver
// before the host sees the call. A main window closed from within the script itself could end
// the session before the result came back.
async function invoke(app: App, cmd: string, args: Record<string, unknown> = {}): Promise<void> {
  await app.browser.execute(
    (command: string, commandArgs: Record<string, unknown>) => {
      setTimeout(() => {
        void (window as unknown as { __PLUMORA_INTERNALS__: { invoke(c: string, a: unknown): Promise<unknown> } })
          .__PLUMORA_INTERNALS__.invoke(command, commandArgs);
      }, 0);
    },
    cmd,
    args,
  );
}

// Closes the main window as its close button does; the last window closing ends the application.
// The home folder stays for the next run unless `keepHome` is false.
async function closeAndReadState(
  app: App,
  keepHome = true,
): Promise<{ text: string; main: Record<string, number | boolean> }> {
  // Should the session still end before the script's result is back, the exit status tells
  // whether the close went as it should.
  await invoke(app, 'plugin:window|close', { label: 'main' }).catch((error: unknown) => {
    if (!String(error).includes('invalid session id')) throw error;
  });
  expect(await app.waitForExit()).toBe(0);
  const text = readFileSync(join(app.dataDir, '.window-state.json'), 'utf8');
  await app.close({ keepHome });
  return { text, main: JSON.parse(text).main };
}

describe('window state', () => {
  it('is written on a first run: the main window in physical pixels where it stood', async () => {
    const app = await App.launch();
    const id = await app.xWindow();
    const scale = await app.browser.execute(() => devicePixelRatio);
    const outer = await windowGeometry(id);
    const frame = await frameWidth(app, id);

    const { text, main } = await closeAndReadState(app, false);
    expect(main).toEqual({
      width: 1024 * scale,
      height: 768 * scale,
      x: outer.x + frame,
      y: outer.y + frame,
      prev_x: expect.any(Number),
      prev_y: expect.any(Number),
      maximized: false,
      visible: true,
      decorated: true,
      fullscreen: false,
    });
    // Two-space indentation, the members in their fixed order, no newline at the end.
    expect(text).toBe(JSON.stringify(JSON.parse(text), null, 2));
    expect(Object.keys(main)).toEqual([
      'width', 'height', 'x', 'y', 'prev_x', 'prev_y', 'maximized', 'visible', 'decorated', 'fullscreen',
    ]);
  });

  it('brings a moved and resized window back there after a restart', async () => {
    const placed = { x: 200, y: 150, width: 900, height: 700 };
    const first = await App.launch();
    const id = await first.xWindow();
    const frame = await frameWidth(first, id);
    await placeWindow(first, id, placed);
    const { main } = await closeAndReadState(first);
    expect(main).toMatchObject({
      x: placed.x + frame,
      y: placed.y + frame,
      width: placed.width - 2 * frame,
      height: placed.height - 2 * frame,
    });

    const second = await App.launch({ home: first.home });
    const again = await second.xWindow();
    await geometryBecomes(again, placed);
    const inner = [placed.width - 2 * frame, placed.height - 2 * frame];
    await waitFor(`a page of ${inner.join(' × ')}`, async () => {
      const [width, height] = await second.browser.execute(() => [innerWidth, innerHeight]);
      return width === inner[0] && height === inner[1] ? true : undefined;
    });
    await second.close();
  });

  it('brings a window closed maximized back maximized, over its pre-maximize geometry', async () => {
    const placed = { x: 240, y: 130, width: 820, height: 640 };
    const first = await App.launch();
    const id = await first.xWindow();
    const frame = await frameWidth(first, id);
    await placeWindow(first, id, placed);
    await invoke(first, 'plugin:window|toggle_maximize');
    await waitFor('the window to be maximized', async () => ((await isMaximized(id)) ? true : undefined));
    const { main } = await closeAndReadState(first);
    expect(main).toMatchObject({
      maximized: true,
      prev_x: placed.x + frame,
      prev_y: placed.y + frame,
      width: placed.width - 2 * frame,
      height: placed.height - 2 * frame,
    });

    // Another run that ends maximized keeps the position from before the maximize.
    const second = await App.launch({ home: first.home });
    const again = await second.xWindow();
    await waitFor('the window to come back maximized', async () => ((await isMaximized(again)) ? true : undefined));
    expect((await closeAndReadState(second)).main).toEqual(main);

    const third = await App.launch({ home: first.home });
    const last = await third.xWindow();
    await waitFor('the window to come back maximized', async () => ((await isMaximized(last)) ? true : undefined));
    // Unzoomed, it returns to where it was before it was maximized.
    await invoke(third, 'plugin:window|toggle_maximize');
    await geometryBecomes(last, placed);
    await third.close();
  });

  it('reopens the settings window where it was closed, in the same run', async () => {
    const app = await App.launch();
    const mainId = await app.xWindow();
    await pressKeys(mainId, 'ctrl+comma');
    const configId = await app.xWindow(CONFIG_TITLE);
    await xdotool('windowmove', configId, '150', '120');
    await waitFor('the settings window to move', async () =>
      (await windowGeometry(configId)).x === 150 ? true : undefined,
    );
    const closedAt = await windowGeometry(configId);

    await app.switchToPage('config.html');
    await invoke(app, 'plugin:window|close', { label: 'config' });
    await waitFor('the settings window to close', async () =>
      (await windowsOf(app.pid(), CONFIG_TITLE)).length === 0 ? true : undefined,
    );
    await pressKeys(mainId, 'ctrl+comma');
    await geometryBecomes(await app.xWindow(CONFIG_TITLE), closedAt);
    await app.close();
  });
});
