// The main window's own title bar in the real engine: it fades with the window buttons, returns
// on activity, moves the window and zooms it.
import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { isMaximized, mouseDown, mouseMove, mouseUp, readPixels, windowGeometry, xdotool, type Geometry } from '../harness/x11';
import { framesPass, pause, waitFor } from '../harness/wait';

// The page's rectangle on screen: the X window less the frame the toolkit draws around it.
async function contentRect(app: App, id: string): Promise<Geometry> {
  const outer = await windowGeometry(id);
  const [width, height] = await app.browser.execute(() => [
    Math.round(innerWidth * devicePixelRatio),
    Math.round(innerHeight * devicePixelRatio),
  ]);
  const left = (outer.width - width!) / 2;
  const top = (outer.height - height!) / 2;
  return { x: outer.x + left, y: outer.y + top, width: width!, height: height! };
}

// What the screen shows at the top of the page: the bar's 1 px bottom border (#ccc) spans the
// width, and the window buttons' symbolic icons are the only bluish-grey pixels there (the sky
// and the birds are neutral or warm).
async function topOfPage(content: Geometry): Promise<'bar' | 'sky' | 'mixed'> {
  const width = content.width;
  const pixels = await readPixels({ x: content.x, y: content.y, width, height: 40 });
  const border = pixels
    .slice(36 * width, 37 * width)
    .filter(([r, g, b]) => Math.abs(r! - 204) <= 3 && Math.abs(g! - 204) <= 3 && Math.abs(b! - 204) <= 3).length;
  let icons = 0;
  pixels.forEach(([r, , b], i) => {
    if (i % width < 120 && b! - r! >= 5 && r! < 150) icons++;
  });
  if (border > 0.9 * width && icons > 20) return 'bar';
  if (border < 0.1 * width && icons === 0) return 'sky';
  return 'mixed';
}

// Emits an event to every listener of the application from the page, as the settings view does.
async function emit(app: App, event: string, payload: unknown): Promise<void> {
  await app.browser.execute(
    (name: string, value: unknown) => {
      void (window as unknown as { __PLUMORA_INTERNALS__: { invoke(c: string, a: unknown): Promise<unknown> } })
        .__PLUMORA_INTERNALS__.invoke('plugin:event|emit', { event: name, payload: value });
    },
    event,
    payload,
  );
}

// Records, in the page, where it last saw the pointer (screen coordinates).
async function watchPointer(app: App): Promise<void> {
  await app.browser.execute(() => {
    if (window.__lastPointer) return;
    window.__lastPointer = { x: -1, y: -1 };
    document.addEventListener('mousemove', (event) => (window.__lastPointer = { x: event.screenX, y: event.screenY }), {
      capture: true,
      passive: true,
    });
  });
}

// Moves the pointer to (x, y) on screen over the page and waits until the page has seen it there:
// everything the page does on that move has been done by then.
async function movePointerOverPage(app: App, x: number, y: number): Promise<void> {
  await watchPointer(app);
  const [atX, atY] = [Math.round(x), Math.round(y)];
  await mouseMove(atX, atY);
  await waitFor(`the page to see the pointer at ${atX},${atY}`, async () =>
    (await app.browser.execute(
      (px: number, py: number) => window.__lastPointer!.x === px && window.__lastPointer!.y === py,
      atX,
      atY,
    )) || undefined,
  );
}

// Polls the top of the page until it shows the bar and the buttons while the pointer keeps moving
// over the page, below the bar, every 200 ms: each move restarts the 2.5 s countdown, so the bar
// is due for as long as the moves go on, however slowly reads and frames come on a busy machine.
async function barWhileActive(content: Geometry): Promise<void> {
  let moving = true;
  const mover = (async () => {
    for (let nudge = 0; moving; nudge++) {
      await mouseMove(content.x + 500 + (nudge % 2) * 10, content.y + 300);
      await pause(200);
    }
  })();
  try {
    await waitFor('bar and buttons to return', async () => ((await topOfPage(content)) === 'bar' ? true : undefined));
  } finally {
    moving = false;
    await mover;
  }
}

// Rests the pointer on the bar at (x, y) on screen and waits until the page has seen the pointer
// there and shows the bar under it. The page's own record of the last move is the check: the
// manager's hover flag may still be true from before the window moved under a resting pointer.
async function pointAtBar(app: App, x: number, y: number): Promise<{ x: number; y: number }> {
  await watchPointer(app);
  // Two moves: a move to where the pointer already rests sends the page nothing.
  await mouseMove(x + 1, y);
  await mouseMove(x, y);
  await waitFor('the bar under the pointer', async () =>
    (await app.browser.execute(
      (atX: number, atY: number) => {
        const manager = window.titlebarManager!;
        const seen = window.__lastPointer!;
        return seen.x === atX && seen.y === atY && manager.isVisible && manager.isMouseOverTitlebar;
      },
      x,
      y,
    )) || undefined,
  );
  return { x, y };
}

