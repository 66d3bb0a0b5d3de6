// The flock view's GPU lifecycle in the real engine: a teardown that leaves nothing on the GPU,
// and a lost WebGL context that comes back (or does not) without errors.
import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { waitForRolePass } from '../harness/flock';
import { framesPass, waitUntil } from '../harness/wait';

// GL object kinds counted by the instrumented context: create<Kind> / delete<Kind>.
const KINDS = ['Texture', 'Framebuffer', 'Renderbuffer', 'Buffer', 'Program', 'Shader', 'VertexArray'] as const;

interface Counts {
  created: Record<string, number>;
  live: Record<string, number>;
}

// Objects still alive after destroy, by kind: those the view made, and those three's renderer
// made for itself while it was constructed.
interface Remaining {
  view: Record<string, number>;
  renderer: Record<string, number>;
}

interface TeardownReport {
  before: Counts;
  remaining: Remaining;
  contextLost: boolean;
  memoryBefore: { geometries: number; textures: number };
  memoryAfter: { geometries: number; textures: number };
  programsBefore: number;
  programsAfter: number;
  canvasLeft: boolean;
  framesDrawn: number;
}

// Runs in the page: a second flock view on a probe container whose WebGL context counts every
// object created and deleted through it, run for a few frames, read back, then destroyed. What
// three's renderer makes for itself while it is constructed is told apart from what the view made.
function runProbe(kinds: readonly string[], done: (report: TeardownReport | string) => void): void {
  const page = window as any;
  // The page's own flock would compete for the GPU: pause it.
  page.flockInstance.stopLoop();
  page.flockInstance.isHidden = true;

  const live: Record<string, Set<unknown>> = {};
  const created: Record<string, number> = {};
  const snapshot = (): Counts => ({
    created: { ...created },
    live: Object.fromEntries(kinds.map((kind) => [kind, live[kind]!.size])),
  });
  const instrument = (gl: any): void => {
    if (gl.__counted) return;
    gl.__counted = true;
    for (const kind of kinds) {
      live[kind] = new Set();
      created[kind] = 0;
      const create = gl[`create${kind}`].bind(gl);
      const remove = gl[`delete${kind}`].bind(gl);
      gl[`create${kind}`] = (...args: unknown[]) => {
        const object = create(...args);
        if (object) {
          live[kind]!.add(object);
          created[kind]!++;
        }
        return object;
      };
      gl[`delete${kind}`] = (object: unknown) => {
        live[kind]!.delete(object);
        return remove(object);
      };
    }
  };
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, ...args: any[]) {
    const context = (getContext as any).apply(this, args);
    if (context && args[0] === 'webgl2') instrument(context);
    return context;
  } as any;

  const holder = document.createElement('div');
  holder.className = 'probe-flock';
  holder.style.cssText = 'position:fixed;left:0;top:0;width:320px;height:240px';
  document.body.append(holder);
  // The canvas and its context come with init.
  const Renderer = page.flockInstance.renderer.constructor;
  const rendererOwn = new Set<unknown>();
  const probe = new page.flockInstance.constructor('.probe-flock', {
    createRenderer: (parameters: unknown) => {
      const renderer = new Renderer(parameters);
      for (const kind of kinds) for (const object of live[kind]!) rendererOwn.add(object);
      return renderer;
    },
  });
  let framesDrawn = 0;
  const render = probe.renderFrame.bind(probe);
  probe.renderFrame = () => {
    framesDrawn++;
    render();
  };
  probe
    .init()
    .finally(() => {
      HTMLCanvasElement.prototype.getContext = getContext;
    })
    .then(async () => {
      // Past the first role pass, with an asynchronous read-back through the pixel-pack buffers
      // started and collected.
      while (probe.firstRolePass !== null) await new Promise((resolve) => requestAnimationFrame(resolve));
      probe.roles.framesSinceRoleRefresh = 119;
      const start = framesDrawn;
      while (framesDrawn < start + 4) await new Promise((resolve) => requestAnimationFrame(resolve));
      const renderer = probe.renderer;
      const before = snapshot();
      const memoryBefore = { ...renderer.info.memory };
      const programsBefore = renderer.info.programs.length;
      const gl = renderer.getContext();
      probe.destroy();
      const remaining = (own: boolean) =>
        Object.fromEntries(kinds.map((kind) => [kind, [...live[kind]!].filter((o) => rendererOwn.has(o) === own).length]));
      done({
        before,
        remaining: { view: remaining(false), renderer: remaining(true) },
        contextLost: gl.isContextLost(),
        memoryBefore,
        memoryAfter: { ...renderer.info.memory },
        programsBefore,
        programsAfter: renderer.info.programs.filter((program: any) => program.program !== undefined).length,
        canvasLeft: holder.querySelector('canvas') !== null,
        framesDrawn,
      });
    })
    .catch((error: unknown) => done(String(error)));
}

