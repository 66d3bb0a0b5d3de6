// The velocity pass as the running flock takes it: the same per-bird computation as the plain pass,
// run in an order that groups birds of similar cost, with stragglers served from a grid of cells; a
// gather pass puts every result at its bird's texel and moves the bird, writing the whole next
// state. Schedule and grid come from read-backs that arrive a frame later and are kept fresh in the
// background; neither can change a result, only the time it takes: the entries pass also measures
// how far the birds have moved since the grid's snapshot, and the velocity pass reaches that much
// farther (or searches in bird order). The grid's entries carry their birds' positions of the step,
// and the searches read those, the positions and the grid's slots from uniform blocks
// (search_blocks.ts) where the context holds them: the same values, read more cheaply. Where
// nothing can have written the state since the grid's snapshot was read (the usual case: a grid
// read after a step arrives before the next), the snapshot is that state: the entries are made
// from it on the CPU and its positions go into their block as they are, so neither the entries
// pass nor the copy of the positions on the GPU runs. Each costs more than its upload, and the
// copy also makes the page wait for the GPU.
//
// Everything this pass creates is owned here and released by dispose().
import {
  DataTexture,
  FloatType,
  NearestFilter,
  RGBAFormat,
  RGFormat,
  RedFormat,
  WebGLRenderTarget,
  type IUniform,
  type ShaderMaterial,
  type Texture,
  type WebGLRenderer,
} from 'three';
import type { GPUComputationRenderer } from 'three/addons/misc/GPUComputationRenderer.js';
import flockBirdChunk from '../shaders/flock_bird.glsl?raw';
import gridEntriesShader from '../shaders/grid_entries.glsl?raw';
import searchBlocksChunk from '../shaders/search_blocks.glsl?raw';
import positionStepChunk from '../shaders/position_step.glsl?raw';
import gatherShader from '../shaders/velocity_gather.glsl?raw';
import scheduledShader from '../shaders/velocity_scheduled.glsl?raw';
import { Backoff } from './backoff';
import { BIRD_COUNT, TEXTURE_WIDTH, ZONE_RADIUS, zoneDefines } from './constants';
import { GRID_MARGIN, GRID_SLOT_COUNT, NeighbourGrid, gridDefines } from './neighbour_grid';
import { SearchBlocks } from './search_blocks';
import { TargetReadback } from './target_readback';
import { VelocitySchedule } from './velocity_schedule';

// The samplers of the state before the step, declared as the compute helper declares them.
export const STATE_SAMPLERS = 'uniform sampler2D PositionTexture;\nuniform sampler2D VeloctiyTexture;\n';

// Shape of the target the scheduled pass writes: 4096 fragments in eight tiles of 64 × 8, which
// the rasteriser's threads share (a 64 × 64 target would be one tile, for one thread).
export const RESULTS_SHAPE = { width: 512, height: 8 } as const;
// Steps between cost read-backs for a new schedule (after the last one was taken up).
const SCHEDULE_STEPS = 4;
// After a failed read-back: steps before the first retry (about a second), and the longest wait
// the doubling reaches (about a minute).
export const READBACK_RETRY_FIRST_STEPS = 60;
export const READBACK_RETRY_LONGEST_STEPS = 3600;

// How far the birds are taken to have moved since the grid's snapshot when a search in the grid
// is priced; the pass itself reaches as far as they really moved.
const PRICED_DRIFT = 3;
// The reach a bird's search in the grid is priced at: the zone, the margin and that drift.
const PRICED_REACH = ZONE_RADIUS + GRID_MARGIN + PRICED_DRIFT;

// A float target as the compute helper makes them: RGBA, nearest texels, no depth.
export function floatTarget(width: number, height: number): WebGLRenderTarget {
  return new WebGLRenderTarget(width, height, {
    format: RGBAFormat,
    type: FloatType,
    minFilter: NearestFilter,
    magFilter: NearestFilter,
    depthBuffer: false,
  });
}

function floatTexture(data: Float32Array, width: number, height: number, format: typeof RedFormat | typeof RGFormat | typeof RGBAFormat): DataTexture {
  const texture = new DataTexture(data, width, height, format, FloatType);
  texture.needsUpdate = true;
  return texture;
}

export class ScheduledVelocityPass {
  readonly schedule: VelocitySchedule;
  readonly grid = new NeighbourGrid();