// Waits until the start-up fade is over (it hides even a hovered bar), then rests the pointer on
// the bar beside the name: the bar stays for as long as the pointer does.
async function hoverBar(app: App, content: Geometry): Promise<{ x: number; y: number }> {
  await waitFor('the start-up fade', async () =>
    (await app.browser.execute(() => document.getElementById('titlebar')!.classList.contains('fade-out'))) || undefined,
  );
  return pointAtBar(app, content.x + 200, content.y + 18);
}

// Double-clicks where the pointer rests, as the toolkit counts clicks: a press within its
// double-click time (400 ms) of the one before is a double click's (detail 2), which the bar acts
// on. On a busy machine xdotool's second click can come later than that, and the page then sees
// two single clicks: a pair the page did not see as a double click is sent again, once a pause
// has ended the count. A page that never sees one fails here, with what it saw.
async function doubleClick(app: App): Promise<void> {
  for (let attempt = 1; ; attempt++) {
    await app.browser.execute(() => {
      if (!window.__pressDetails) {
        document.addEventListener('mousedown', (event) => window.__pressDetails!.push(event.detail), { capture: true });
      }
      window.__pressDetails = [];
    });
    await xdotool('click', '--repeat', '2', '--delay', '80', '1');
    const details = await waitFor('the page to see both presses', async () => {
      const seen = await app.browser.execute(() => window.__pressDetails!);
      return seen.length >= 2 ? seen : undefined;
    });
    if (details.includes(2)) return;
    if (attempt === 3) throw new Error(`no double click in ${attempt} tries: the presses' details were ${details.join(', ')}`);
    console.warn(`a double click came as presses of details ${details.join(', ')}; sent again`);
    await pause(500);
  }
}

declare global {
  interface Window {
    titlebarManager?: { isVisible: boolean; isMouseOverTitlebar: boolean };
    __titlebarChanges?: { at: number; hidden: boolean }[];
    __lastPointer?: { x: number; y: number };
    __pressDetails?: number[];
  }
}

