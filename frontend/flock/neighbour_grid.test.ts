import { describe, expect, it } from 'vitest';
import { BIRD_COUNT } from './constants';
import { GRID_AXIS_SLOTS, GRID_CELL, GRID_LIMIT, GRID_SLOT_COUNT, NeighbourGrid, gridSlot } from './neighbour_grid';

function positionsOf(place: (bird: number) => [number, number, number]): Float32Array {
  const data = new Float32Array(BIRD_COUNT * 4);
  for (let bird = 0; bird < BIRD_COUNT; bird++) data.set([...place(bird), 1], bird * 4);
  return data;
}

// A small generator, so failures repeat.
function random(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
}

function birdsOfSlot(grid: NeighbourGrid, slot: number): number[] {
  const start = grid.slots[slot * 2]!;
  return Array.from(grid.birds.subarray(start, start + grid.slots[slot * 2 + 1]!));
}

describe('neighbour grid', () => {
  it('lists every bird once, in the slot of its cell, in ascending index within each slot', () => {
    const next = random(7);
    const layouts: Record<string, (bird: number) => [number, number, number]> = {
      'a dense ball': () => [next() * 150 - 75, next() * 150 + 20, next() * 150 - 75],
      'the start on the ground': () => [(next() - 0.5) * 1500, -404.7 + next() * 32, (next() - 0.5) * 1500],
      'spread far beyond the folding period': () => [(next() - 0.5) * 20000, (next() - 0.5) * 20000, (next() - 0.5) * 20000],
      'all at one point': () => [3, 3, 3],
    };
    for (const [name, place] of Object.entries(layouts)) {
      const positions = positionsOf(place);
      const grid = new NeighbourGrid();
      expect(grid.build(positions), name).toBe(true);
      const seen = new Set<number>();
      let next = 0;
      for (let slot = 0; slot < GRID_SLOT_COUNT; slot++) {
        expect(grid.slots[slot * 2], `${name}: slot ${slot} starts where the last ended`).toBe(next);
        const birds = birdsOfSlot(grid, slot);
        next += birds.length;
        for (let i = 0; i < birds.length; i++) {
          const bird = birds[i]!;
          if (i > 0) expect(bird, `${name}: slot ${slot} ascends`).toBeGreaterThan(birds[i - 1]!);
          expect(gridSlot(positions[bird * 4]!, positions[bird * 4 + 1]!, positions[bird * 4 + 2]!)).toBe(slot);
          seen.add(bird);
        }
      }
      expect(seen.size, name).toBe(BIRD_COUNT);
    }
  });

  it('places points on and beside cell edges, on both sides of zero, in the cell below them', () => {
    const cases: [number, number][] = [
      [0, 0],
      [-0, 0],
      [Math.fround(-1e-6), -1],
      [GRID_CELL, 1],
      [Math.fround(GRID_CELL - 1e-4), 0],
      [-GRID_CELL, -1],
      [Math.fround(-GRID_CELL - 1e-4), -2],
      [GRID_CELL * GRID_AXIS_SLOTS, GRID_AXIS_SLOTS],
      [-GRID_CELL * GRID_AXIS_SLOTS * 3 + 50, -GRID_AXIS_SLOTS * 3],
    ];
    const fold = (cell: number) => ((cell % GRID_AXIS_SLOTS) + GRID_AXIS_SLOTS) % GRID_AXIS_SLOTS;
    for (const [x, cell] of cases) {
      expect(gridSlot(x, 0, 0), `x = ${x}`).toBe(fold(cell));
      expect(gridSlot(0, x, 0), `y = ${x}`).toBe(fold(cell) * GRID_AXIS_SLOTS);
      expect(gridSlot(0, 0, x), `z = ${x}`).toBe(fold(cell) * GRID_AXIS_SLOTS * GRID_AXIS_SLOTS);
    }
  });

  it('prices a search in the grid by the cells it covers and the birds listed there', () => {
    const grid = new NeighbourGrid();
    expect(grid.searchCost(0, 97)).toBe(Infinity);
    // Bird 0 alone, far from a ball of the others.
    grid.build(positionsOf((bird) => (bird === 0 ? [4288, 40, 40] : [Math.sin(bird) * 30, Math.cos(bird) * 30, 10])));
    // 97 around it spans cells 65 to 68 on x (slots the ball's cells do not fold onto) and -1
    // to 2 on y and z: 4 × 4 × 4 cells, which list bird 0 alone.
    expect(grid.searchCost(0, 97)).toBeCloseTo(1.3 * 64 + 2.6 * 1, 6);
    expect(grid.searchCost(1, 97)).toBeGreaterThan(2.6 * (BIRD_COUNT - 1));
  });

  it('refuses positions it cannot place and keeps the grid it had', () => {
    const grid = new NeighbourGrid();
    expect(grid.build(positionsOf((bird) => [bird, 0, 0]))).toBe(true);
    const slots = grid.slots.slice();
    const birds = grid.birds.slice();
    for (const bad of [NaN, Infinity, -Infinity, GRID_LIMIT, -GRID_LIMIT * 2]) {
      for (const axis of [0, 1, 2]) {
        const positions = positionsOf(() => [1, 2, 3]);
        positions[1234 * 4 + axis] = bad;
        expect(grid.build(positions), `${bad} on axis ${axis}`).toBe(false);
        expect(grid.slots).toEqual(slots);
        expect(grid.birds).toEqual(birds);
      }
    }
  });
});
