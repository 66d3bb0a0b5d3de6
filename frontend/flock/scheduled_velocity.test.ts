// @vitest-environment jsdom
// The scheduled velocity pass's background read-backs on a stand-in renderer whose context has
// pixel-pack buffers and fences: when grid and schedule are read, taken up and given up. The
// pass's results themselves are checked in the real engine.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { WebGLRenderTarget, WebGLRenderer } from 'three';
import { GPUComputationRenderer } from 'three/addons/misc/GPUComputationRenderer.js';
import { BIRD_COUNT, TEXTURE_WIDTH } from './constants';
import { createVelocityUniforms } from './flock_computation';
import {
  READBACK_RETRY_FIRST_STEPS,
  READBACK_RETRY_LONGEST_STEPS,
  RESULTS_SHAPE,
  ScheduledVelocityPass,
  floatTarget,
} from './scheduled_velocity';
import { SearchBlocks } from './search_blocks';
import { BlockGl, FakeWebGl2, FencedGl, createFakeRenderer } from './test_fakes';

interface Setup {
  gl: FencedGl;
  gpuCompute: GPUComputationRenderer;
  pass: ScheduledVelocityPass;
  positions: WebGLRenderTarget;
  // One step as the computation runs it: take up, run, start.
  step(): void;
}

function setup(gl: FakeWebGl2 = unsignaled()): Setup {
  const renderer = createFakeRenderer(document.createElement('canvas'), gl) as unknown as WebGLRenderer;
  const gpuCompute = new GPUComputationRenderer(TEXTURE_WIDTH, TEXTURE_WIDTH, renderer);
  const positions = floatTarget(TEXTURE_WIDTH, TEXTURE_WIDTH);
  const pass = new ScheduledVelocityPass(gpuCompute, renderer, createVelocityUniforms(), { del_change: { value: 0 } }, (target) => target === positions);
  const step = () => {
    pass.collectReadbacks();
    pass.run(positions, positions.texture, positions);
    pass.startReadbacks(positions);
  };
  return { gl: gl as FencedGl, gpuCompute, pass, positions, step };
}

function unsignaled(): FencedGl {
  const gl = new FencedGl();
  gl.signaled = false;
  return gl;
}

// A flock in a row along x, 10 apart.
function row(): Float32Array {
  const data = new Float32Array(BIRD_COUNT * 4);
  for (let bird = 0; bird < BIRD_COUNT; bird++) data.set([bird * 10, 0, 0, 1], bird * 4);
  return data;
}

const RESULT_PIXELS = RESULTS_SHAPE.width * RESULTS_SHAPE.height;

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('scheduled velocity pass, background read-backs', () => {
  it('reads the positions after every step and builds the grid from them before the next', () => {
    const { gl, pass, step } = setup();
    gl.delivers.set(TEXTURE_WIDTH, row());
    step();
    expect(gl.readPixels).toHaveBeenCalledTimes(1);
    expect(pass.gridReady).toBe(false);

    // Not yet signaled: nothing taken up, and no second read while one is in flight.
    step();
    expect(pass.gridReady).toBe(false);
    expect(gl.readPixels).toHaveBeenCalledTimes(1);

    gl.signaled = true;
    step();
    expect(pass.gridReady).toBe(true);
    // Birds 0 to 6 (x below 64) are in the first cell, listed first, in order; birds 1024
    // units on (cell 16) fold onto the same slot after them.
    expect(Array.from(pass.grid.birds.subarray(0, 8))).toEqual([0, 1, 2, 3, 4, 5, 6, 103]);
    expect(console.warn).not.toHaveBeenCalled();
  });

  it('reads the costs every fourth step and arranges a new schedule from them', () => {
    const { gl, pass, step } = setup();
    gl.signaled = true;
    // Where each fragment's bird settles: the fragment's number, so the costliest come first.
    const costs = new Float32Array(RESULT_PIXELS * 4);
    for (let fragment = 0; fragment < RESULT_PIXELS; fragment++) costs[fragment * 4 + 3] = fragment + 1;
    gl.delivers.set(RESULTS_SHAPE.width, costs);
    const before = pass.schedule.order.slice();
    for (let i = 0; i < 4; i++) step();
    expect(pass.schedule.order).toEqual(before);
    step();
    expect(pass.schedule.order).not.toEqual(before);
    // The bird of the last fragment settled last: it now has the first fragment.
    expect(pass.schedule.order[0]).toBe(before[(RESULT_PIXELS - 1) * 2]);
    expect(pass.schedule.costs[before[(RESULT_PIXELS - 1) * 2]!]).toBe(RESULT_PIXELS);
  });

  it('leaves the grid unready when the positions read back cannot be placed', () => {
    const { gl, pass, step } = setup();
    gl.signaled = true;
    const positions = row();
    positions[17 * 4 + 1] = NaN;
    gl.delivers.set(TEXTURE_WIDTH, positions);
    step();
    step();
    expect(pass.gridReady).toBe(false);
  });

  it('tries failed read-backs again with back-off, with the grid unready until one arrives', () => {
    const { gl, pass, step } = setup();
    gl.signaled = true;
    gl.delivers.set(TEXTURE_WIDTH, row());
    step();
    step();
    expect(pass.gridReady).toBe(true);

    const reading = gl.readPixels.getMockImplementation()!;
    gl.readPixels.mockImplementation(() => {
      throw new Error('lost');
    });
    // Steps at which a read was tried, over a long run of failures.
    const tries: number[] = [];
    for (let i = 1; i <= 20_000; i++) {
      const before = gl.readPixels.mock.calls.length;
      step();
      if (gl.readPixels.mock.calls.length > before) tries.push(i);
      if (tries.length === 1) expect(pass.gridReady).toBe(false);
    }
    expect(pass.gridReady).toBe(false);
    const gaps = tries.slice(1).map((t, i) => t - tries[i]!);
    expect(gaps.slice(0, 3)).toEqual([READBACK_RETRY_FIRST_STEPS, 2 * READBACK_RETRY_FIRST_STEPS, 4 * READBACK_RETRY_FIRST_STEPS]);
    expect(gaps.at(-1)).toBe(READBACK_RETRY_LONGEST_STEPS);
    expect(console.warn).toHaveBeenCalledTimes(1);
    expect(console.warn).toHaveBeenCalledWith('Velocity schedule read-back failed; trying again later:', expect.any(Error));
    // The buffers that failed are let go, and new ones made for the next try.
    expect(gl.deleteBuffer.mock.calls.length).toBeGreaterThanOrEqual(2 * tries.length);

    // The GPU reads again: the next try brings the grid back.
    gl.readPixels.mockImplementation(reading);
    for (let i = 0; i < READBACK_RETRY_LONGEST_STEPS + 2; i++) step();
    expect(pass.gridReady).toBe(true);
  });

  it('does without read-backs on a context without fences, silently', () => {
    const gl = new FakeWebGl2();
    const { pass, step } = setup(gl);
    for (let i = 0; i < 6; i++) step();
    expect(gl.readPixels).not.toHaveBeenCalled();
    expect(pass.gridReady).toBe(false);
    expect(console.warn).not.toHaveBeenCalled();
  });

  it('frees its read-back buffers and fences on dispose', () => {
    const { gl, pass, step } = setup();
    step();
    pass.dispose();
    expect(gl.deleteBuffer).toHaveBeenCalledTimes(2);
    expect(gl.deleteSync).toHaveBeenCalledTimes(1);
  });
});

