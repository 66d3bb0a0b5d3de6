import { describe, expect, it } from 'vitest';
import { FramePacer } from './frame_pacer';

const REFRESH_60 = 1000 / 60;

interface Display {
  // What a callback that ran nothing waits for the next.
  refreshMs: number;
  // When the callback after a frame comes: at the refresh after it is done (a real display), or
  // as soon as it is done.
  paced: boolean;
  // Where nothing paces the callbacks, whether the one after a callback that ran nothing comes
  // on a timer's next tick (a virtual display's refresh timer) rather than a refresh after it.
  ticking?: boolean;
}

const at60: Display = { refreshMs: REFRESH_60, paced: true };

// A display calling back, and frames that take `costOf(frame)` milliseconds: after a frame is
// run the next callback comes when it is done. Gives, per frame run, the milliseconds since the
// one before.
function fly(costOf: (frame: number) => number, frames: number, display: Display = at60, pacer = new FramePacer(), start = 0): number[] {
  const { refreshMs, paced, ticking = false } = display;
  const intervals: number[] = [];
  let now = start;
  let lastRun = -1;
  while (intervals.length < frames) {
    if (pacer.shouldRun(now)) {
      if (lastRun >= 0) intervals.push(now - lastRun);
      lastRun = now;
      const done = now + costOf(intervals.length);
      now = paced ? Math.ceil(done / refreshMs - 1e-9) * refreshMs : done;
    } else {
      now = ticking ? Math.floor(now / refreshMs + 1) * refreshMs : now + refreshMs;
    }
  }
  return intervals;
}

const inRefreshes = (intervals: number[], refreshMs = REFRESH_60) => intervals.map((ms) => Math.round(ms / refreshMs));
const percentile = (values: number[], p: number) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) * p)]!;
// The same pseudo-random costs each run.
function noisyCosts(low: number, high: number): (frame: number) => number {
  let seed = 7;
  return () => {
    seed = (seed * 16807) % 2147483647;
    return low + ((seed / 2147483647) ** 2) * (high - low);
  };
}

describe('frame pacer', () => {
  it.each([
    ['frames that fit in one refresh run at every callback', () => 10, at60, 1],
    ['on a faster display too', () => 5, { refreshMs: 1000 / 144, paced: true }, 1],
    ['frames of two refreshes on a faster display keep to two of its refreshes', () => 12, { refreshMs: 1000 / 120, paced: true }, 2],
    ['frames that alternate two and three refreshes keep to three', (i: number) => (i % 2 ? 40 : 25), at60, 3],
    ['one slow frame in twenty leaves the cadence alone', (i: number) => (i % 20 === 19 ? 25 : 10), at60, 1],
  ])('%s', (_, costOf, display, steady) => {
    const later = inRefreshes(fly(costOf, 2000, display).slice(200), display.refreshMs);
    // Beside the steady cadence only the frames of a shorter one tried now and then, and the
    // slow frames themselves.
    const share = later.filter((n) => n === steady).length / later.length;
    expect(share).toBeGreaterThan(0.9);
    expect(Math.max(...later)).toBeLessThanOrEqual(steady + 1);
  });

  it('keeps frames of varying cost steady where nothing paces the callbacks', () => {
    const virtual: Display = { refreshMs: 5, paced: false };
    const costOf = noisyCosts(30, 70);
    const unpaced = Array.from({ length: 2000 }, costOf);
    const paced = fly(costOf, 2000, virtual).slice(200);
    const smoothness = (intervals: number[]) => percentile(intervals, 0.99) / percentile(intervals, 0.5);
    expect(smoothness(unpaced)).toBeGreaterThan(1.4);
    expect(smoothness(paced)).toBeLessThan(1.3);
  });

  it('keeps to whole ticks where a timer ticks apart from the frames', () => {
    // A virtual display: the callback after a frame comes when it is done, the ones after it on
    // the timer's ticks, so the first wait after that callback is only what is left of a tick.
    const timer: Display = { refreshMs: 16, paced: false, ticking: true };
    for (const [low, high, ticks] of [
      [17, 30, 2],
      [25, 50, 3],
    ] as const) {
      const pacer = new FramePacer();
      const later = fly(noisyCosts(low, high), 2000, timer, pacer).slice(300);
      expect(percentile(later, 0.99) / percentile(later, 0.5)).toBeLessThan(1.3);
      expect(inRefreshes(later, 16).filter((n) => n === ticks).length / later.length).toBeGreaterThan(0.9);
    }
  });

  it('tries a shorter interval again and again less often while it fails, and takes it once it holds', () => {
    const intervals = inRefreshes(fly((i) => (i % 2 ? 40 : 25), 3000));
    const tries = intervals.slice(100).filter((n) => n < 3).length;
    // Over about two and a half minutes at three refreshes: tries 4, 8, 16, 32, 64 s… apart,
    // each ending after its third late frame.
    expect(tries).toBeGreaterThan(0);
    expect(tries).toBeLessThan(40);

    const pacer = new FramePacer();
    fly((i) => (i % 2 ? 40 : 25), 200, at60, pacer);
    expect(Math.round(pacer.interval / REFRESH_60)).toBe(3);
    const after = inRefreshes(fly(() => 10, 1500, at60, pacer));
    expect(pacer.interval).toBeLessThanOrEqual(REFRESH_60 + 1e-6);
    expect(after.slice(-100)).toEqual(new Array(100).fill(1));
  });

  it('keeps to whole refreshes when the refresh it learned changes', () => {
    const pacer = new FramePacer();
    // Learned on callbacks 5 ms apart: an interval of about 28 ms.
    fly((i) => (i % 2 ? 30 : 10), 600, { refreshMs: 5, paced: false }, pacer);
    // Then they come 16 ms apart, and frames take 22 or 30 ms: two refreshes each, not one or two.
    const later = fly((i) => (i % 2 ? 30 : 22), 600, { refreshMs: 16, paced: false }, pacer, 100_000).slice(200);
    expect(percentile(later, 0.99) / percentile(later, 0.5)).toBeLessThan(1.3);
  });

  it('does not take a throttled spell, with callbacks a second apart, for slow frames', () => {
    const pacer = new FramePacer();
    fly(() => 10, 100, at60, pacer);
    fly(() => 1000, 20, at60, pacer);
    const after = inRefreshes(fly(() => 10, 100, at60, pacer, 1_000_000));
    expect(pacer.interval).toBeLessThanOrEqual(REFRESH_60 + 1e-6);
    expect(after.slice(1)).toEqual(new Array(99).fill(1));
  });

  it('after a restart runs the frame run at once and the first callback, whatever the interval', () => {
    const pacer = new FramePacer();
    fly((i) => (i % 2 ? 40 : 25), 200, at60, pacer);
    const interval = pacer.interval;
    expect(Math.round(interval / REFRESH_60)).toBe(3);
    pacer.restart();
    // Run from a timer: its clock may be ahead of the next callback's time.
    expect(pacer.shouldRun(1_000_010)).toBe(true);
    expect(pacer.shouldRun(1_000_005)).toBe(true);
    // Paced again from that callback on; the pause was no frame's cost.
    expect(pacer.shouldRun(1_000_005 + REFRESH_60)).toBe(false);
    expect(pacer.interval).toBe(interval);
  });
});
