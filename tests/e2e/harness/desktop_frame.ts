// Where a window shows on a plain coloured desktop, read from a screenshot of the whole screen:
// every pixel that is the desktop's colour, or that colour darkened (a soft shadow keeps its
// hue), is desktop; the bounding box of the rest is what the windows cover.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { expect } from 'vitest';
import type { App } from './app';
import { waitFor } from './wait';

const run = promisify(execFile);

export interface Screen {
  width: number;
  height: number;
  // RGB bytes, row by row.
  data: Buffer;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

// Decodes an image file (PNG, say) with ImageMagick.
export async function readImage(file: string): Promise<Screen> {
  const { stdout } = await run('convert', [file, '-depth', '8', 'ppm:-'], {
    encoding: 'buffer',
    maxBuffer: 64 << 20,
    timeout: 30_000,
  });
  // "P6\n<width> <height>\n255\n" then the pixels.
  const header = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(stdout.subarray(0, 64).toString('latin1'));
  if (!header) throw new Error(`${file} did not decode to an RGB image`);
  const [width, height] = [Number(header[1]), Number(header[2])];
  return { width, height, data: stdout.subarray(header[0].length) };
}

export function pixel(screen: Screen, x: number, y: number): [number, number, number] {
  const i = (y * screen.width + x) * 3;
  return [screen.data[i]!, screen.data[i + 1]!, screen.data[i + 2]!];
}

// The desktop's colour: the top left corner's, where no window is placed.
export const desktopColour = (screen: Screen) => pixel(screen, 2, 2);

// Whether the pixel at byte `i` of `data` is the desktop colour at byte `j` of `desk`, possibly
// darkened: the desktop seen through a shadow.
function isDesktopAt(data: Buffer, i: number, desk: Buffer | readonly number[], j: number, tolerance = 6): boolean {
  const [r, g, b] = [data[i]!, data[i + 1]!, data[i + 2]!];
  const [dr, dg, db] = [desk[j]!, desk[j + 1]!, desk[j + 2]!];
  const k = (r * dr + g * dg + b * db) / Math.max(1, dr * dr + dg * dg + db * db);
  return k <= 1.03 && Math.abs(r - k * dr) <= tolerance && Math.abs(g - k * dg) <= tolerance && Math.abs(b - k * db) <= tolerance;
}

// The bounding box of everything that is not desktop; undefined when there is nothing. The
// desktop is a screenshot of it without windows (`empty`: a shaded desktop, say), or a plain
// colour, the top left corner's.
export function visibleExtent(screen: Screen, empty?: Screen): Rect | undefined {
  const plain = desktopColour(screen);
  let [left, top, right, bottom] = [Infinity, Infinity, -Infinity, -Infinity];
  for (let y = 0; y < screen.height; y++) {
    for (let x = 0; x < screen.width; x++) {
      const i = (y * screen.width + x) * 3;
      if (empty ? isDesktopAt(screen.data, i, empty.data, i) : isDesktopAt(screen.data, i, plain, 0)) continue;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  }
  if (left === Infinity) return undefined;
  return { x: left, y: top, width: right - left + 1, height: bottom - top + 1 };
}

// The mean luma (0–255) of a rectangle.
export function meanLumaOf(screen: Screen, rect: Rect): number {
  let sum = 0;
  for (let y = rect.y; y < rect.y + rect.height; y++) {
    for (let x = rect.x; x < rect.x + rect.width; x++) {
      const [r, g, b] = pixel(screen, x, y);
      sum += 0.299 * r + 0.587 * g + 0.114 * b;
    }
  }
  return sum / (rect.width * rect.height);
}

// What a frame may add to the page on each side: GTK's 1 px border, and a little slack.
const BORDER = 3;

// Waits until the only window on the screen covers its page plus at most a border on each side,
// with nothing but the desktop (or the desktop in shadow) around it, and checks it with the
// figures in the message. Answers the screenshot and the window's rectangle. `settled`, when
// given, is waited for too (a repaint the compositor has yet to show, say); if it never holds,
// the last screenshot that fits is answered, for the caller's own check to report.
export async function expectFrameAtPage(
  app: App,
  shoot: () => Promise<Screen>,
  empty?: Screen,
  settled: (screen: Screen, frame: Rect) => boolean = () => true,
): Promise<{ screen: Screen; frame: Rect }> {
  const [width, height] = await app.browser.execute(() => [innerWidth, innerHeight] as [number, number]);
  let seen: Rect | undefined;
  let lastFit: { screen: Screen; frame: Rect } | undefined;
  const shot = await waitFor(
    `a ${width} × ${height} window on the desktop`,
    async () => {
      const screen = await shoot();
      seen = visibleExtent(screen, empty);
      const fits =
        seen !== undefined &&
        seen.width >= width &&
        seen.height >= height &&
        seen.width <= width + 2 * BORDER &&
        seen.height <= height + 2 * BORDER;
      if (!fits) return undefined;
      lastFit = { screen, frame: seen! };
      return settled(screen, seen!) ? lastFit : undefined;
    },
    30_000,
  ).catch(() => lastFit);
  expect({ page: [width, height], extent: seen && [seen.width, seen.height] }).toEqual({
    page: [width, height],
    extent: shot ? [shot.frame.width, shot.frame.height] : 'the page plus its border',
  });
  return shot!;
}
