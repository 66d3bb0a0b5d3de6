// @vitest-environment jsdom
// The flock view's lifecycle and frame loop with fake timers, fake observers and a stand-in
// renderer; the GPU passes themselves are exercised in the real engine.
import { PerspectiveCamera, Scene } from 'three';
import { BIRD_COUNT, TEXTURE_WIDTH } from './constants';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FlockComputation } from './flock_computation';
import { FlockSimulation, STILL_FRAMES, groundHeight } from './flock_simulation';
import {
  FakeIntersectionObserver,
  FakeResizeObserver,
  FakeWebGl2,
  FencedGl,
  createFlockDocument,
  fakeRendererFactory,
  installObservers,
  stubCanvasContexts,
  type FakeRenderer,
} from './test_fakes';

interface Probe {
  flock: FlockSimulation;
  renderers: FakeRenderer[];
  container: HTMLElement;
}

function createFlock(size = { width: 800, height: 600 }): Probe {
  const container = createFlockDocument(size);
  const renderers: FakeRenderer[] = [];
  const flock = new FlockSimulation('.flock', { createRenderer: fakeRendererFactory(renderers) });
  return { flock, renderers, container };
}

// The same on a context with fences, where the read-backs run in the background.
function createFencedFlock(): Probe {
  const container = createFlockDocument({ width: 800, height: 600 });
  const renderers: FakeRenderer[] = [];
  const flock = new FlockSimulation('.flock', { createRenderer: fakeRendererFactory(renderers, () => new FencedGl()) });
  return { flock, renderers, container };
}

// Frames drawn of the scene (compute passes also render, into their targets).
function sceneDraws(renderer: FakeRenderer): number {
  return renderer.render.mock.calls.filter(([object]) => object instanceof Scene).length;
}

// Runs init to completion under fake timers, and the frames that show the seeded flock before
// the first step: the flock steps every frame from here on.
async function initFlock(probe: Probe): Promise<void> {
  await probe.flock.init();
  await vi.advanceTimersByTimeAsync(16 * (STILL_FRAMES - 1));
}

// Counts compute steps from here on.
function countSteps(flock: FlockSimulation): { steps: () => number } {
  const spy = vi.spyOn(flock['computation']!, 'step');
  return { steps: () => spy.mock.calls.length };
}

const resizeObserver = () => FakeResizeObserver.instances[0]!;
const intersectionObserver = () => FakeIntersectionObserver.instances[0]!;
const loopScheduled = (flock: FlockSimulation) => flock['animationFrameId'] !== null;

beforeEach(() => {
  vi.useFakeTimers();
  installObservers();
  stubCanvasContexts();
  vi.stubGlobal('WebGL2RenderingContext', FakeWebGl2);
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  document.body.className = '';
});

describe('ground height', () => {
  it.each([0.5, 4 / 3, 16 / 9, 3])('is -404.734 at aspect %d', (aspect) => {
    const camera = new PerspectiveCamera(75, aspect, 1, 3000);
    camera.position.set(0, -403.2, -512);
    camera.lookAt(0, 0, 0);
    expect(groundHeight(camera)).toBeCloseTo(-404.734, 3);
  });

  it('is set by init, with the camera looking at the origin from (0, -403.2, -512)', async () => {
    const probe = createFlock({ width: 1024, height: 768 });
    await initFlock(probe);
    expect(probe.flock._groundY).toBeCloseTo(-404.734, 3);
    const camera = probe.flock['camera']!;
    expect(camera.position.toArray()).toEqual([0, -403.2, -512]);
    expect([camera.fov, camera.near, camera.far, camera.aspect]).toEqual([75, 1, 3000, 1024 / 768]);
  });
});

