// Takes the README's and the AppStream entry's screenshots from the real application: the main
// window's page (1024 × 768) with a light and with a dark theme, once the flock has gathered and
// the title bar has faded. Run through scripts/screenshots.sh, which writes docs/screenshots/.
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { App } from '../harness/app';
import { pause, waitUntil } from '../harness/wait';
import { mouseMove, screenshotRect } from '../harness/x11';

const SETTLE_MS = 15_000;

async function shoot(theme: 'light' | 'dark', file: string): Promise<void> {
  const config = JSON.stringify({ 'plumora-config': { strategicRoles: true, theme } });
  const app = await App.launch({ files: { 'plumora-config.json': config } });
  try {
    await mouseMove(0, 0);
    await waitUntil('the flock to run', () => app.browser.execute(() => Boolean((window as any).flockInstance)));
    await pause(SETTLE_MS);
    await waitUntil('the title bar to fade', () => app.browser.execute(() => document.querySelector('.fade-out') !== null));
    const page = await app.browser.execute(() => ({
      x: window.screenX,
      y: window.screenY,
      width: window.innerWidth,
      height: window.innerHeight,
    }));
    await screenshotRect(page, file);
    console.log(`${theme}: ${file} (${page.width} × ${page.height})`);
  } finally {
    await app.close();
  }
}

const out = resolve(process.argv[2] ?? 'screenshots');
mkdirSync(out, { recursive: true });
await shoot('light', join(out, 'plumora-light.png'));
await shoot('dark', join(out, 'plumora-dark.png'));
