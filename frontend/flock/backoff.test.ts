import { describe, expect, it } from 'vitest';
import { Backoff } from './backoff';

describe('back-off', () => {
  it('waits twice as long after each failure up to the longest, and starts over after a success', () => {
    const backoff = new Backoff(10, 35);
    expect(backoff.ready(0)).toBe(true);
    const waits: number[] = [];
    let now = 0;
    const firsts: boolean[] = [];
    for (let i = 0; i < 5; i++) {
      firsts.push(backoff.failed(now));
      const from = now;
      while (!backoff.ready(now)) now++;
      waits.push(now - from);
    }
    expect(waits).toEqual([10, 20, 35, 35, 35]);
    expect(firsts).toEqual([true, false, false, false, false]);
    expect(backoff.failing).toBe(true);

    backoff.succeeded();
    expect(backoff.failing).toBe(false);
    expect(backoff.ready(now)).toBe(true);
    expect(backoff.failed(now)).toBe(true);
    expect(backoff.ready(now + 9)).toBe(false);
    expect(backoff.ready(now + 10)).toBe(true);
  });
});
