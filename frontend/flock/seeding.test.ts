import { describe, expect, it } from 'vitest';
import { BIRD_COUNT } from './constants';
import { lcg, seedPositions, seedVelocities } from './seeding';

describe('velocity seeding', () => {
  it('draws the known sequence from seed 0', () => {
    const draw = lcg(0);
    const draws = Array.from({ length: 6 }, draw);
    [0.2113212, 0.7094222, 0.5467721, 0.7388032, 0.8194659, 0.0634516].forEach((expected, i) =>
      expect(draws[i]).toBeCloseTo(expected, 7),
    );
  });

  it('gives birds 0 and 1 their known velocities from seed 0, with w = 1', () => {
    const data = new Float32Array(BIRD_COUNT * 4);
    seedVelocities(data, 0);
    const expected = [-2.886788, 2.094222, 0.467721, 1, 2.388032, 3.194659, -4.365484, 1];
    expected.forEach((value, i) => expect(data[i]).toBeCloseTo(value, 5));
  });

  it('takes a wall-clock seed whose first product exceeds 2^53 and stays in range', () => {
    const seed = 1_765_000_000_123;
    expect(seed * 9301).toBeGreaterThan(2 ** 53);
    const data = new Float32Array(BIRD_COUNT * 4);
    seedVelocities(data, seed);
    for (let b = 0; b < BIRD_COUNT; b++) {
      for (let c = 0; c < 3; c++) {
        expect(data[b * 4 + c]).toBeGreaterThanOrEqual(-5);
        expect(data[b * 4 + c]).toBeLessThan(5);
      }
      expect(data[b * 4 + 3]).toBe(1);
    }
  });
});

describe('position seeding', () => {
  it('places every bird in the 1500 × 1500 square, in the 32-unit layer above the ground', () => {
    const groundY = -404.734;
    const data = new Float32Array(BIRD_COUNT * 4);
    seedPositions(data, groundY);
    for (let b = 0; b < BIRD_COUNT; b++) {
      const [x, y, z, w] = data.subarray(b * 4, b * 4 + 4);
      expect(x).toBeGreaterThanOrEqual(-750);
      expect(x).toBeLessThan(750);
      expect(z).toBeGreaterThanOrEqual(-750);
      expect(z).toBeLessThan(750);
      expect(y).toBeGreaterThanOrEqual(Math.fround(groundY));
      expect(y).toBeLessThan(groundY + 32);
      expect(w).toBe(1);
    }
  });

  it('draws x, y and z in that order', () => {
    const draws = [0.25, 0.5, 0.75];
    let i = 0;
    const data = new Float32Array(BIRD_COUNT * 4);
    seedPositions(data, -400, () => draws[i++ % 3]!);
    expect(Array.from(data.subarray(0, 4))).toEqual([-375, -384, 375, 1]);
  });
});