describe('scheduled velocity pass, the grid entries pass', () => {
  // Each case ends with the step whose draws are counted: entries, scheduled birds and gather,
  // or the last two alone when the entries come from the snapshot.
  const cases: { name: string; blocks: boolean; entriesPass: boolean; before(setup: Setup): void }[] = [
    { name: 'a grid read after a step, arriving before the next', blocks: true, entriesPass: false, before: ({ step }) => step() },
    {
      name: 'a grid arriving a step late',
      blocks: true,
      entriesPass: true,
      before: ({ gl, step }) => {
        gl.signaled = false;
        step();
        step();
        gl.signaled = true;
      },
    },
    {
      name: 'the state written through the compute helper after the read',
      blocks: true,
      entriesPass: true,
      before: ({ gpuCompute, positions, step }) => {
        step();
        gpuCompute.renderTexture(positions.texture, positions);
      },
    },
    {
      name: 'the step after one that took the entries from the snapshot, no new grid yet',
      blocks: true,
      entriesPass: true,
      before: ({ gl, step }) => {
        step();
        step();
        gl.signaled = false;
      },
    },
    { name: 'a grid refreshed at once', blocks: true, entriesPass: false, before: ({ pass, positions }) => pass.refreshNow(positions) },
    { name: 'no room for uniform blocks', blocks: false, entriesPass: true, before: ({ step }) => step() },
  ];

  // The positions come from the snapshot exactly when the entries do; without blocks the searches
  // read the state's texture.
  it.each(cases)('$name: entries pass $entriesPass', ({ blocks, entriesPass, before }) => {
    const gl = blocks ? new BlockGl() : new FencedGl();
    gl.delivers.set(TEXTURE_WIDTH, row());
    const setup_ = setup(gl);
    before(setup_);
    const draws = vi.spyOn(setup_.gpuCompute, 'doRenderTarget');
    const copied = vi.spyOn(SearchBlocks.prototype, 'copyPositions');
    const uploaded = vi.spyOn(SearchBlocks.prototype, 'uploadPositions');
    setup_.step();
    expect(setup_.pass.gridReady).toBe(true);
    expect(draws).toHaveBeenCalledTimes(entriesPass ? 3 : 2);
    expect(setup_.pass.tookSnapshotEntries).toBe(!entriesPass);
    expect([copied.mock.calls.length, uploaded.mock.calls.length]).toEqual(!blocks ? [0, 0] : entriesPass ? [1, 0] : [0, 1]);
  });

  it('counts only draws into the state as writes', () => {
    const { gl, gpuCompute, pass, step } = setup(new BlockGl());
    gl.delivers.set(TEXTURE_WIDTH, row());
    step();
    const elsewhere = floatTarget(TEXTURE_WIDTH, TEXTURE_WIDTH);
    gpuCompute.renderTexture(elsewhere.texture, elsewhere);
    step();
    expect(pass.tookSnapshotEntries).toBe(true);
  });

  it('puts the entries and positions of the snapshot into their blocks, as the copies would', () => {
    const gl = new BlockGl();
    const positions = row();
    positions[5 * 4 + 3] = 0.25;
    gl.delivers.set(TEXTURE_WIDTH, positions);
    const { pass, step } = setup(gl);
    step();
    gl.bufferSubData.mockClear();
    step();
    const uploads = gl.bufferSubData.mock.calls.map(([, , data]) => Array.from(data as Float32Array));
    expect(uploads).toContainEqual(Array.from(positions));
    const entries = uploads.find((data) => data.length === BIRD_COUNT * 4 && data.some((value, i) => value !== positions[i]))!;
    for (const entry of [0, 7, 4095]) {
      const bird = pass.grid.birds[entry]!;
      expect(entries.slice(entry * 4, entry * 4 + 4)).toEqual([...positions.subarray(bird * 4, bird * 4 + 3), bird]);
    }
  });
});
