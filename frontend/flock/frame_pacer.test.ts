import { describe, expect, it } from 'vitest';
import { FramePacer } from './frame_pacer';

// A display that calls back once per refresh, and frames whose cost in refreshes `costOf` gives:
// after a frame is run, the next callback comes only when it is done. Gives, per frame run, the
// refreshes since the one before.
function fly(costOf: (frame: number) => number, frames: number, refreshMs = 1000 / 60, pacer = new FramePacer(), start = 0): number[] {
  const intervals: number[] = [];
  let now = start;
  let lastRun = -1;
  while (intervals.length < frames) {
    if (pacer.shouldRun(now)) {
      if (lastRun >= 0) intervals.push(Math.round((now - lastRun) / refreshMs));
      lastRun = now;
      now += costOf(intervals.length) * refreshMs;
    } else {
      now += refreshMs;
    }
  }
  return intervals;
}

const counts = (intervals: number[]) => {
  const byRefreshes: Record<number, number> = {};
  for (const n of intervals) byRefreshes[n] = (byRefreshes[n] ?? 0) + 1;
  return byRefreshes;
};

describe('frame pacer', () => {
  it.each([
    ['frames that fit in one refresh run at every callback', () => 1, 1000 / 60, 1],
    ['on a faster display too', () => 1, 1000 / 144, 1],
    ['frames of two refreshes on a faster display keep to two of its refreshes', () => 2, 1000 / 120, 2],
    ['frames that alternate two and three refreshes keep to three', (i: number) => 2 + (i % 2), 1000 / 60, 3],
    ['one slow frame in twenty leaves the cadence alone', (i: number) => (i % 20 === 19 ? 2 : 1), 1000 / 60, 1],
  ])('%s', (_, costOf, refreshMs, steady) => {
    const later = fly(costOf, 2000, refreshMs).slice(200);
    // Beside the steady cadence only the frames of a lower one tried now and then, and the slow
    // frames themselves.
    const share = later.filter((n) => n === steady).length / later.length;
    expect(share).toBeGreaterThan(0.9);
    expect(Math.max(...later)).toBeLessThanOrEqual(steady + 1);
  });

  it('tries a lower cadence again and again less often while it fails, and takes it once it holds', () => {
    const intervals = fly((i) => 2 + (i % 2), 3000);
    const tries = intervals.slice(100).filter((n) => n < 3).length;
    // Over about three minutes at three refreshes: tries at 4, 8, 16, 32, 64 s… apart, each
    // ending after its third late frame.
    expect(tries).toBeGreaterThan(0);
    expect(tries).toBeLessThan(40);

    const pacer = new FramePacer();
    fly((i) => 2 + (i % 2), 200, undefined, pacer);
    expect(pacer.cadence).toBe(3);
    const after = fly(() => 1, 1500, undefined, pacer);
    expect(pacer.cadence).toBe(1);
    expect(counts(after.slice(-100))).toEqual({ 1: 100 });
  });

  it('after a restart runs the frame run at once and the first callback, whatever the cadence', () => {
    const pacer = new FramePacer();
    fly((i) => 2 + (i % 2), 200, undefined, pacer);
    expect(pacer.cadence).toBe(3);
    pacer.restart();
    // Run from a timer: its clock may be ahead of the next callback's time.
    expect(pacer.shouldRun(1_000_010)).toBe(true);
    expect(pacer.shouldRun(1_000_005)).toBe(true);
    // Paced again from that callback on; the pause was no frame's cost.
    expect(pacer.shouldRun(1_000_005 + 1000 / 60)).toBe(false);
    expect(pacer.cadence).toBe(3);
    const after = fly((i) => 2 + (i % 2), 100, undefined, pacer, 1_000_005 + 2000 / 60);
    expect(counts(after.slice(-50))).toEqual({ 3: 50 });
  });
});
