// The parts of a window the toolkit draws, as the screen shows them: its visible frame, the
// settings window's header bar, the main window's button strip, and their lightness.
import type { App } from './app';
import { readPixels, windowGeometry, type Geometry } from './x11';

// The window's visible frame: its X window less the invisible margin GTK keeps around a window
// it decorates itself (for a shadow, or without a compositor for the resize handles). The
// margin is the same on every side; `pageWidth` (the page's width, which fills the frame's
// width) tells how wide it is.
export async function visibleFrame(id: string, pageWidth: number): Promise<Geometry> {
  const geometry = await windowGeometry(id);
  const margin = Math.max(0, Math.round((geometry.width - pageWidth) / 2));
  return {
    x: geometry.x + margin,
    y: geometry.y + margin,
    width: geometry.width - 2 * margin,
    height: geometry.height - 2 * margin,
  };
}

// Rec. 709 luma of an sRGB pixel, 0 to 255.
export const luma = ([r, g, b]: number[]) => 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;

export async function meanLuma(rect: Geometry): Promise<number> {
  const pixels = await readPixels(rect);
  return pixels.reduce((sum, pixel) => sum + luma(pixel), 0) / pixels.length;
}

export async function medianLuma(rect: Geometry): Promise<number> {
  const values = (await readPixels(rect)).map(luma).sort((a, b) => a - b);
  return values[Math.floor(values.length / 2)]!;
}

// The settings window (a fixed page of 430 × 400 px under its header bar): its header bar and its
// page.
export async function settingsChrome(id: string): Promise<{ headerBar: Geometry; page: Geometry }> {
  const frame = await visibleFrame(id, 430);
  const header = frame.height - 400;
  return {
    headerBar: { x: frame.x, y: frame.y, width: frame.width, height: header },
    page: { x: frame.x, y: frame.y + header, width: frame.width, height: 400 },
  };
}

// The main window's visible frame; WebDriver must be on its page.
export async function mainFrame(app: App, id: string): Promise<Geometry> {
  return visibleFrame(id, await app.browser.execute(() => innerWidth));
}

// The main window's button strip at its top-left, and a patch of its page below the title bar.
export async function mainChrome(app: App, id: string): Promise<{ strip: Geometry; page: Geometry }> {
  const frame = await mainFrame(app, id);
  return {
    strip: { x: frame.x, y: frame.y, width: 140, height: 36 },
    page: { x: frame.x + 10, y: frame.y + 60, width: frame.width - 20, height: frame.height - 70 },
  };
}