describe('the flock view on the GPU in the real engine', () => {
  it('leaves no texture, framebuffer, buffer or program behind after destroy, and three counts none', async () => {
    const app = await App.launch();
    await waitForRolePass(app);
    const report = await app.browser.executeAsync(runProbe, KINDS);
    if (typeof report === 'string') throw new Error(report);

    console.log(
      `made through the context: ${JSON.stringify(report.before.created)}; live before destroy: ${JSON.stringify(report.before.live)}; ` +
        `three counted ${JSON.stringify(report.memoryBefore)} and ${report.programsBefore} programs`,
    );
    // At least the 4 frames after the first role pass; on a busy machine a resize reported at
    // start may hold the loop until after that pass, so none need come before it.
    expect(report.framesDrawn).toBeGreaterThanOrEqual(4);
    // It did make them: the state textures and their targets, the role texture, the buffers.
    expect(report.before.created['Texture']).toBeGreaterThanOrEqual(6);
    expect(report.before.created['Framebuffer']).toBeGreaterThanOrEqual(4);
    expect(report.before.created['Program']).toBeGreaterThanOrEqual(3);
    expect(report.memoryBefore.textures).toBeGreaterThan(0);
    expect(report.memoryBefore.geometries).toBeGreaterThan(0);

    const none = Object.fromEntries(KINDS.map((kind) => [kind, 0]));
    expect(report.remaining.view).toEqual(none);
    // three never deletes its own few (placeholder textures, scratch framebuffers); the context
    // is given up instead, which frees them.
    expect(report.contextLost).toBe(true);
    expect(report.memoryAfter).toEqual({ geometries: 0, textures: 0 });
    expect(report.programsAfter).toBe(0);
    expect(report.canvasLeft).toBe(false);
    expect(app.consoleLines().filter((line) => line.startsWith('ERROR'))).toEqual([]);
  });

  it('survives a lost and restored context: the loop stops, then runs on from the state read back, birds drawn, no errors', async () => {
    const app = await App.launch();
    await waitForRolePass(app);
    const lastFrame = () => app.browser.execute(() => (window as any).flockInstance.lastFrameTime as number);

    // Hold the loop to take the state the restore must continue from.
    const readback = await app.browser.execute(() => {
      const flock = (window as any).flockInstance;
      flock.stopLoop();
      flock.isHidden = true;
      flock.roles.refreshRolesSync();
      (window as any).__loseContext = flock.renderer.getContext().getExtension('WEBGL_lose_context');
      return Array.from(flock.state.positions as Float32Array).slice(0, 4096 * 4);
    });
    expect(readback.some((value) => value !== 0)).toBe(true);

    await app.browser.execute(() => (window as any).__loseContext.loseContext());
    await waitUntil('the context to be lost', () =>
      app.browser.execute(() => (window as any).flockInstance.contextLoss.isLost === true),
    );
    // Lost for good, as far as the page knows: shown again and resized, it still draws nothing
    // and logs nothing.
    const frozen = await app.browser.execute(() => {
      const flock = (window as any).flockInstance;
      flock.isHidden = false;
      flock.handleResize(900, 700);
      return flock.lastFrameTime as number;
    });
    // A loop still scheduled would have stepped in each of these display frames.
    await framesPass(app.browser, 60);
    expect(await lastFrame()).toBe(frozen);
    expect(await app.browser.execute(() => (window as any).flockInstance.animationFrameId)).toBeNull();
    expect(await app.browser.execute(() => (window as any).flockInstance.gpuCompute)).toBeNull();

    // Back: the flock is rebuilt from the read-back state (held still to compare it exactly).
    await app.browser.execute(() => {
      const flock = (window as any).flockInstance;
      flock.isHidden = true;
      (window as any).__loseContext.restoreContext();
    });
    await waitUntil('the context to be restored', () =>
      app.browser.execute(() => (window as any).flockInstance.gpuCompute !== null),
    );
    const restored = await app.browser.execute(() => {
      const flock = (window as any).flockInstance;
      const data = new Float32Array(64 * 64 * 4);
      flock.renderer.readRenderTargetPixels(flock.gpuCompute.getCurrentRenderTarget(flock.positionVariable), 0, 0, 64, 64, data);
      return { positions: Array.from(data), roleMarked: (flock.roles.roleData as Uint8Array).some((b, k) => k % 4 === 0 && b === 255) };
    });
    expect(restored.positions).toEqual(readback);
    expect(restored.roleMarked).toBe(true);

    // Running again, and drawing birds.
    await app.browser.execute(() => {
      const flock = (window as any).flockInstance;
      flock.isHidden = false;
      flock.resumeLoop();
    });
    const resumed = await lastFrame();
    await waitUntil('frames after the restore', async () => (await lastFrame()) > resumed + 1000);
    const birdPixels = await app.browser.execute(() => {
      const flock = (window as any).flockInstance;
      flock.renderFrame();
      const gl = flock.renderer.getContext();
      const { drawingBufferWidth: w, drawingBufferHeight: h } = gl;
      const pixels = new Uint8Array(w * h * 4);
      gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      const sky = [pixels[0], pixels[1], pixels[2]];
      let birds = 0;
      for (let k = 0; k < pixels.length; k += 4) {
        if (pixels[k] !== sky[0] || pixels[k + 1] !== sky[1] || pixels[k + 2] !== sky[2]) birds++;
      }
      return birds;
    });
    expect(birdPixels).toBeGreaterThan(1000);
    expect(app.consoleLines().filter((line) => line.startsWith('ERROR'))).toEqual([]);
  });
});
