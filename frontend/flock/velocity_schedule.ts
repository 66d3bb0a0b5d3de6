// The order in which the scheduled velocity pass computes the birds. Software GL shades a
// 4 × 4 block of fragments as vectors of lanes, and a vector runs as long as its slowest lane;
// so the birds are sorted by what their scan cost last time and each block gets 16 birds of
// nearly the same cost. Consecutive blocks go to different 32 × 32 tiles of the target, which
// the rasteriser's threads share out, so every tile gets its share of costly and cheap birds.
// Any order gives the same results; a stale one only costs time.
import { BIRD_COUNT } from './constants';

const BLOCK = 4;
const TILE = 32;
// Costs are clamped to this in the sort key (a full scan reads a few thousand texels).
const MAX_COST = 2 ** 19 - 1;

export class VelocitySchedule {
  // Per fragment of the width × height target, row 0 first: the bird it computes.
  readonly order: Float32Array;
  // Per bird: the fragment (x, y) that computes it.
  readonly places = new Float32Array(BIRD_COUNT * 2);
  // Per bird: the cost last read back.
  readonly costs = new Float32Array(BIRD_COUNT);
  private readonly keys = new Uint32Array(BIRD_COUNT);

  constructor(
    readonly width: number,
    readonly height: number,
  ) {
    if (width * height !== BIRD_COUNT || width % TILE !== 0 || height % TILE !== 0) {
      throw new Error(`a schedule needs ${BIRD_COUNT} fragments in whole ${TILE} × ${TILE} tiles, not ${width} × ${height}`);
    }
    this.order = new Float32Array(width * height);
    this.arrange();
  }

  // Takes the costs from a read-back of the pass's target (RGBA per fragment, cost in w), which
  // the current order wrote.
  readCosts(results: Float32Array): void {
    for (let fragment = 0; fragment < BIRD_COUNT; fragment++) {
      this.costs[this.order[fragment]!] = results[fragment * 4 + 3]!;
    }
  }

  // Lays the birds out by descending cost (equal costs in ascending index).
  arrange(): void {
    for (let bird = 0; bird < BIRD_COUNT; bird++) {
      const cost = this.costs[bird]!;
      const clamped = cost >= 0 ? Math.min(Math.round(cost), MAX_COST) : 0;
      this.keys[bird] = (MAX_COST - clamped) * BIRD_COUNT + bird;
    }
    this.keys.sort();
    const tilesX = this.width / TILE;
    const tiles = tilesX * (this.height / TILE);
    const blocksPerTileRow = TILE / BLOCK;
    for (let rank = 0; rank < BIRD_COUNT; rank++) {
      const bird = this.keys[rank]! % BIRD_COUNT;
      const block = Math.floor(rank / (BLOCK * BLOCK));
      const lane = rank % (BLOCK * BLOCK);
      const tile = block % tiles;
      const blockInTile = Math.floor(block / tiles);
      const x = (tile % tilesX) * TILE + (blockInTile % blocksPerTileRow) * BLOCK + (lane % BLOCK);
      const y = Math.floor(tile / tilesX) * TILE + Math.floor(blockInTile / blocksPerTileRow) * BLOCK + Math.floor(lane / BLOCK);
      this.order[y * this.width + x] = bird;
      this.places[bird * 2] = x;
      this.places[bird * 2 + 1] = y;
    }
  }
}
