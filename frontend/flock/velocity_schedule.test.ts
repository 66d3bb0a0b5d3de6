import { describe, expect, it } from 'vitest';
import { BIRD_COUNT } from './constants';
import { FIRST_PREFIX, VelocitySchedule } from './velocity_schedule';

const SHAPES: [number, number][] = [
  [64, 64],
  [512, 8],
  [256, 16],
];

const COSTS: Record<string, (bird: number) => number> = {
  'none yet': () => 0,
  'a flock with stragglers': (bird) => (bird % 11 === 0 ? 4096 : 150 + ((bird * 7919) % 900)),
  'rising with the index': (bird) => bird,
  'unreadable values': (bird) => [NaN, -5, Infinity, 1e12][bird % 4]!,
};

function arranged(width: number, height: number, cost: (bird: number) => number): VelocitySchedule {
  const schedule = new VelocitySchedule(width, height);
  for (let bird = 0; bird < BIRD_COUNT; bird++) schedule.costs[bird] = cost(bird);
  schedule.arrange();
  return schedule;
}

// The costs the schedule sorts by: unreadable ones count as nothing, huge ones are capped.
const sortCost = (cost: number) => (cost >= 0 ? Math.min(cost, 8191) : 0);

describe('velocity schedule', () => {
  it('computes every bird exactly once, and each bird knows its fragment', () => {
    for (const [width, height] of SHAPES) {
      for (const [name, cost] of Object.entries(COSTS)) {
        const schedule = arranged(width, height, cost);
        const seen = new Set(schedule.order.filter((_, i) => i % 2 === 0));
        expect(seen.size, `${name}, ${width} × ${height}`).toBe(BIRD_COUNT);
        for (let bird = 0; bird < BIRD_COUNT; bird++) {
          const [x, y] = [schedule.places[bird * 2]!, schedule.places[bird * 2 + 1]!];
          expect(schedule.order[(y * width + x) * 2]).toBe(bird);
        }
      }
    }
  });

  it('fills each 4 × 4 block with birds of neighbouring rank, costliest first, ties by index', () => {
    for (const [width, height] of SHAPES) {
      for (const [name, cost] of Object.entries(COSTS)) {
        const schedule = arranged(width, height, cost);
        const ranked = Array.from({ length: BIRD_COUNT }, (_, bird) => bird).sort(
          (a, b) => sortCost(cost(b)) - sortCost(cost(a)) || a - b,
        );
        const rank = new Map(ranked.map((bird, i) => [bird, i]));
        for (let by = 0; by < height; by += 4) {
          for (let bx = 0; bx < width; bx += 4) {
            const ranks: number[] = [];
            for (let i = 0; i < 16; i++) ranks.push(rank.get(schedule.order[((by + (i >> 2)) * width + bx + (i & 3)) * 2]!)!);
            const first = ranks[0]!;
            expect(first % 16, `${name}: block at ${bx}, ${by}`).toBe(0);
            expect(ranks, `${name}: block at ${bx}, ${by}`).toEqual(ranks.map((_, i) => first + i));
          }
        }
      }
    }
  });

  it('gives each tile of 64 columns an even share of the cost', () => {
    const cost = COSTS['a flock with stragglers']!;
    for (const [width, height] of SHAPES.filter(([w]) => w > 64)) {
      const schedule = arranged(width, height, cost);
      const shares: number[] = [];
      for (let tx = 0; tx < width; tx += 64) {
        let sum = 0;
        for (let y = 0; y < height; y++) for (let x = tx; x < tx + 64; x++) sum += cost(schedule.order[(y * width + x) * 2]!);
        shares.push(sum);
      }
      expect(Math.max(...shares) / Math.min(...shares), `${width} × ${height}`).toBeLessThan(1.05);
    }
  });

  it('sends a bird to the grid when that is cheaper for it, else searches twice as far in bird order', () => {
    const schedule = new VelocitySchedule(512, 8);
    // [where bird order settled (w read back), the grid's cost, expected cost, next prefix]
    const cases: [string, number, number, number, number][] = [
      ['settles early', 150, 400, 150, 364],
      ['settles late, few birds around', 2100, 500, 500, 0],
      ['never settles', BIRD_COUNT, 80, 80, 0],
      ['settles late, no grid yet', 3000, Infinity, 3000, BIRD_COUNT],
      ['nothing read back', 0, 10, 0, FIRST_PREFIX],
    ];
    const results = new Float32Array(BIRD_COUNT * 4);
    cases.forEach(([, w], i) => (results[i * 4 + 3] = w));
    const birds = cases.map((_, i) => schedule.order[i * 2]!);
    const gridCost = new Map(birds.map((bird, i) => [bird, cases[i]![2]]));
    schedule.readCosts(results, (bird) => gridCost.get(bird) ?? Infinity);
    schedule.arrange();
    cases.forEach(([name, , , cost, prefix], i) => {
      const bird = birds[i]!;
      expect(schedule.costs[bird], name).toBe(cost);
      const [x, y] = [schedule.places[bird * 2]!, schedule.places[bird * 2 + 1]!];
      expect(schedule.order[(y * 512 + x) * 2 + 1], name).toBe(prefix);
    });
  });

  it('keeps birds that go to the grid at once and the others in blocks of their own', () => {
    const schedule = new VelocitySchedule(512, 8);
    const results = new Float32Array(BIRD_COUNT * 4);
    for (let fragment = 0; fragment < BIRD_COUNT; fragment++) results[fragment * 4 + 3] = 100 + (fragment % 700);
    // Every third bird finds the grid cheaper.
    schedule.readCosts(results, (bird) => (bird % 3 === 0 ? 50 + (bird % 40) : Infinity));
    schedule.arrange();
    let mixed = 0;
    for (let by = 0; by < 8; by += 4) {
      for (let bx = 0; bx < 512; bx += 4) {
        const kinds = new Set<boolean>();
        for (let i = 0; i < 16; i++) kinds.add(schedule.order[((by + (i >> 2)) * 512 + bx + (i & 3)) * 2 + 1] === 0);
        if (kinds.size > 1) mixed++;
      }
    }
    expect(mixed).toBeLessThanOrEqual(1);
  });

  it('reads the costs back through the order that wrote them', () => {
    const schedule = arranged(64, 64, COSTS['a flock with stragglers']!);
    const results = new Float32Array(BIRD_COUNT * 4);
    for (let fragment = 0; fragment < BIRD_COUNT; fragment++) results[fragment * 4 + 3] = schedule.order[fragment * 2]! * 2 + 1;
    schedule.readCosts(results, () => Infinity);
    expect(Array.from(schedule.costs)).toEqual(Array.from({ length: BIRD_COUNT }, (_, bird) => bird * 2 + 1));
  });

  it('refuses a target that is not 4096 fragments in whole tiles of blocks', () => {
    for (const [width, height] of [
      [64, 32],
      [4096, 1],
      [128, 32.5],
      [2048, 2],
    ] as const) {
      expect(() => new VelocitySchedule(width, height), `${width} × ${height}`).toThrow(/4096 fragments/);
    }
  });
});
