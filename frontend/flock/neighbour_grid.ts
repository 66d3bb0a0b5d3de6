// A grid of cells over a snapshot of the bird positions, for the velocity pass's birds that
// have not found their neighbours early in bird order: from it they read only the birds of the
// cells around them. The grid is built on the CPU from a read-back of a recent state: the one
// the next step reads, or a few steps older when the read arrives late. The pass makes it exact
// by reaching as far beyond the zone as any bird has moved since the snapshot.
//
// Cells are GRID_CELL units wide. Slots repeat every GRID_AXIS_SLOTS cells along each axis, so
// the unbounded world folds onto 16 × 16 × 16 slots (birds of folded cells are simply more
// candidates). Per slot the grid holds where its birds start in `birds` and how many there are;
// each slot's birds are in ascending index.
import { BIRD_COUNT } from './constants';

export const GRID_CELL = 64;
export const GRID_AXIS_SLOTS = 16;
export const GRID_SLOT_COUNT = GRID_AXIS_SLOTS ** 3;
// A query covers at most this many cells along each axis; reaching farther, the pass searches
// in bird order instead.
export const GRID_MAX_SPAN = 5;
// Positions beyond this, in any coordinate, are not placed in cells.
export const GRID_LIMIT = 1e5;
// Slack on the reach for the rounding of 32-bit positions.
export const GRID_MARGIN = 1;

// The same numbers for the shaders.
export function gridDefines(): Record<string, string> {
  return {
    GRID_CELL: GRID_CELL.toFixed(1),
    GRID_AXIS_SLOTS: String(GRID_AXIS_SLOTS),
    GRID_MAX_SPAN: String(GRID_MAX_SPAN),
    GRID_LIMIT: GRID_LIMIT.toFixed(1),
    GRID_MARGIN: GRID_MARGIN.toFixed(1),
  };
}

// The cell along one axis of a coordinate.
function cellOf(v: number): number {
  return Math.floor(v / GRID_CELL);
}

const SLOT_MASK = GRID_AXIS_SLOTS - 1;

// The slot of the cell holding (x, y, z); the shader folds cells the same way. No closures: the
// grid calls it for every bird at every step.
export function gridSlot(x: number, y: number, z: number): number {
  return (cellOf(x) & SLOT_MASK) + (cellOf(y) & SLOT_MASK) * GRID_AXIS_SLOTS + (cellOf(z) & SLOT_MASK) * GRID_AXIS_SLOTS * GRID_AXIS_SLOTS;
}

export class NeighbourGrid {
  // Per slot: first entry in `birds`, number of entries (two floats, as the texture holds them).
  readonly slots = new Float32Array(GRID_SLOT_COUNT * 2);
  // Bird indices grouped by slot, ascending within each slot.
  readonly birds = new Float32Array(BIRD_COUNT);
  private readonly slotOfBird = new Int32Array(BIRD_COUNT);
  private readonly fill = new Int32Array(GRID_SLOT_COUNT);
  // The positions the grid was built from, RGBA per bird (the velocity pass's snapshot).
  readonly positions = new Float32Array(BIRD_COUNT * 4);
  private built = false;

  // Sorts the birds of `positions` (RGBA per bird) into their slots. False, with the grid left
  // as it was, when a position is not a number or lies beyond GRID_LIMIT.
  build(positions: Float32Array): boolean {
    const slotOfBird = this.slotOfBird;
    const fill = this.fill;
    for (let bird = 0; bird < BIRD_COUNT; bird++) {
      const x = positions[bird * 4]!;
      const y = positions[bird * 4 + 1]!;
      const z = positions[bird * 4 + 2]!;
      if (!(Math.abs(x) < GRID_LIMIT && Math.abs(y) < GRID_LIMIT && Math.abs(z) < GRID_LIMIT)) return false;
      slotOfBird[bird] = gridSlot(x, y, z);
    }
    // A counting sort: stable, so each slot keeps its birds in ascending index.
    fill.fill(0);
    for (let bird = 0; bird < BIRD_COUNT; bird++) fill[slotOfBird[bird]!]!++;
    let start = 0;
    for (let slot = 0; slot < GRID_SLOT_COUNT; slot++) {
      const count = fill[slot]!;
      this.slots[slot * 2] = start;
      this.slots[slot * 2 + 1] = count;
      fill[slot] = start;
      start += count;
    }
    for (let bird = 0; bird < BIRD_COUNT; bird++) this.birds[fill[slotOfBird[bird]!]!++] = bird;
    this.positions.set(positions);
    this.built = true;
    return true;
  }

  // What the velocity pass's search in the grid would cost `bird`, in texels of a search in
  // bird order (measured on software GL: a cell about 1.3, an entry about 2.6), for a reach of
  // `reach` around where the bird was; Infinity while there is no grid.
  searchCost(bird: number, reach: number): number {
    if (!this.built) return Infinity;
    const p = this.positions;
    const slots = this.slots;
    const x0 = p[bird * 4]!;
    const y0 = p[bird * 4 + 1]!;
    const z0 = p[bird * 4 + 2]!;
    const xEnd = cellOf(x0 + reach);
    const yEnd = cellOf(y0 + reach);
    const zEnd = cellOf(z0 + reach);
    let cells = 0;
    let entries = 0;
    for (let z = cellOf(z0 - reach); z <= zEnd; z++) {
      for (let y = cellOf(y0 - reach); y <= yEnd; y++) {
        for (let x = cellOf(x0 - reach); x <= xEnd; x++) {
          cells++;
          entries += slots[((x & SLOT_MASK) + (y & SLOT_MASK) * GRID_AXIS_SLOTS + (z & SLOT_MASK) * GRID_AXIS_SLOTS * GRID_AXIS_SLOTS) * 2 + 1]!;
        }
      }
    }
    return 1.3 * cells + 2.6 * entries;
  }
}