describe('the title bar', () => {
  it('vanishes with the window buttons 3.5 s after an untouched start, returns on activity, obeys forced hiding and fades once the pointer leaves', async () => {
    await mouseMove(0, 0); // off the window: nothing touches it
    const app = await App.launch();
    const start = await app.browser.execute(() => {
      const bar = document.getElementById('titlebar')!;
      const changes: { at: number; hidden: boolean }[] = (window.__titlebarChanges = []);
      new MutationObserver(() => changes.push({ at: performance.now(), hidden: bar.classList.contains('fade-out') })).observe(
        bar,
        { attributes: true, attributeFilter: ['class'] },
      );
      const navigation = performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming;
      return { now: performance.now(), parsed: navigation.domInteractive, hidden: bar.classList.contains('fade-out') };
    });
    const content = await contentRect(app, await app.xWindow());

    await waitFor('bar and buttons to vanish', async () => ((await topOfPage(content)) === 'sky' ? true : undefined));
    // The controller starts once the document is parsed, so the bar goes no sooner than 3.5 s
    // after that (the plain idle delay would be 2.5 s). The page's first frames keep its thread
    // busy on a software renderer, so the upper bound is loose.
    if (start.hidden) {
      expect(start.now - start.parsed).toBeGreaterThanOrEqual(3500);
    } else {
      const changes = await app.browser.execute(() => window.__titlebarChanges!);
      expect(changes[0]!.hidden).toBe(true);
      expect(changes[0]!.at - start.parsed).toBeGreaterThanOrEqual(3500);
      expect(changes[0]!.at - start.parsed).toBeLessThan(10_000);
    }

    // Activity brings both back for 2.5 s after each move.
    await barWhileActive(content);

    // Held hidden while the settings window is open: the pointer brings nothing back until the
    // forced hide ends.
    await emit(app, 'titlebar-hide', null);
    await waitFor('bar and buttons to be held hidden', async () => ((await topOfPage(content)) === 'sky' ? true : undefined));
    await movePointerOverPage(app, content.x + 300, content.y + 20);
    await movePointerOverPage(app, content.x + 320, content.y + 200);
    // The page has taken up both moves; a bar they wrongly woke would be showing or fading in.
    expect(await app.browser.execute(() => window.titlebarManager!.isVisible)).toBe(false);
    await framesPass(app.browser, 10);
    expect(await topOfPage(content)).toBe('sky');
    // The end of the hold brings the bar back by itself (the page records it before any further
    // move). Its pixels are then read under activity: a busy machine may draw the bar only as
    // its 2.5 s run out.
    const held = (await app.browser.execute(() => window.__titlebarChanges!)).length;
    await emit(app, 'titlebar-show', {});
    await waitFor('the page to show the bar when the hold ends', async () => {
      const changes = await app.browser.execute(() => window.__titlebarChanges!);
      return changes.slice(held).some((change) => !change.hidden) || undefined;
    });
    await barWhileActive(content);

    // Resting on the bar keeps it; leaving the window starts the countdown.
    await pointAtBar(app, content.x + 300, content.y + 20);
    await mouseMove(content.x + 300, content.y - 60);
    await waitFor('the pointer to leave the page', async () =>
      (await app.browser.execute(() => window.titlebarManager!.isMouseOverTitlebar)) ? undefined : true,
    );
    await waitFor('bar and buttons to vanish', async () => ((await topOfPage(content)) === 'sky' ? true : undefined));
    await app.close();
  });

  it('moves the window when dragged, zooms it on a double click, and leaves the name alone', async () => {
    await mouseMove(0, 0);
    const app = await App.launch();
    const id = await app.xWindow();
    const before = await windowGeometry(id);
    const spot = await hoverBar(app, await contentRect(app, id));

    // The button stays down until the window manager has taken the move over: the page's
    // thread may be busy drawing the flock when the first moves arrive. The host moves a window
    // only from a press at most 5 s old, and says so when a page asks later (its thread starved
    // on a busy machine); the press is then made again, as a user would.
    const refusals = () => app.output().split('\n').filter((line) => line.includes('no pointer press to start dragging from')).length;
    let nudge = 0;
    for (let attempt = 1; ; attempt++) {
      const refused = refusals();
      await mouseDown();
      const outcome = await waitFor('the window to follow the pointer', async () => {
        nudge = (nudge + 1) % 2;
        await mouseMove(spot.x + 30 + nudge, spot.y + 20);
        if ((await windowGeometry(id)).x !== before.x) return 'moved';
        return refusals() > refused ? 'refused' : undefined;
      });
      if (outcome === 'moved') break;
      await mouseUp();
      if (attempt === 3) throw new Error('the host found each of 3 presses too old to move the window from');
      console.warn('the page asked to move the window more than 5 s after the press; pressing again');
      await pointAtBar(app, spot.x, spot.y);
    }
    await mouseMove(spot.x + 80, spot.y + 60);
    const moved = { ...before, x: before.x + 80, y: before.y + 60 };
    await waitFor('the window where the pointer left it', async () => {
      const now = await windowGeometry(id);
      return now.x === moved.x && now.y === moved.y ? true : undefined;
    });
    await mouseUp();
    // A move after the release: a drag that had not ended would take the window along.
    await movePointerOverPage(app, spot.x + 120, spot.y + 80);
    await framesPass(app.browser, 10);
    expect(await windowGeometry(id)).toEqual(moved);

    // Pressing on the name and moving does not move the window.
    const name = await app.browser.execute(() => {
      const rect = document.getElementById('app-name')!.getBoundingClientRect();
      return { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 };
    });
    const content = await contentRect(app, id);
    await mouseMove(content.x + name.x, content.y + name.y);
    await mouseDown();
    // Each move is seen by the page: a window that followed them would have taken the pointer's
    // moves away from the page into the window manager's drag.
    for (const step of [10, 20, 30, 40]) {
      await movePointerOverPage(app, content.x + name.x + step, content.y + name.y + step / 2);
    }
    await mouseUp();
    await framesPass(app.browser, 10);
    expect(await windowGeometry(id)).toEqual(moved);

    // A double click on the bar zooms the window; another one on the zoomed bar restores it.
    await pointAtBar(app, content.x + 200, content.y + 18);
    await doubleClick(app);
    await waitFor('the window to be zoomed', async () => ((await isMaximized(id)) ? true : undefined));
    // The window manager marks the window maximized before the page has its new size; the page's
    // rectangle on screen is only known once it has grown and holds still.
    let last = content;
    const zoomed = await waitFor('the page to take the zoomed size', async () => {
      const rect = await contentRect(app, id);
      const settled = rect.width > content.width && JSON.stringify(rect) === JSON.stringify(last);
      last = rect;
      return settled ? rect : undefined;
    });
    await pointAtBar(app, zoomed.x + 200, zoomed.y + 18);
    // Clicks within the toolkit's double-click time (400 ms) of the last one carry on its count
    // (3, 4) and are no double click.
    await pause(500);
    await doubleClick(app);
    await waitFor('the window to be restored', async () => ((await isMaximized(id)) ? undefined : true));
    await waitFor('the window back where it was', async () => {
      const now = await windowGeometry(id);
      return now.x === moved.x && now.y === moved.y && now.width === moved.width ? true : undefined;
    });
    await app.close();
  });
});
