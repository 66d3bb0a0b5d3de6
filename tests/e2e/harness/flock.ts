// The main view's flock as tests wait for it.
import type { App } from './app';

// Running, and past its first role pass (some bird marked as a leader): a read-back exists.
export async function waitForRolePass(app: App, timeout = 60_000): Promise<void> {
  await app.browser.waitUntil(
    () =>
      app.browser.execute(() => {
        const data: Uint8Array | null | undefined = (window as any).flockInstance?.roles?.roleData;
        return Boolean(data && data.some((byte, k) => k % 4 === 0 && byte === 255));
      }),
    { timeout, timeoutMsg: 'the flock did not start' },
  );
}
