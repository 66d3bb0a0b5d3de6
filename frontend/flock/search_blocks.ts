// The uniform blocks the scheduled velocity pass's searches read (search_blocks.glsl): the
// positions of the state before the step, the grid's entries and its slots. All three or none:
// without them the searches read the textures, which hold the same values.
import type { ShaderMaterial, WebGLRenderTarget, WebGLRenderer } from 'three';
import { BIRD_COUNT } from './constants';
import { GRID_SLOT_COUNT } from './neighbour_grid';
import { UniformBlock } from './uniform_block';

const VEC4_BYTES = 4 * Float32Array.BYTES_PER_ELEMENT;

export class SearchBlocks {
  private constructor(
    private readonly positions: UniformBlock,
    private readonly entries: UniformBlock,
    private readonly slots: UniformBlock,
  ) {}

  // Null where the context has no room for them.
  static create(renderer: WebGLRenderer): SearchBlocks | null {
    const positions = UniformBlock.create(renderer, 'BirdPositions', BIRD_COUNT * VEC4_BYTES, 0);
    const entries = UniformBlock.create(renderer, 'GridEntries', BIRD_COUNT * VEC4_BYTES, 1);
    const slots = UniformBlock.create(renderer, 'GridSlots', (GRID_SLOT_COUNT / 2) * VEC4_BYTES, 2);
    if (positions && entries && slots) return new SearchBlocks(positions, entries, slots);
    for (const block of [positions, entries, slots]) block?.dispose();
    return null;
  }

  // The definitions a program that reads the blocks needs, or, without blocks, those that keep
  // its searches on the textures.
  static defines(blocks: SearchBlocks | null): Record<string, string> {
    return blocks
      ? { SEARCH_BLOCK_BIRDS: String(BIRD_COUNT), SEARCH_BLOCK_SLOTS: String(GRID_SLOT_COUNT) }
      : { SEARCH_FROM_TEXTURES: '' };
  }

  // The positions a run reads, from their target.
  copyPositions(target: WebGLRenderTarget): void {
    this.positions.copyFrom(target);
  }

  // The same, from a copy on the CPU of what the target holds.
  uploadPositions(positions: Float32Array): void {
    this.positions.upload(positions);
  }

  // The grid's entries, from the first `rows` rows of the target the entries pass wrote.
  copyEntries(target: WebGLRenderTarget, rows: number): void {
    this.entries.copyFrom(target, rows);
  }

  // The same, made on the CPU.
  uploadEntries(entries: Float32Array): void {
    this.entries.upload(entries);
  }

  // The grid's slots, two floats each, as the grid holds them.
  uploadSlots(slots: Float32Array): void {
    this.slots.upload(slots);
  }

  bindFor(material: ShaderMaterial, target: WebGLRenderTarget): void {
    for (const block of [this.positions, this.entries, this.slots]) block.bindFor(material, target);
  }

  dispose(): void {
    for (const block of [this.positions, this.entries, this.slots]) block.dispose();
  }
}