  private readonly uniforms: Record<string, IUniform>;
  private readonly material: ShaderMaterial;
  private readonly gather: ShaderMaterial;
  private readonly entries: ShaderMaterial;
  private readonly results: WebGLRenderTarget;
  // The grid's entries with the positions of the state a run reads, and a row after them whose
  // first texel holds the drift since the grid's snapshot.
  private readonly entriesTarget: WebGLRenderTarget;
  // The positions the grid was built from, as read back: uploaded from the grid's copy rather
  // than copied on the GPU at every step, since a pass costs more than the upload.
  private readonly snapshot: DataTexture;
  private readonly order: DataTexture;
  private readonly places: DataTexture;
  private readonly gridSlots: DataTexture;
  private readonly gridBirds: DataTexture;
  private gridReadback: TargetReadback | null = null;
  private costReadback: TargetReadback | null = null;
  // Read-backs that failed are tried again after this, counted in steps.
  private readonly retry = new Backoff(READBACK_RETRY_FIRST_STEPS, READBACK_RETRY_LONGEST_STEPS);
  private steps = 0;
  private stepsSinceSchedule = 0;
  // What the searches read, as uniform blocks; null: they read the textures.
  private readonly blocks: SearchBlocks | null;
  // What a bird's search in the grid would cost, by the grid's snapshot.
  private readonly searchCost = (bird: number) => this.grid.searchCost(bird, PRICED_REACH);
  // Draws through the compute helper into the state's textures. The grid's snapshot is the
  // state a run reads only if none came between the read and the run.
  private stateWrites = 0;
  // The count when the grid's read-back started, and when the grid's snapshot was taken.
  private gridReadWrites = -1;
  private snapshotWrites = -1;
  // The grid's entries made from the snapshot, as the entries pass would write them.
  private readonly snapshotEntries = new Float32Array(BIRD_COUNT * 4);
  private readonly restoreHelper: () => void;

  constructor(
    private readonly gpuCompute: GPUComputationRenderer,
    private readonly renderer: WebGLRenderer,
    velocityUniforms: Record<string, IUniform>,
    positionUniforms: Record<string, IUniform>,
    // Whether a target writes the state a run reads (any of its textures).
    writesState: (target: WebGLRenderTarget) => boolean,
    private readonly shape: { width: number; height: number } = RESULTS_SHAPE,
  ) {
    this.restoreHelper = this.countStateWrites(gpuCompute, writesState);
    this.blocks = SearchBlocks.create(renderer);
    this.schedule = new VelocitySchedule(shape.width, shape.height);
    this.order = floatTexture(this.schedule.order, shape.width, shape.height, RGFormat);
    this.places = floatTexture(this.schedule.places, TEXTURE_WIDTH, TEXTURE_WIDTH, RGFormat);
    this.gridSlots = floatTexture(this.grid.slots, GRID_SLOT_COUNT / TEXTURE_WIDTH, TEXTURE_WIDTH, RGFormat);
    this.gridBirds = floatTexture(this.grid.birds, TEXTURE_WIDTH, TEXTURE_WIDTH, RedFormat);

    this.results = floatTarget(shape.width, shape.height);
    this.entriesTarget = floatTarget(TEXTURE_WIDTH, TEXTURE_WIDTH + 1);
    this.snapshot = floatTexture(this.grid.positions, TEXTURE_WIDTH, TEXTURE_WIDTH, RGBAFormat);

    // The velocity uniforms are shared with the plain pass: the drivers set both at once.
    this.uniforms = {
      ...velocityUniforms,
      PositionTexture: { value: null },
      VeloctiyTexture: { value: null },
      birdOrder: { value: this.order },
      gridSlots: { value: this.gridSlots },
      gridEntries: { value: this.entriesTarget.texture },
      gridReady: { value: false },
      gridMoved: { value: true },
      scanPrefix: { value: -1 },
    };
    this.material = this.program(this.scheduledSource(), this.uniforms, SearchBlocks.defines(this.blocks));
    // The move reads the state before the step, as the scheduled program does, and the position
    // pass's own step length.
    this.gather = this.program(STATE_SAMPLERS + positionStepChunk + gatherShader, {
      scheduledVelocity: { value: this.results.texture },
      birdPlaces: { value: this.places },
      PositionTexture: this.uniforms['PositionTexture']!,
      VeloctiyTexture: this.uniforms['VeloctiyTexture']!,
      del_change: positionUniforms['del_change']!,
    });
    this.entries = this.program(gridEntriesShader, {
      PositionTexture: { value: null },
      gridBirds: { value: this.gridBirds },
      gridSnapshot: { value: this.snapshot },
    });
  }

