// The dark strokes of window buttons drawn over the flock. Birds fly under the buttons too, so a
// button's ink is what stays dark over reads some time apart: a bird moves on between them.

export function isDark([r, g, b]: number[]): boolean {
  return (r! + g! + b!) / 3 < 128;
}

export function darkPixels(pixels: number[][]): Set<number> {
  return new Set(pixels.flatMap((pixel, i) => (isDark(pixel) ? [i] : [])));
}

// The pixels dark in each of `times` reads, `apart` ms apart.
export async function steadyInk(read: () => Promise<number[][]>, times = 3, apart = 300): Promise<Set<number>> {
  let ink = darkPixels(await read());
  for (let i = 1; i < times; i++) {
    await new Promise((r) => setTimeout(r, apart));
    const now = darkPixels(await read());
    ink = new Set([...ink].filter((pixel) => now.has(pixel)));
  }
  return ink;
}

// How alike two drawings are: the share of their ink they have in common (1 for the same).
export function inkOverlap(a: Set<number>, b: Set<number>): number {
  const common = [...a].filter((pixel) => b.has(pixel)).length;
  const either = a.size + b.size - common;
  return either === 0 ? 1 : common / either;
}
