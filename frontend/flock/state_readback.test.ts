// @vitest-environment jsdom
// The periodic copy of the flock's state on a stand-in renderer whose context has fences: how
// often it reads, when the copy changes, and how a failing read is tried again.
import type { WebGLRenderTarget, WebGLRenderer } from 'three';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BIRD_COUNT, TEXTURE_WIDTH } from './constants';
import { STATE_READBACK_INTERVAL_MS, STATE_RETRY_FIRST_MS, STATE_RETRY_LONGEST_MS, StateReadback } from './state_readback';
import { FakeWebGl2, FencedGl, createFakeRenderer } from './test_fakes';

const FRAME_MS = 16;

function setup(gl: FakeWebGl2 = new FencedGl()) {
  const renderer = createFakeRenderer(document.createElement('canvas'), gl);
  const target = {} as WebGLRenderTarget;
  const state = new StateReadback({
    renderer: () => renderer as unknown as WebGLRenderer,
    positionTarget: () => target,
    velocityTarget: () => target,
  });
  let now = 0;
  // Runs frames until `until` on the view clock; returns the times reads were started.
  const run = (until: number): number[] => {
    const starts: number[] = [];
    for (; now <= until; now += FRAME_MS) {
      const before = gl.readPixels.mock.calls.length;
      state.update(now);
      if (gl.readPixels.mock.calls.length > before) starts.push(now);
    }
    return starts;
  };
  return { gl: gl as FencedGl, renderer, state, run };
}

const filled = (value: number) => new Float32Array(BIRD_COUNT * 4).fill(value);

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('state read-back', () => {
  it('reads both targets every half second and takes the copy up once the fences signal', () => {
    const { gl, state, run } = setup();
    gl.delivers.set(TEXTURE_WIDTH, filled(7));
    const starts = run(2000);
    // A read per interval, at the first frame it is due.
    expect(starts).toEqual([0, 512, 1024, 1536]);
    expect(gl.readPixels.mock.calls.length).toBe(2 * starts.length);
    expect(state.generation).toBe(4);
    expect(state.takenAt).toBe(1536);
    expect(state.positions[5]).toBe(7);
    expect(state.velocities[5]).toBe(7);
    expect(STATE_READBACK_INTERVAL_MS).toBeLessThanOrEqual(1000);
  });

  it('keeps the copy while the GPU has not written the read, and reads again only after it arrived', () => {
    const { gl, state, run } = setup();
    gl.signaled = false;
    run(3000);
    expect(gl.readPixels).toHaveBeenCalledTimes(2);
    expect(state.takenAt).toBeNull();
    gl.signaled = true;
    run(3016);
    expect(state.takenAt).toBe(0);
  });

  it('a request reads at once, whatever the interval', () => {
    const { gl, state, run } = setup();
    run(100);
    expect(gl.readPixels).toHaveBeenCalledTimes(2);
    expect(state.request(105)).toBe(true);
    expect(gl.readPixels).toHaveBeenCalledTimes(4);
    run(112);
    expect(state.takenAt).toBe(105);
  });

  it('without fences reads nothing in the background and says so to a request', () => {
    const { gl, state, run } = setup(new FakeWebGl2());
    expect(run(2000)).toEqual([]);
    expect(state.request(0)).toBe(false);
    expect(gl.createBuffer).not.toHaveBeenCalled();
  });

  it('tries a failing read again with back-off, never giving up, and keeps the last copy meanwhile', () => {
    const { gl, state, run } = setup();
    gl.delivers.set(TEXTURE_WIDTH, filled(3));
    run(FRAME_MS);
    expect(state.positions[0]).toBe(3);
    const reading = gl.readPixels.getMockImplementation()!;
    gl.readPixels.mockImplementation(() => {
      throw new Error('lost');
    });
    const tries = run(120_000);
    expect(state.failing).toBe(true);
    expect(state.positions[0]).toBe(3);
    // Failing buffers are dropped and made anew for the next try.
    expect(gl.deleteBuffer).toHaveBeenCalled();
    const gaps = tries.slice(1).map((t, i) => t - tries[i]!);
    expect(gaps[0]).toBeGreaterThanOrEqual(STATE_RETRY_FIRST_MS);
    expect(gaps[1]).toBeGreaterThanOrEqual(2 * STATE_RETRY_FIRST_MS);
    expect(Math.max(...gaps)).toBeLessThan(STATE_RETRY_LONGEST_MS + FRAME_MS);
    expect(gaps.at(-1)).toBeGreaterThanOrEqual(STATE_RETRY_LONGEST_MS);
    // One warning for the run of failures.
    expect(console.warn).toHaveBeenCalledTimes(1);

    gl.readPixels.mockImplementation(reading);
    gl.delivers.set(TEXTURE_WIDTH, filled(9));
    run(200_000);
    expect(state.failing).toBe(false);
    expect(state.positions[0]).toBe(9);
  });

  it('a synchronous read replaces the copy at once; one that fails leaves it as it was', () => {
    const { renderer, state } = setup();
    renderer.readRenderTargetPixels.mockImplementation((_t: unknown, _x: number, _y: number, _w: number, _h: number, into: Float32Array) => into.fill(4));
    state.readNow(50);
    expect([state.positions[0], state.velocities[0], state.takenAt]).toEqual([4, 4, 50]);
    let calls = 0;
    renderer.readRenderTargetPixels.mockImplementation((_t: unknown, _x: number, _y: number, _w: number, _h: number, into: Float32Array) => {
      if (++calls === 2) throw new Error('lost');
      into.fill(5);
    });
    expect(() => state.readNow(60)).toThrow('lost');
    expect([state.positions[0], state.takenAt]).toEqual([4, 50]);
  });
});
