// The flock when the graphics stack lets it down, in the real engine: without WebGL 2 the window
// says why and the host's log has the reason; after a lost context with the roles off, the flock
// comes back where the birds were, not from an old state or a fresh start.
import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { waitFor, waitUntil } from '../harness/wait';

const settings = (record: object) => ({ 'plumora-config.json': JSON.stringify({ 'plumora-config': record }) });

// Mesa's switches that hold OpenGL, and so the engine's WebGL, below version 2.
const NO_WEBGL2 = { MESA_GL_VERSION_OVERRIDE: '2.1', MESA_GLES_VERSION_OVERRIDE: '2.0' };

// The fastest a bird flies: a speed of 10, at 15 world units per speed unit and second.
const FLIGHT_PER_SECOND = 150;

describe('the flock when the graphics stack fails', () => {
  it('without WebGL 2, says why in the window, in the theme, and in the host log', async () => {
    const app = await App.launch({ env: NO_WEBGL2, files: settings({ strategicRoles: true, theme: 'dark' }) });
    const shown = await waitFor(
      'the message in the window',
      async () =>
        // WebDriver answers a script's undefined as null: both mean "not yet".
        (await app.browser.execute(() => {
          const box = document.querySelector('.flock-failure');
          if (!box) return undefined;
          return {
            kind: box.getAttribute('data-kind'),
            text: box.textContent ?? '',
            color: getComputedStyle(box).color,
            background: getComputedStyle(document.body).backgroundColor,
            visible: box.getBoundingClientRect().height > 0,
          };
        })) ?? undefined,
    );
    expect(shown.kind).toBe('no-webgl2');
    expect(shown.text).toContain('The flock needs WebGL 2');
    expect(shown.text).toContain('libgl1-mesa-dri');
    expect(shown.visible).toBe(true);
    // The dark theme: light text on the dark page.
    expect(shown.color).toBe('rgb(255, 255, 255)');
    expect(shown.background).toBe('rgb(17, 17, 17)');

    await waitUntil('the reason on standard error', () => app.output().includes('[main] error: No flock: The flock needs WebGL 2'));
    const line = app.output().split('\n').find((l) => l.startsWith('[main] error: No flock'))!;
    expect(line).toContain('libgl1-mesa-dri');
  });

  it("with the roles off, resumes a lost context less than a second's flight from where the birds were", async () => {
    const app = await App.launch({ files: settings({ strategicRoles: false, theme: 'light' }) });
    // Running, with a state read back.
    await waitUntil(
      'the flock to run and read its state back',
      () => app.browser.execute(() => (window as any).flockInstance?.state?.takenAt != null),
    );
    // Flying for 3 s of the page's own frames, with two reads taken since: the state read back
    // at start is long outdated. (A first step that builds the passes' programs can take seconds
    // on a busy machine: the view clock alone would pass 3 s in that one frame.)
    const first = await app.browser.execute(() => {
      const state = (window as any).flockInstance.state;
      return { takenAt: state.takenAt as number, generation: state.generation as number };
    });
    await waitUntil(
      'three seconds of flight and two reads since',
      () =>
        app.browser.execute((from: typeof first) => {
          const flock = (window as any).flockInstance;
          return flock.lastFrameTime - from.takenAt > 3000 && flock.state.generation >= from.generation + 2;
        }, first),
    );

    // Where the birds are as the context goes; the view is then kept still, so the restored
    // state can be read before any step moves it.
    const lost = await app.browser.execute(() => {
      const flock = (window as any).flockInstance;
      const data = new Float32Array(64 * 64 * 4);
      flock.renderer.readRenderTargetPixels(flock.gpuCompute.getCurrentRenderTarget(flock.positionVariable), 0, 0, 64, 64, data);
      const extension = flock.renderer.getContext().getExtension('WEBGL_lose_context');
      (window as any).__loseContext = extension;
      // How far the birds have flown since the copy: the view clock of the last step, not now.
      const age = flock.lastFrameTime - flock.state.takenAt;
      flock.isHidden = true;
      extension.loseContext();
      return { positions: Array.from(data), age, rolesEnabled: flock.rolesEnabled as boolean };
    });
    expect(lost.rolesEnabled).toBe(false);
    await waitUntil('the context to be lost', () => app.browser.execute(() => (window as any).flockInstance.contextLoss.isLost === true));
    await app.browser.execute(() => (window as any).__loseContext.restoreContext());
    await waitUntil('the flock to be rebuilt', () => app.browser.execute(() => (window as any).flockInstance.gpuCompute !== null));

    const restored = await app.browser.execute(() => {
      const flock = (window as any).flockInstance;
      const data = new Float32Array(64 * 64 * 4);
      flock.renderer.readRenderTargetPixels(flock.gpuCompute.getCurrentRenderTarget(flock.positionVariable), 0, 0, 64, 64, data);
      return Array.from(data);
    });
    let farthest = 0;
    for (let bird = 0; bird < 4096; bird++) {
      const d = Math.hypot(
        restored[bird * 4]! - lost.positions[bird * 4]!,
        restored[bird * 4 + 1]! - lost.positions[bird * 4 + 1]!,
        restored[bird * 4 + 2]! - lost.positions[bird * 4 + 2]!,
      );
      farthest = Math.max(farthest, d);
    }
    expect(lost.age).toBeLessThan(1000);
    expect(farthest).toBeLessThan(FLIGHT_PER_SECOND);
    expect(farthest).toBeGreaterThan(0);

    // And it flies on, without errors.
    await app.browser.execute(() => {
      const flock = (window as any).flockInstance;
      flock.isHidden = false;
      flock.resumeLoop();
    });
    const resumed = await app.browser.execute(() => (window as any).flockInstance.lastFrameTime as number);
    await waitUntil('frames after the restore', async () =>
      (await app.browser.execute(() => (window as any).flockInstance.lastFrameTime as number)) > resumed + 500,
    );
    expect(app.consoleLines().filter((l) => l.startsWith('ERROR'))).toEqual([]);
  });
});