describe('construction and init', () => {
  it('throws when no element matches the selector', () => {
    createFlockDocument({ width: 10, height: 10 });
    expect(() => new FlockSimulation('.nowhere')).toThrow('Flock container ".nowhere" not found');
  });

  it('builds the renderer on its canvas, sized to the container, and starts the loop', async () => {
    const probe = createFlock({ width: 800, height: 600 });
    await initFlock(probe);
    const renderer = probe.renderers[0]!;
    expect(renderer.setClearColor).toHaveBeenCalledWith(0xfafafa);
    expect(renderer.setSize).toHaveBeenCalledWith(800, 600, false);
    expect(renderer.setPixelRatio).toHaveBeenCalledWith(1);
    expect(renderer.domElement.parentElement).toBe(probe.container);
    expect(renderer.domElement.style.cssText).toBe('width: 100%; height: 100%; display: block;');
    expect(loopScheduled(probe.flock)).toBe(true);
    expect(sceneDraws(renderer)).toBe(1);
  });

  it('caps the pixel ratio at 2', async () => {
    vi.stubGlobal('devicePixelRatio', 3);
    const probe = createFlock();
    await initFlock(probe);
    expect(probe.renderers[0]!.setPixelRatio).toHaveBeenCalledWith(2);
  });

  it('waits for a zero-size container however long that takes', async () => {
    const size = { width: 0, height: 0 };
    const container = createFlockDocument(size);
    const renderers: FakeRenderer[] = [];
    const flock = new FlockSimulation('.flock', { createRenderer: fakeRendererFactory(renderers) });
    let done = false;
    void flock.init().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(done).toBe(false);
    expect(renderers).toHaveLength(0);

    container.getBoundingClientRect = () => ({ width: 320, height: 200 }) as DOMRect;
    await vi.advanceTimersByTimeAsync(20);
    expect(done).toBe(true);
    expect(renderers[0]!.setSize).toHaveBeenCalledWith(320, 200, false);
  });

  it.each([
    ['no WebGL at all', { webgl2: false, webgl: false }, 'no-webgl2'],
    ['only WebGL1', { webgl2: false, webgl: true }, 'no-webgl2'],
  ])('with %s, fails init and says so in the window and the log', async (_case, contexts, kind) => {
    vi.restoreAllMocks();
    stubCanvasContexts(contexts);
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const container = createFlockDocument({ width: 800, height: 600 });
    const renderers: FakeRenderer[] = [];
    const flock = new FlockSimulation('.flock', { createRenderer: fakeRendererFactory(renderers) });
    await expect(flock.init()).rejects.toMatchObject({ kind });
    expect(renderers).toEqual([]);
    expect(container.querySelector('.flock-failure')?.textContent).toContain('The flock needs WebGL 2');
    expect(error).toHaveBeenCalledWith(expect.stringMatching(/^No flock: The flock needs WebGL 2.*libgl1-mesa-dri/));
    expect(flock.failure?.kind).toBe(kind);
    expect(loopScheduled(flock)).toBe(false);
  });

  it('a renderer that cannot be made counts as no WebGL 2, with its reason', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const container = createFlockDocument({ width: 800, height: 600 });
    const flock = new FlockSimulation('.flock', {
      createRenderer: () => {
        throw new Error('Error creating WebGL context.');
      },
    });
    await expect(flock.init()).rejects.toMatchObject({ kind: 'no-webgl2', detail: 'Error creating WebGL context.' });
    expect(container.querySelector('.flock-failure')).not.toBeNull();
    expect(error).toHaveBeenCalledTimes(1);
  });

  it('takes up the renderer prepared before it; one that could not be made is tried again and reported', async () => {
    const probe = createFlock();
    probe.flock.prepareRenderer();
    expect(probe.renderers).toHaveLength(1);
    await initFlock(probe);
    expect(probe.renderers).toHaveLength(1);
    expect(probe.container.contains(probe.renderers[0]!.domElement)).toBe(true);

    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const container = createFlockDocument({ width: 800, height: 600 });
    let attempts = 0;
    const flock = new FlockSimulation('.flock', {
      createRenderer: () => {
        attempts++;
        throw new Error('Error creating WebGL context.');
      },
    });
    flock.prepareRenderer();
    expect(error).not.toHaveBeenCalled();
    await expect(flock.init()).rejects.toMatchObject({ kind: 'no-webgl2', detail: 'Error creating WebGL context.' });
    expect(attempts).toBe(2);
    expect(container.querySelector('.flock-failure')).not.toBeNull();
  });

  it('a failed compute set-up leaves no loop and says why', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const container = createFlockDocument({ width: 800, height: 600 });
    const renderers: FakeRenderer[] = [];
    const factory = fakeRendererFactory(renderers);
    const flock = new FlockSimulation('.flock', {
      createRenderer: (parameters) => {
        const renderer = factory(parameters);
        (renderer as unknown as FakeRenderer).capabilities.maxVertexTextures = 0;
        return renderer;
      },
    });
    await expect(flock.init()).rejects.toMatchObject({ kind: 'compute', detail: 'No support for vertex shader textures.' });
    expect(flock['gpuCompute']).toBeNull();
    expect(container.querySelector('.flock-failure')?.getAttribute('data-kind')).toBe('compute');
    expect(error.mock.calls[0]![0]).toContain('(No support for vertex shader textures.)');
    await vi.advanceTimersByTimeAsync(100);
    expect(loopScheduled(flock)).toBe(false);
    expect(sceneDraws(renderers[0]!)).toBe(0);
  });
});

