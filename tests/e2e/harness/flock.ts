// The main view's flock as tests wait for it.
import type { App } from './app';
import { STEP_LIMIT_MS } from './wait';

// Running, and past its first role pass (some bird marked as a leader): a read-back exists.
export async function waitForRolePass(app: App, timeout = STEP_LIMIT_MS): Promise<void> {
  await app.browser.waitUntil(
    () =>
      app.browser.execute(() => {
        const data: Uint8Array | null | undefined = (window as any).flockInstance?.roles?.roleData;
        return Boolean(data && data.some((byte, k) => k % 4 === 0 && byte === 255));
      }),
    { timeout, timeoutMsg: 'the flock did not start' },
  );
}

// Leaves the birds out of the drawing, and returns once the page has drawn a few frames without
// them: it goes on drawing its sky every frame. For checks of what the window shows around the
// page, where near birds are light areas of any size and shape (a clump close to the camera
// covered 68 000 px filling half its box), and a frame drawn before would linger, stretched,
// while a resize holds the loop.
export async function hideBirds(app: App, frames = 3): Promise<void> {
  const from = await app.browser.execute(() => {
    const flock = (window as any).flockInstance;
    flock.birdMesh.visible = false;
    return flock.framesRun as number;
  });
  await app.browser
    .waitUntil(() => app.browser.execute((since) => (window as any).flockInstance.framesRun >= since, from + frames), {
      timeout: STEP_LIMIT_MS,
      interval: 20,
    })
    .catch(async () => {
      // What holds the loop, if anything does.
      const loop = await app.browser.execute(() => {
        const flock = (window as any).flockInstance;
        const { framesRun, animationFrameId, isHidden, isResizing, loopAllowed } = flock;
        return { framesRun, animationFrameId, isHidden, isResizing, loopAllowed, lost: flock.contextLoss?.isLost, page: document.visibilityState };
      });
      throw new Error(`no ${frames} frames drawn without the birds after frame ${from}: ${JSON.stringify(loop)}`);
    });
}
