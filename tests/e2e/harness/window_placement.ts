// Placing the main window as a user would with the window manager, and waiting for the result.
import type { App } from './app';
import { waitFor } from './wait';
import { windowGeometry, xdotool, type Geometry } from './x11';

export async function geometryBecomes(id: string, expected: Geometry): Promise<void> {
  await waitFor(`window geometry ${JSON.stringify(expected)}`, async () => {
    const now = await windowGeometry(id);
    return now.x === expected.x && now.y === expected.y && now.width === expected.width && now.height === expected.height
      ? true
      : undefined;
  });
}

// The width of the frame the toolkit draws around the page on each side, in pixels. Read while
// the window is at rest: the page learns of a resize some time after the window manager made it.
export async function frameWidth(app: App, id: string): Promise<number> {
  const outer = await windowGeometry(id);
  const inner = await app.browser.execute(() => Math.round(innerWidth * devicePixelRatio));
  return (outer.width - inner) / 2;
}

// Moves, then resizes the window; returns once the application has taken the new size too (its
// page has it), which the window manager's geometry shows earlier: a close or a mode change
// before then keeps the size from before as the window's normal geometry.
export async function placeWindow(app: App, id: string, geometry: Geometry): Promise<void> {
  const frame = await frameWidth(app, id);
  await xdotool('windowmove', id, String(geometry.x), String(geometry.y));
  await xdotool('windowsize', id, String(geometry.width), String(geometry.height));
  await geometryBecomes(id, geometry);
  const inner = [geometry.width - 2 * frame, geometry.height - 2 * frame];
  await waitFor(`a page of ${inner.join(' × ')} px`, async () => {
    const [width, height] = await app.browser.execute(() => [innerWidth, innerHeight].map((v) => Math.round(v * devicePixelRatio)));
    return width === inner[0] && height === inner[1] ? true : undefined;
  });
}