describe('frame loop', () => {
  it('draws the seeded flock first and leaves it on the screen for a few frames before the first step', async () => {
    const step = vi.spyOn(FlockComputation.prototype, 'step');
    const probe = createFlock();
    await probe.flock.init();
    const flock = probe.flock;
    expect(sceneDraws(probe.renderers[0]!)).toBe(1);
    const uniforms = flock['birdUniforms']!;
    expect(uniforms['PositionTexture']!.value).toBe(flock['currentTarget'](flock['positionVariable'])!.texture);
    expect(uniforms['VeloctiyTexture']!.value).toBe(flock['currentTarget'](flock['velocityVariable'])!.texture);
    await vi.advanceTimersByTimeAsync(16 * (STILL_FRAMES - 1));
    expect(step).not.toHaveBeenCalled();
    expect(sceneDraws(probe.renderers[0]!)).toBe(1);
    await vi.advanceTimersByTimeAsync(16);
    expect(step).toHaveBeenCalledTimes(1);
    expect(sceneDraws(probe.renderers[0]!)).toBe(2);
  });

  it('steps and draws once per animation frame, with one loop only', async () => {
    const probe = createFlock();
    await initFlock(probe);
    const { steps } = countSteps(probe.flock);
    const drawsBefore = sceneDraws(probe.renderers[0]!);
    await vi.advanceTimersByTimeAsync(16 * 10);
    expect(steps()).toBe(10);
    expect(sceneDraws(probe.renderers[0]!) - drawsBefore).toBe(10);
  });

  it('draws the state a step reads while the step writes the next one', async () => {
    const probe = createFlock();
    await initFlock(probe);
    const flock = probe.flock;
    const uniforms = flock['birdUniforms']!;
    const current = () => [flock['currentTarget'](flock['positionVariable'])!.texture, flock['currentTarget'](flock['velocityVariable'])!.texture];
    for (let i = 0; i < 2; i++) {
      const read = current();
      flock['simulationStep'](flock['lastFrameTime'] + 16);
      // The draw of what the step writes would wait for its passes.
      expect([uniforms['PositionTexture']!.value, uniforms['VeloctiyTexture']!.value]).toEqual(read);
      expect(current()).not.toEqual(read);
    }
  });

  it('passes the step length in seconds, capped at 1', async () => {
    const probe = createFlock();
    await initFlock(probe);
    const flock = probe.flock;
    const step = (now: number) => flock['simulationStep'](now);
    const dt = () => flock['velocityUniforms']!.del_change.value;
    const last = flock['lastFrameTime'];
    step(last + 40);
    expect(dt()).toBeCloseTo(0.04, 10);
    expect(flock['positionUniforms']!.del_change.value).toBe(dt());
    step(last + 40 + 2500);
    expect(dt()).toBe(1);
  });

  it('resizing continuously keeps the loop stopped and draws once per report', async () => {
    const probe = createFlock();
    await initFlock(probe);
    const renderer = probe.renderers[0]!;
    const { steps } = countSteps(probe.flock);
    const drawsBefore = sceneDraws(renderer);
    for (let i = 1; i <= 10; i++) {
      resizeObserver().report(800 + i, 600);
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(steps()).toBe(0);
    expect(sceneDraws(renderer) - drawsBefore).toBe(10);
    expect(renderer.setSize).toHaveBeenLastCalledWith(810, 600, false);
    expect(probe.flock['camera']!.aspect).toBeCloseTo(810 / 600);

    // Resumes 150 ms after the last report.
    await vi.advanceTimersByTimeAsync(49);
    expect(loopScheduled(probe.flock)).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(loopScheduled(probe.flock)).toBe(true);
    expect(steps()).toBe(1);
  });

  it('ignores size reports with a zero side', async () => {
    const probe = createFlock();
    await initFlock(probe);
    resizeObserver().report(0, 600);
    expect(loopScheduled(probe.flock)).toBe(true);
  });

  it('a scroll followed by a resize resumes 150 ms after the resize', async () => {
    const probe = createFlock();
    await initFlock(probe);
    window.dispatchEvent(new Event('scroll'));
    expect(loopScheduled(probe.flock)).toBe(false);
    await vi.advanceTimersByTimeAsync(100);
    resizeObserver().report(640, 480);
    await vi.advanceTimersByTimeAsync(149);
    expect(loopScheduled(probe.flock)).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(loopScheduled(probe.flock)).toBe(true);
  });

  it('measures the first step after a resume from the resume, not from the pause', async () => {
    const probe = createFlock();
    await initFlock(probe);
    const dt = () => probe.flock['velocityUniforms']!.del_change.value;
    window.dispatchEvent(new Event('scroll'));
    await vi.advanceTimersByTimeAsync(5000);
    window.dispatchEvent(new Event('scroll'));
    await vi.advanceTimersByTimeAsync(150);
    // The resume runs its first step at once, with nothing elapsed.
    expect(dt()).toBe(0);
    await vi.advanceTimersByTimeAsync(16);
    expect(dt()).toBeGreaterThan(0);
    expect(dt()).toBeLessThan(0.05);
  });

  it('stops while hidden and resumes when visible again', async () => {
    const probe = createFlock();
    await initFlock(probe);
    expect(intersectionObserver().options).toEqual({ threshold: 0.05 });
    const { steps } = countSteps(probe.flock);
    intersectionObserver().report(false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(steps()).toBe(0);
    intersectionObserver().report(true);
    expect(loopScheduled(probe.flock)).toBe(true);
    expect(steps()).toBe(1);
  });

  it('becoming visible during the resize debounce resumes when the timer fires', async () => {
    const probe = createFlock();
    await initFlock(probe);
    intersectionObserver().report(false);
    window.dispatchEvent(new Event('scroll'));
    await vi.advanceTimersByTimeAsync(50);
    intersectionObserver().report(true);
    expect(loopScheduled(probe.flock)).toBe(false);
    await vi.advanceTimersByTimeAsync(100);
    expect(loopScheduled(probe.flock)).toBe(true);
  });

  it('ignores visibility reports about other elements', async () => {
    const probe = createFlock();
    await initFlock(probe);
    intersectionObserver().report(false, document.body);
    expect(loopScheduled(probe.flock)).toBe(true);
  });
});

describe('before init and after destroy', () => {
  it('reports before init never start the loop', async () => {
    const probe = createFlock();
    resizeObserver().report(640, 480);
    intersectionObserver().report(false);
    intersectionObserver().report(true);
    window.dispatchEvent(new Event('scroll'));
    await vi.advanceTimersByTimeAsync(1000);
    expect(loopScheduled(probe.flock)).toBe(false);
    expect(probe.renderers).toHaveLength(0);
  });

  it('a resize reported while init waits leaves one loop, started once the debounce ends', async () => {
    const size = { width: 0, height: 0 };
    const container = createFlockDocument(size);
    const renderers: FakeRenderer[] = [];
    const flock = new FlockSimulation('.flock', { createRenderer: fakeRendererFactory(renderers) });
    const rafSpy = vi.spyOn(window, 'requestAnimationFrame');
    const init = flock.init();
    container.getBoundingClientRect = () => ({ width: 640, height: 480 }) as DOMRect;
    resizeObserver().report(640, 480);
    await vi.advanceTimersByTimeAsync(20);
    await init;
    expect(loopScheduled(flock)).toBe(false);
    await vi.advanceTimersByTimeAsync(150);
    expect(loopScheduled(flock)).toBe(true);

    // One chain of frames: a frame's callback requests exactly one next frame.
    rafSpy.mockClear();
    await vi.advanceTimersByTimeAsync(16 * 5);
    expect(rafSpy.mock.calls.length).toBe(5);
  });

  it('stays paused when the view was hidden before init ended', async () => {
    const probe = createFlock();
    intersectionObserver().report(false);
    await initFlock(probe);
    expect(loopScheduled(probe.flock)).toBe(false);
    intersectionObserver().report(true);
    expect(loopScheduled(probe.flock)).toBe(true);
  });

  it('destroy stops the loop, removes watching and releases the GPU resources', async () => {
    const probe = createFlock();
    await initFlock(probe);
    const renderer = probe.renderers[0]!;
    const gpuCompute = probe.flock['gpuCompute']!;
    const disposeCompute = vi.spyOn(gpuCompute, 'dispose');
    window.dispatchEvent(new Event('scroll'));
    probe.flock.destroy();

    expect(loopScheduled(probe.flock)).toBe(false);
    expect(resizeObserver().disconnected).toBe(true);
    expect(intersectionObserver().disconnected).toBe(true);
    expect(renderer.dispose).toHaveBeenCalled();
    expect(disposeCompute).toHaveBeenCalled();
    expect(probe.container.querySelector('canvas')).toBeNull();

    // Neither the pending debounce nor later events bring the loop back.
    await vi.advanceTimersByTimeAsync(500);
    window.dispatchEvent(new Event('scroll'));
    await vi.advanceTimersByTimeAsync(500);
    expect(loopScheduled(probe.flock)).toBe(false);
  });
});

describe('teardown order', () => {
  it('frees the computation, the pixel-pack buffers, the role texture and the bird mesh before the renderer', async () => {
    const probe = createFencedFlock();
    await initFlock(probe);
    await vi.advanceTimersByTimeAsync(20);
    const renderer = probe.renderers[0]!;
    const flock = probe.flock;
    const disposeCompute = vi.spyOn(flock['gpuCompute']!, 'dispose');
    const disposeRoleTexture = vi.spyOn(flock['roles'].roleTexture!, 'dispose');
    const disposeBirds = vi.spyOn(flock['birdMesh']!.geometry, 'dispose');
    const order = (spy: { mock: { invocationCallOrder: number[] } }) => spy.mock.invocationCallOrder[0]!;
    flock.destroy();
    const rendererGone = order(renderer.dispose);
    for (const freed of [disposeCompute, disposeRoleTexture, disposeBirds, renderer.gl.deleteBuffer]) {
      expect(order(freed)).toBeLessThan(rendererGone);
    }
    // The state copy's two buffers and the scheduled pass's two.
    expect(renderer.gl.deleteBuffer).toHaveBeenCalledTimes(4);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('a lost GPU context', () => {
  const lose = (renderer: FakeRenderer): Event => {
    const event = new Event('webglcontextlost', { cancelable: true });
    renderer.domElement.dispatchEvent(event);
    return event;
  };
  const restore = (renderer: FakeRenderer) => renderer.domElement.dispatchEvent(new Event('webglcontextrestored'));

  it('stops the loop and frees the GPU state; no resize, scroll or visibility brings the loop back', async () => {
    const probe = createFlock();
    await initFlock(probe);
    const renderer = probe.renderers[0]!;
    const disposeCompute = vi.spyOn(probe.flock['gpuCompute']!, 'dispose');
    expect(lose(renderer).defaultPrevented).toBe(true);
    expect(loopScheduled(probe.flock)).toBe(false);
    expect(disposeCompute).toHaveBeenCalled();
    expect(probe.flock['roles'].roleTexture).toBeNull();

    const draws = sceneDraws(renderer);
    const reads = renderer.readRenderTargetPixels.mock.calls.length;
    resizeObserver().report(640, 480);
    window.dispatchEvent(new Event('scroll'));
    intersectionObserver().report(false);
    intersectionObserver().report(true);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(loopScheduled(probe.flock)).toBe(false);
    expect(sceneDraws(renderer)).toBe(draws);
    // The switch is only recorded meanwhile.
    probe.flock.setStrategicRolesEnabled(false);
    expect(renderer.readRenderTargetPixels.mock.calls.length).toBe(reads);
  });

  it('a restored context gets a new computation, bird mesh, role texture and buffers, the roles and theme again, and the loop', async () => {
    const probe = createFlock();
    probe.flock.applyTheme('dark');
    await initFlock(probe);
    const renderer = probe.renderers[0]!;
    const flock = probe.flock;
    const before = { compute: flock['gpuCompute'], mesh: flock['birdMesh'], texture: flock['roles'].roleTexture };
    lose(renderer);
    flock.setStrategicRolesEnabled(false);
    renderer.setClearColor.mockClear();
    restore(renderer);

    expect(flock['gpuCompute']).not.toBe(before.compute);
    expect(flock['gpuCompute']).not.toBeNull();
    expect(flock['birdMesh']).not.toBe(before.mesh);
    expect(flock['roles'].roleTexture).not.toBe(before.texture);
    // Exactly one bird mesh in the scene, bound to the new role texture.
    const meshes = flock['scene']!.children;
    expect(meshes).toEqual([flock['birdMesh']]);
    expect(flock['birdUniforms']!.StrategicTexture.value).toBe(flock['roles'].roleTexture);
    // The roles were switched off while the context was away: cleared now; the theme is dark.
    const roleData = flock['roles'].roleData!;
    expect(roleData.every((byte, k) => byte === (k % 4 === 3 ? 1 : 0))).toBe(true);
    expect(renderer.setClearColor).toHaveBeenCalled();
    expect((flock['scene']!.background as { getHex(): number }).getHex()).not.toBe(0xffffff);
    expect(loopScheduled(flock)).toBe(true);
  });

  it('a restore while the view is hidden waits for it to show; one after destroy does nothing', async () => {
    const probe = createFlock();
    await initFlock(probe);
    const renderer = probe.renderers[0]!;
    lose(renderer);
    intersectionObserver().report(false);
    restore(renderer);
    expect(loopScheduled(probe.flock)).toBe(false);
    intersectionObserver().report(true);
    expect(loopScheduled(probe.flock)).toBe(true);

    lose(renderer);
    probe.flock.destroy();
    restore(renderer);
    expect(probe.flock['gpuCompute']).toBeNull();
    expect(loopScheduled(probe.flock)).toBe(false);
  });
});

describe('resuming after a lost GPU context', () => {
  const lose = (renderer: FakeRenderer) => renderer.domElement.dispatchEvent(new Event('webglcontextlost', { cancelable: true }));
  const restore = (renderer: FakeRenderer) => renderer.domElement.dispatchEvent(new Event('webglcontextrestored'));
  // A state in which every component of every bird is `value`.
  const filled = (value: number) => new Float32Array(BIRD_COUNT * 4).fill(value);

  it('with the roles off, the rebuilt flock starts from the state read back less than a second before', async () => {
    const probe = createFencedFlock();
    probe.flock.setStrategicRolesEnabled(false);
    await initFlock(probe);
    const renderer = probe.renderers[0]!;
    const gl = renderer.gl as FencedGl;
    // Every read of a 64-wide target delivers the state of the moment.
    for (let step = 1; step <= 3; step++) {
      gl.delivers.set(TEXTURE_WIDTH, filled(step));
      await vi.advanceTimersByTimeAsync(600);
    }
    const state = probe.flock['state'];
    expect(performance.now() - state.takenAt!).toBeLessThan(1000);
    expect(state.positions[0]).toBe(3);

    lose(renderer);
    // What the compute helper's copy pass (a full-screen quad) writes into the new targets.
    const copied: Float32Array[] = [];
    renderer.render.mockImplementation((object: { material?: { uniforms?: Record<string, { value: unknown }> } }) => {
      const uniforms = object.material?.uniforms;
      const input = uniforms?.['passThruTexture']?.value as { image?: { data?: Float32Array } } | null | undefined;
      if (input?.image?.data) copied.push(input.image.data.slice());
    });
    restore(renderer);
    // Seeds first (both targets of both variables), then the resumed state over them.
    const resumed = copied.filter((data) => data.every((v) => v === 3));
    expect(resumed).toHaveLength(4);
    expect(loopScheduled(probe.flock)).toBe(true);
  });

  it('a failed rebuild is tried once more a second later, then the window says why', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const probe = createFlock();
    await initFlock(probe);
    const renderer = probe.renderers[0]!;
    lose(renderer);
    renderer.capabilities.maxVertexTextures = 0;
    restore(renderer);
    expect(warn).toHaveBeenCalledWith('Failed to rebuild the flock on the restored GPU context; trying once more:', expect.anything());
    expect(probe.container.querySelector('.flock-failure')).toBeNull();
    await vi.advanceTimersByTimeAsync(1000);
    expect(probe.flock.failure?.kind).toBe('rebuild');
    expect(probe.container.querySelector('.flock-failure')?.textContent).toContain('could not be rebuilt');
    expect(error).toHaveBeenCalledWith(expect.stringContaining('No flock: The graphics context was lost'));
    expect(loopScheduled(probe.flock)).toBe(false);
    expect(probe.flock['gpuCompute']).toBeNull();

    // A retry that works resumes the loop.
    const again = createFlock();
    await initFlock(again);
    const second = again.renderers[0]!;
    lose(second);
    second.capabilities.maxVertexTextures = 0;
    restore(second);
    second.capabilities.maxVertexTextures = 16;
    await vi.advanceTimersByTimeAsync(1000);
    expect(again.flock.failure).toBeNull();
    expect(loopScheduled(again.flock)).toBe(true);
  });
});

describe('without a size observer', () => {
  it('falls back to window resizes, treating a 0 × 0 container as 600 × 400', async () => {
    installObservers({ resize: false });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const probe = createFlock({ width: 800, height: 600 });
    expect(warn).toHaveBeenCalledWith('ResizeObserver not supported, falling back to window resize');
    await initFlock(probe);
    probe.container.getBoundingClientRect = () => ({ width: 0, height: 0 }) as DOMRect;
    window.dispatchEvent(new Event('resize'));
    expect(probe.renderers[0]!.setSize).toHaveBeenLastCalledWith(600, 400, false);
    expect(loopScheduled(probe.flock)).toBe(false);

    probe.flock.destroy();
    const setSizeCalls = probe.renderers[0]!.setSize.mock.calls.length;
    window.dispatchEvent(new Event('resize'));
    expect(probe.renderers[0]!.setSize.mock.calls.length).toBe(setSizeCalls);
  });

  it('without an intersection observer the loop never pauses for visibility', async () => {
    installObservers({ intersection: false });
    const probe = createFlock();
    await initFlock(probe);
    expect(FakeIntersectionObserver.instances).toHaveLength(0);
    expect(loopScheduled(probe.flock)).toBe(true);
  });
});

describe('strategic roles in the lifecycle', () => {
  it('runs the first role pass 100 ms after init', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const probe = createFencedFlock();
    await probe.flock.init();
    const reads = probe.renderers[0]!.readRenderTargetPixels;
    await vi.advanceTimersByTimeAsync(99);
    expect(reads).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(reads).toHaveBeenCalledTimes(2);
  });

  it('with the roles off before init, clears them at once and schedules no first pass', async () => {
    const probe = createFlock();
    probe.flock.setStrategicRolesEnabled(false);
    await initFlock(probe);
    const roleData = probe.flock['roles'].roleData!;
    expect(roleData.every((byte, k) => byte === (k % 4 === 3 ? 1 : 0))).toBe(true);
    await vi.advanceTimersByTimeAsync(500);
    expect(probe.renderers[0]!.readRenderTargetPixels).not.toHaveBeenCalled();
  });

  it('destroy deletes the state read-back buffers, and a failure there does not stop the rest', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const probe = createFencedFlock();
    await initFlock(probe);
    await vi.advanceTimersByTimeAsync(20);
    const gl = probe.renderers[0]!.gl;
    gl.deleteBuffer.mockImplementationOnce(() => {
      throw new Error('context lost');
    });
    const roleTexture = probe.flock['roles'].roleTexture!;
    const disposeRoleTexture = vi.spyOn(roleTexture, 'dispose');
    probe.flock.destroy();
    expect(warn).toHaveBeenCalledWith('Failed to free the state read-back buffers:', expect.any(Error));
    expect(disposeRoleTexture).toHaveBeenCalled();
    expect(probe.flock['roles'].roleData).toBeNull();
    // The pending first pass is dropped with the view.
    await vi.advanceTimersByTimeAsync(500);
    expect(probe.renderers[0]!.readRenderTargetPixels).not.toHaveBeenCalled();
  });
});

describe('applyTheme before init', () => {
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['system', ''],
    ['sepia', ''],
  ])('theme %s sets the body class "%s"', (theme, expected) => {
    const probe = createFlock();
    document.body.classList.add('dark');
    probe.flock.applyTheme(theme);
    expect(document.body.className).toBe(expected);
    expect(probe.flock.currentTheme).toBe(theme);
  });
});
