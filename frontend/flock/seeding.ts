// The flock's initial state: positions in a thin layer above the ground, velocities from a
// small linear congruential generator seeded with the wall clock.
import { BIRD_COUNT } from './constants';

// Layer the flock starts in: 1500 × 1500 units wide, 32 units deep above the ground.
const SPREAD = 1500;
const LAYER_DEPTH = 32;
const VELOCITY_RANGE = 10;

// r = (r · 9301 + 49297) mod 233280 in double precision, as JavaScript numbers do it: for
// wall-clock seeds the first product exceeds 2^53 and is rounded before the remainder.
export function lcg(seed: number): () => number {
  let r = seed;
  return () => {
    r = (r * 9301 + 49297) % 233280;
    return r / 233280;
  };
}

// Fills a 64 × 64 RGBA float array: bird b at elements 4b to 4b + 3.
export function seedPositions(data: Float32Array, groundY: number, random: () => number = Math.random): void {
  for (let b = 0; b < BIRD_COUNT; b++) {
    const k = b * 4;
    data[k] = (random() - 0.5) * SPREAD;
    data[k + 1] = groundY + random() * LAYER_DEPTH;
    data[k + 2] = (random() - 0.5) * SPREAD;
    data[k + 3] = 1;
  }
}

export function seedVelocities(data: Float32Array, seed: number): void {
  const draw = lcg(seed);
  for (let b = 0; b < BIRD_COUNT; b++) {
    const k = b * 4;
    data[k] = (draw() - 0.5) * VELOCITY_RANGE;
    data[k + 1] = (draw() - 0.5) * VELOCITY_RANGE;
    data[k + 2] = (draw() - 0.5) * VELOCITY_RANGE;
    data[k + 3] = 1;
  }
}
