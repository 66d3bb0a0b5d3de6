// The order in which the scheduled velocity pass computes the birds, and how far each bird
// searches in bird order before it turns to the grid. Software GL rasterises a target in tiles
// of 64 × 64 pixels, one thread per tile, and shades a 4 × 4 block of fragments as vectors of
// lanes that run as long as their slowest lane. So the birds are sorted by what their search
// cost last time, each block gets 16 birds of nearly the same cost, and the blocks are dealt to
// the tiles, which the threads share out, so that every tile gets an even share of the cost.
// Any order and any prefix give the same results; a stale one only costs time.
import { BIRD_COUNT } from './constants';

const BLOCK = 4;
const TILE = 64;
// Costs are clamped to this for sorting (a full search reads 4096 texels).
const MAX_COST = 8191;
// Birds searched in bird order before the grid when nothing is known of a bird yet.
export const FIRST_PREFIX = 512;

export class VelocitySchedule {
  // Per fragment of the width × height target, row 0 first: the bird it computes and the birds
  // it searches in bird order before the grid (two floats).
  readonly order: Float32Array;
  // Per bird: the fragment (x, y) that computes it.
  readonly places = new Float32Array(BIRD_COUNT * 2);
  // Per bird: what its search cost last time, and its prefix for the next one.
  readonly costs = new Float32Array(BIRD_COUNT);
  readonly prefixes = new Float32Array(BIRD_COUNT).fill(FIRST_PREFIX);
  private readonly ranked = new Int32Array(BIRD_COUNT);
  private readonly bucketOf = new Int32Array(BIRD_COUNT);
  private readonly buckets = new Int32Array(2 * (MAX_COST + 1));
  private readonly tileHeight: number;
  private readonly blocksPerTile: number;
  private readonly tileLoads: Float64Array;
  private readonly tileBlocks: Int32Array;
  private readonly blockTile = new Int32Array(BIRD_COUNT / (BLOCK * BLOCK));
  private readonly blockSlot = new Int32Array(BIRD_COUNT / (BLOCK * BLOCK));

  constructor(
    readonly width: number,
    readonly height: number,
  ) {
    this.tileHeight = Math.min(TILE, height);
    if (width * height !== BIRD_COUNT || width % TILE !== 0 || height % this.tileHeight !== 0 || this.tileHeight % BLOCK !== 0) {
      throw new Error(`a schedule needs ${BIRD_COUNT} fragments in whole tiles of 4 × 4 blocks, not ${width} × ${height}`);
    }
    this.order = new Float32Array(width * height * 2);
    const tiles = (width / TILE) * (height / this.tileHeight);
    this.blocksPerTile = BIRD_COUNT / (BLOCK * BLOCK) / tiles;
    this.tileLoads = new Float64Array(tiles);
    this.tileBlocks = new Int32Array(tiles);
    this.arrange();
  }

  // Takes up a read-back of the pass's target (RGBA per fragment), which the current order
  // wrote: its w is where each bird's search in bird order settles (4096 if never). A bird
  // searches the grid at once when that is cheaper for it by `searchCost` (in texels of a
  // search in bird order), else in bird order up to twice as far as last time plus 64 (the
  // search stops when it settles, so a long prefix costs nothing).
  readCosts(results: Float32Array, searchCost: (bird: number) => number): void {
    for (let fragment = 0; fragment < BIRD_COUNT; fragment++) {
      const bird = this.order[fragment * 2]!;
      const settlesAt = results[fragment * 4 + 3]!;
      if (!(settlesAt > 0)) {
        this.costs[bird] = 0;
        this.prefixes[bird] = FIRST_PREFIX;
        continue;
      }
      const byGrid = searchCost(bird);
      this.costs[bird] = Math.min(settlesAt, byGrid);
      this.prefixes[bird] = byGrid < settlesAt ? 0 : Math.min(BIRD_COUNT, 2 * settlesAt + 64);
    }
  }

  // Lays the birds out: those that go to the grid at once first, then the others, each by
  // descending cost (equal costs in ascending index). A block then never mixes the two searches
  // (but at the border): its lanes would run both loops, one after the other.
  arrange(): void {
    // A counting sort over (kind of search, descending cost): stable, so ties keep bird order.
    const levels = MAX_COST + 1;
    this.buckets.fill(0);
    for (let bird = 0; bird < BIRD_COUNT; bird++) {
      const cost = this.costs[bird]!;
      const clamped = cost >= 0 ? Math.min(Math.round(cost), MAX_COST) : 0;
      const bucket = (this.prefixes[bird] === 0 ? 0 : levels) + MAX_COST - clamped;
      this.bucketOf[bird] = bucket;
      this.buckets[bucket]!++;
    }
    let start = 0;
    for (let bucket = 0; bucket < this.buckets.length; bucket++) {
      const count = this.buckets[bucket]!;
      this.buckets[bucket] = start;
      start += count;
    }
    for (let bird = 0; bird < BIRD_COUNT; bird++) this.ranked[this.buckets[this.bucketOf[bird]!]!++] = bird;
    const tilesX = this.width / TILE;
    const blocksPerTileRow = TILE / BLOCK;
    // Costliest blocks first, each to the tile with the least cost so far that has room left.
    this.tileLoads.fill(0);
    this.tileBlocks.fill(0);
    const blockSize = BLOCK * BLOCK;
    for (let block = 0; block < BIRD_COUNT / blockSize; block++) {
      let blockCost = 0;
      for (let lane = 0; lane < blockSize; lane++) blockCost += this.costs[this.ranked[block * blockSize + lane]!]!;
      let tile = -1;
      for (let t = 0; t < this.tileLoads.length; t++) {
        if (this.tileBlocks[t]! < this.blocksPerTile && (tile < 0 || this.tileLoads[t]! < this.tileLoads[tile]!)) tile = t;
      }
      this.blockTile[block] = tile;
      this.blockSlot[block] = this.tileBlocks[tile]!++;
      this.tileLoads[tile] += blockCost;
    }
    for (let rank = 0; rank < BIRD_COUNT; rank++) {
      const bird = this.ranked[rank]!;
      const block = Math.floor(rank / blockSize);
      const lane = rank % blockSize;
      const tile = this.blockTile[block]!;
      const blockInTile = this.blockSlot[block]!;
      const x = (tile % tilesX) * TILE + (blockInTile % blocksPerTileRow) * BLOCK + (lane % BLOCK);
      const y =
        Math.floor(tile / tilesX) * this.tileHeight + Math.floor(blockInTile / blocksPerTileRow) * BLOCK + Math.floor(lane / BLOCK);
      const fragment = y * this.width + x;
      this.order[fragment * 2] = bird;
      this.order[fragment * 2 + 1] = this.prefixes[bird]!;
      this.places[bird * 2] = x;
      this.places[bird * 2 + 1] = y;
    }
  }

  // Back to bird order and the first prefix, as before anything was known.
  forget(): void {
    this.costs.fill(0);
    this.prefixes.fill(FIRST_PREFIX);
    this.arrange();
  }
}