  // This pass's programs with the targets they write, to build them ahead of their first use.
  programs(): { name: string; material: ShaderMaterial; target: WebGLRenderTarget }[] {
    return [
      { name: 'scheduled velocity program', material: this.material, target: this.results },
      { name: 'gather program', material: this.gather, target: this.entriesTarget },
      { name: 'grid entries program', material: this.entries, target: this.entriesTarget },
    ];
  }

  get gridReady(): boolean {
    return this.uniforms['gridReady']!.value as boolean;
  }

  // Whether the last run took the grid's entries and the positions from the grid's snapshot
  // (nothing had written the state since it was read), rather than from the entries pass and a
  // copy of the state.
  get tookSnapshotEntries(): boolean {
    return !(this.uniforms['gridMoved']!.value as boolean);
  }

  // Birds searched in bird order before the grid, for every bird; -1 (the default) lets each
  // bird's schedule decide. Any value gives the same results.
  set scanPrefix(birds: number) {
    this.uniforms['scanPrefix']!.value = birds;
  }

  get scanPrefix(): number {
    return this.uniforms['scanPrefix']!.value as number;
  }

  // Writes the next state of the state `positions`, `velocity` into `output`: the new velocities,
  // each at its bird's texel with w = 1 (or, with another `program` made by variant(), what that
  // one writes), and, when `output` has a second texture, the moved positions into that.
  run(positions: WebGLRenderTarget, velocity: Texture, output: WebGLRenderTarget, program: ShaderMaterial = this.material): void {
    const position = positions.texture;
    const blocks = this.blocks;
    const unmoved = this.gridReady && blocks !== null && this.snapshotWrites === this.stateWrites;
    this.uniforms['gridMoved']!.value = !unmoved;
    if (unmoved) {
      this.uploadSnapshot(blocks);
    } else {
      if (this.gridReady) {
        this.entries.uniforms['PositionTexture']!.value = position;
        this.gpuCompute.doRenderTarget(this.entries, this.entriesTarget);
        blocks?.copyEntries(this.entriesTarget, TEXTURE_WIDTH);
      }
      blocks?.copyPositions(positions);
    }
    this.uniforms['PositionTexture']!.value = position;
    this.uniforms['VeloctiyTexture']!.value = velocity;
    blocks?.bindFor(program, this.results);
    this.gpuCompute.doRenderTarget(program, this.results);
    this.gpuCompute.doRenderTarget(this.gather, output);
  }

  // Before a step: takes up the read-backs that have arrived. A grid read that arrives at once
  // holds the state the last step wrote, which this step reads (no drift yet); one that arrives
  // later is a few steps old, and the drift the entries pass measures covers the difference.
  collectReadbacks(): void {
    if (!this.retry.ready(this.steps)) return;
    try {
      let arrived = false;
      if (this.gridReadback?.pending && this.gridReadback.collect()) {
        this.applyGrid(this.gridReadback.data, this.gridReadWrites);
        arrived = true;
      }
      if (this.costReadback?.pending && this.costReadback.collect()) {
        this.applySchedule(this.costReadback.data);
        arrived = true;
      }
      if (arrived) this.retry.succeeded();
    } catch (error) {
      this.readbacksFailed(error);
    }
  }

  // After a step: starts a read-back of `positions` (the state it wrote) for the next grid,
  // and every few steps one of the costs for the next schedule.
  startReadbacks(positions: WebGLRenderTarget): void {
    this.steps++;
    if (!this.retry.ready(this.steps)) return;
    try {
      this.gridReadback ??= TargetReadback.create(this.renderer, TEXTURE_WIDTH, TEXTURE_WIDTH);
      this.costReadback ??= TargetReadback.create(this.renderer, this.shape.width, this.shape.height);
      const grid = this.gridReadback;
      const costs = this.costReadback;
      if (!grid || !costs) return;
      if (!grid.pending) {
        grid.start(this.renderer, positions);
        this.gridReadWrites = this.stateWrites;
      }
      if (!costs.pending && ++this.stepsSinceSchedule >= SCHEDULE_STEPS) {
        this.stepsSinceSchedule = 0;
        costs.start(this.renderer, this.results);
      }
    } catch (error) {
      this.readbacksFailed(error);
    }
  }

