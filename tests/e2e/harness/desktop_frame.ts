// Where a window shows on a plain coloured desktop, read from a screenshot of the whole screen:
// every pixel that is the desktop's colour, or that colour darkened (a soft shadow keeps its
// hue), is desktop; the bounding box of the rest is what the windows cover.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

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

// Whether `p` is the desktop colour `desk`, possibly darkened: the desktop seen through a shadow.
export function isDesktop(p: readonly number[], desk: readonly number[], tolerance = 6): boolean {
  const dot = (a: readonly number[], b: readonly number[]) => a[0]! * b[0]! + a[1]! * b[1]! + a[2]! * b[2]!;
  const k = dot(p, desk) / dot(desk, desk);
  if (k > 1.03) return false;
  return [0, 1, 2].every((c) => Math.abs(p[c]! - k * desk[c]!) <= tolerance);
}

// The bounding box of everything that is not desktop, within `within` (the whole screen by
// default); undefined when there is nothing.
export function visibleExtent(screen: Screen, within?: Rect): Rect | undefined {
  const desk = desktopColour(screen);
  const area = within ?? { x: 0, y: 0, width: screen.width, height: screen.height };
  let [left, top, right, bottom] = [Infinity, Infinity, -Infinity, -Infinity];
  for (let y = area.y; y < area.y + area.height; y++) {
    for (let x = area.x; x < area.x + area.width; x++) {
      if (isDesktop(pixel(screen, x, y), desk)) continue;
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
