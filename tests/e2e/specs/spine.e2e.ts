import { spawn } from 'node:child_process';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { framesPass, waitUntil } from '../harness/wait';
import { click, mouseMove, readPixels, windowGeometry, windowName, windowsOf, type Geometry } from '../harness/x11';

// Where the page's top-left corner is on the screen (inside any client-side frame).
async function contentOrigin(app: App): Promise<{ x: number; y: number }> {
  return app.browser.execute(() => ({ x: window.screenX, y: window.screenY }));
}

// Columns (relative to `rect`) holding dark pixels, grouped into runs: one run per drawn icon.
function darkColumnRuns(pixels: number[][], rect: Geometry): { from: number; to: number; top: number; bottom: number }[] {
  const runs: { from: number; to: number; top: number; bottom: number }[] = [];
  for (let x = 0; x < rect.width; x++) {
    let top = -1;
    let bottom = -1;
    for (let y = 0; y < rect.height; y++) {
      const [r, g, b] = pixels[y * rect.width + x]!;
      if ((r! + g! + b!) / 3 < 128) {
        if (top < 0) top = y;
        bottom = y;
      }
    }
    if (top < 0) continue;
    const last = runs.at(-1);
    if (last && last.to === x - 1) {
      last.to = x;
      last.top = Math.min(last.top, top);
      last.bottom = Math.max(last.bottom, bottom);
    } else {
      runs.push({ from: x, to: x, top, bottom });
    }
  }
  return runs;
}

// The window buttons' icons in the strip over the page's top-left corner, once at least three are
// drawn. The page's 36 px title bar lies under the strip: no bird of the flock shows through it.
// A pointer resting on the bar, clear of the buttons, keeps both shown however long the first
// paint takes on a busy machine.
async function drawnButtons(app: App): Promise<ReturnType<typeof darkColumnRuns>> {
  const origin = await contentOrigin(app);
  const strip: Geometry = { x: origin.x, y: origin.y, width: 140, height: 36 };
  await mouseMove(origin.x + 320, origin.y + 60);
  await mouseMove(origin.x + 300, origin.y + 18);
  let runs: ReturnType<typeof darkColumnRuns> = [];
  await waitUntil('the button strip is drawn', async () => (runs = darkColumnRuns(await readPixels(strip), strip)).length >= 3);
  return runs;
}

describe('the application spine', () => {
  it('draws close, minimise and zoom buttons over the page at its top-left corner', async () => {
    const app = await App.launch();
    const runs = await drawnButtons(app);
    // Three icons side by side, the first starting just inside the 12 px inset.
    expect(runs.length).toBe(3);
    expect(runs[0]!.from).toBeGreaterThanOrEqual(12);
    expect(runs[0]!.from).toBeLessThan(32);
    expect(runs[1]!.from).toBeGreaterThan(runs[0]!.to);
    expect(runs[2]!.from).toBeGreaterThan(runs[1]!.to);
    // Centred in a strip one button high plus 21 px: lower than the page's first few pixels.
    for (const run of runs) {
      expect(run.top).toBeGreaterThanOrEqual(14);
      expect(run.bottom).toBeLessThan(35);
    }
  });

  it('serves only embedded files and keeps the page in the application', async () => {
    const app = await App.launch();
    const statuses = await app.browser.executeAsync((done: (value: unknown) => void) => {
      const paths = ['/index.html', '/missing.html', '/%2e%2e/%2e%2e/etc/passwd', '/index.html?x=1', '/'];
      void Promise.all(paths.map((path) => fetch(path).then((r) => [path, r.status], () => [path, 'failed']))).then(done);
    });
    expect(statuses).toEqual([
      ['/index.html', 200],
      ['/missing.html', 404],
      ['/%2e%2e/%2e%2e/etc/passwd', 404],
      ['/index.html?x=1', 404],
      ['/', 404],
    ]);

    const handles = await app.browser.getWindowHandles();
    await app.browser.execute(() => {
      (window as any).__stayed = true;
      window.open('https://example.com/', '_blank');
      location.href = 'https://example.com/';
    });
    // The host answers a navigation's policy check at once; 60 frames later this document must
    // still be the one showing, and no window was added.
    await framesPass(app.browser, 60, '__stayed');
    expect(await app.browser.getUrl()).toBe('plumora://app/index.html');
    expect(await app.browser.getWindowHandles()).toEqual(handles);
  });

  it('ends with status 0 when its only window is closed', async () => {
    const app = await App.launch();
    const origin = await contentOrigin(app);
    const [close] = await drawnButtons(app);
    await click(origin.x + (close!.from + close!.to) / 2, origin.y + (close!.top + close!.bottom) / 2);
    expect(await app.waitForExit()).toBe(0);
  });

  // What a running app shows and keeps, read without changing it: one app for these.
  describe('running', () => {
    let app: App;
    beforeAll(async () => {
      app = await App.launch({ shared: true });
    });
    afterAll(() => app?.close());

    it('opens the main window at 1024 × 768 showing index.html from the app scheme, offline', async () => {
      const page = await app.browser.execute(() => ({
        href: location.href,
        title: document.title,
        width: window.innerWidth,
        height: window.innerHeight,
        resources: Array.from(document.querySelectorAll<HTMLScriptElement | HTMLLinkElement>('script[src], link[href]')).map(
          (element) => ('src' in element ? element.src : element.href),
        ),
      }));
      expect(page).toMatchObject({ href: 'plumora://app/index.html', title: 'Plumora', width: 1024, height: 768 });
      // Every script and style came from the embedded files; nothing reached for the network.
      expect(page.resources.length).toBeGreaterThan(0);
      for (const url of page.resources) expect(url).toMatch(/^plumora:\/\/app\/assets\//);
      expect(await windowName(await app.xWindow())).toBe('Plumora');
      expect(app.consoleLines().filter((line) => /^(ERROR|SECURITY ERROR)/.test(line))).toEqual([]);
    });

    it('hands a second launch to the running instance', async () => {
      const binary = process.env.PLUMORA_BINARY!;
      const second = spawn(binary, [], {
        env: { ...process.env, HOME: app.home, XDG_DATA_HOME: `${app.home}/.local/share`, DBUS_SESSION_BUS_ADDRESS: app.busAddress() },
        stdio: 'ignore',
      });
      const status = await new Promise<number | null>((resolve) => second.on('exit', resolve));
      expect(status).toBe(0);
      expect(await windowsOf(app.pid(), '^Plumora$')).toHaveLength(1);
    });

    it('keeps the X window size of a 1024 × 768 page', async () => {
      const geometry = await windowGeometry(await app.xWindow());
      // The client-side frame adds the same border on every side, nothing on top.
      const origin = await contentOrigin(app);
      expect(origin.x - geometry.x).toBe(origin.y - geometry.y);
      expect(geometry.width - 1024).toBe(2 * (origin.x - geometry.x));
      expect(geometry.height - 768).toBe(2 * (origin.y - geometry.y));
    });
  });
});