  // The same refresh at once, waiting for the GPU: from the costs of the last run and from
  // `positions`. For tests and the benchmark.
  refreshNow(positions: WebGLRenderTarget): void {
    this.gridReadback?.cancel();
    this.costReadback?.cancel();
    const snapshot = new Float32Array(BIRD_COUNT * 4);
    const results = new Float32Array(BIRD_COUNT * 4);
    this.renderer.readRenderTargetPixels(positions, 0, 0, TEXTURE_WIDTH, TEXTURE_WIDTH, snapshot);
    this.renderer.readRenderTargetPixels(this.results, 0, 0, this.shape.width, this.shape.height, results);
    this.applyGrid(snapshot, this.stateWrites);
    this.applySchedule(results);
  }

  // Drops grid and schedule: bird order, no grid. Results stay the same.
  forget(): void {
    this.gridReadback?.cancel();
    this.costReadback?.cancel();
    this.schedule.forget();
    this.order.needsUpdate = true;
    this.places.needsUpdate = true;
    this.uniforms['gridReady']!.value = false;
  }

  dispose(): void {
    this.restoreHelper();
    this.disposeReadbacks();
    this.blocks?.dispose();
    for (const material of [this.material, this.gather, this.entries]) material.dispose();
    for (const target of [this.results, this.entriesTarget]) target.dispose();
    for (const texture of [this.order, this.places, this.gridSlots, this.gridBirds, this.snapshot]) texture.dispose();
  }

  // A new schedule from what the current one read back.
  private applySchedule(results: Float32Array): void {
    this.schedule.readCosts(results, this.searchCost);
    this.schedule.arrange();
    this.order.needsUpdate = true;
    this.places.needsUpdate = true;
  }

  // A new grid from the snapshot, which holds the state as it was at `writes` draws into the
  // state; the entries pass measures the drift against it once the state may have moved.
  private applyGrid(snapshot: Float32Array, writes: number): void {
    const built = this.grid.build(snapshot);
    if (built) {
      this.gridSlots.needsUpdate = true;
      this.gridBirds.needsUpdate = true;
      this.blocks?.uploadSlots(this.grid.slots);
      this.snapshot.needsUpdate = true;
      this.snapshotWrites = writes;
    }
    this.uniforms['gridReady']!.value = built;
  }

  // The grid's entries made from the snapshot and its positions into their blocks, as the copies
  // of the entries pass's target and of the state would put them there.
  private uploadSnapshot(blocks: SearchBlocks): void {
    const { birds, positions } = this.grid;
    const entries = this.snapshotEntries;
    for (let entry = 0; entry < BIRD_COUNT; entry++) {
      const bird = birds[entry]!;
      entries[entry * 4] = positions[bird * 4]!;
      entries[entry * 4 + 1] = positions[bird * 4 + 1]!;
      entries[entry * 4 + 2] = positions[bird * 4 + 2]!;
      entries[entry * 4 + 3] = bird;
    }
    blocks.uploadEntries(entries);
    blocks.uploadPositions(positions);
  }

  // Counts the helper's draws into the state; gives what undoes that.
  private countStateWrites(gpuCompute: GPUComputationRenderer, writesState: (target: WebGLRenderTarget) => boolean): () => void {
    const draw = gpuCompute.doRenderTarget;
    gpuCompute.doRenderTarget = (material, output) => {
      if (writesState(output)) this.stateWrites++;
      draw.call(gpuCompute, material, output);
    };
    return () => {
      gpuCompute.doRenderTarget = draw;
    };
  }

  // Failed read-backs are tried again with back-off, on new buffers. Until a grid arrives again
  // the pass searches without one, which costs time only; the schedule stays, as any order gives
  // the same results.
  private readbacksFailed(error: unknown): void {
    if (this.retry.failed(this.steps)) console.warn('Velocity schedule read-back failed; trying again later:', error);
    this.uniforms['gridReady']!.value = false;
    this.disposeReadbacks();
  }

  private disposeReadbacks(): void {
    this.gridReadback?.dispose();
    this.costReadback?.dispose();
    this.gridReadback = null;
    this.costReadback = null;
  }

  // The scheduled program with more definitions, on this pass's uniforms, for run(); the caller
  // disposes it.
  variant(defines: Record<string, string>): ShaderMaterial {
    return this.program(this.scheduledSource(), this.uniforms, { ...SearchBlocks.defines(this.blocks), ...defines });
  }

  private scheduledSource(): string {
    return STATE_SAMPLERS + searchBlocksChunk + flockBirdChunk + scheduledShader;
  }

  private program(source: string, uniforms: Record<string, IUniform>, defines: Record<string, string> = {}): ShaderMaterial {
    const material = this.gpuCompute.createShaderMaterial(source, uniforms);
    Object.assign(material.defines, zoneDefines(), gridDefines(), defines);
    return material;
  }
}
