// A window whose web process dies, in the real engine: the real process is killed (SIGKILL) and
// the host brings the page back, or, when it keeps dying, shows its native explanation.
import { mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { accessibleTree } from '../harness/atspi';
import { waitForRolePass } from '../harness/flock';
import { webProcesses } from '../harness/processes';
import { waitFor, waitUntil } from '../harness/wait';
import { pressKeys, screenshotWindow } from '../harness/x11';

const artifacts = resolve(dirname(fileURLToPath(import.meta.url)), '../artifacts');

const DARK_SETTINGS = JSON.stringify({ 'plumora-config': { strategicRoles: true, theme: 'dark' } }, null, 2);

// The page's web process: the only one while the main window is the only window.
function webProcessOfMain(app: App): Promise<number> {
  return waitFor("the main page's web process", () => {
    const processes = webProcesses(app.pid());
    return processes.length === 1 ? processes[0]!.pid : undefined;
  });
}

// How many times a flock view has finished its start, as its console says.
function flockStarts(app: App): number {
  return app.consoleLines().filter((line) => line.startsWith('LOG Flock simulation initialized with config:')).length;
}

// Kills the main page's web process (SIGKILL, the real process) and answers when it did.
async function killMainPage(app: App): Promise<number> {
  const victim = await webProcessOfMain(app);
  process.kill(victim, 'SIGKILL');
  const killed = Date.now();
  await waitUntil('the web process to end', () => !webProcesses(app.pid()).some((p) => p.pid === victim));
  return killed;
}

describe('a dead web process in the real engine', () => {
  it('brings the flock back within 10 s, in the stored theme, with the title bar as after a start', async () => {
    const app = await App.launch({ files: { 'plumora-config.json': DARK_SETTINGS } });
    await waitForRolePass(app);
    expect(flockStarts(app)).toBe(1);

    const killed = await killMainPage(app);
    // WebKit ends the driver's session with the page's process: the page's own console tells
    // when its flock is running again.
    await waitUntil('the flock to start again', () => flockStarts(app) === 2);
    const back = Date.now() - killed;
    expect(back).toBeLessThan(10_000);
    expect(app.output()).toContain('Plumora: the web process of window `main` crashed; reloading its page');

    await app.reconnect();
    const lastFrame = () => app.browser.execute(() => (window as any).flockInstance.lastFrameTime as number);
    const seen = await lastFrame();
    await waitUntil('frames of the new page', async () => (await lastFrame()) > seen);
    // As after a start: the bar shows until the untouched start's 3.5 s have passed since the
    // new document was parsed, and then only if the pointer brought it back. On a busy machine
    // the session may reconnect after that, when the bar has rightly faded.
    const page = await app.browser.execute(() => {
      const navigation = performance.getEntriesByType('navigation')[0] as PerformanceNavigationTiming;
      const shown = (window as any).titlebarManager.isVisible && !document.getElementById('titlebar')!.classList.contains('fade-out');
      return {
        url: location.href,
        theme: (window as any).flockInstance.currentTheme,
        bodyDark: document.body.classList.contains('dark'),
        sinceParsed: performance.now() - navigation.domInteractive,
        barShown: shown,
      };
    });
    const startUpBar = page.sinceParsed < 3500;
    expect(page).toEqual({
      url: 'plumora://app/index.html',
      theme: 'dark',
      bodyDark: true,
      sinceParsed: page.sinceParsed,
      barShown: startUpBar ? true : page.barShown,
    });
    if (!startUpBar) console.log(`session back ${Math.round(page.sinceParsed)} ms after the parse; bar ${page.barShown ? 'shown' : 'faded'}`);
    console.log(`flock back ${back} ms after the kill`);
  });

  it('shows the native explanation on the third death within a minute; its Reload brings the flock back', async () => {
    const app = await App.launch({ accessibility: true });
    await waitForRolePass(app);
    const windowId = await app.xWindow();
    mkdirSync(artifacts, { recursive: true });

    for (let death = 1; death <= 2; death++) {
      await killMainPage(app);
      await waitUntil('the flock to start again', () => flockStarts(app) === death + 1);
    }
    await killMainPage(app);
    await waitUntil('the explanation', () => app.output().includes('showing an explanation instead of reloading'));
    expect(app.output()).toContain(
      'Plumora: the web process of window `main` crashed (3 times within a minute); showing an explanation instead of reloading',
    );
    // Drawn by the toolkit: no web process behind it.
    const shown = (await accessibleTree(app)).filter((node) => node.states.includes('showing')).map((node) => `${node.role}: ${node.name}`);
    expect(shown).toContain('label: This window stopped working');
    expect(shown).toContain(
      'label: The part of Plumora that draws this window stopped unexpectedly 3 times within a minute, so it was not started again.',
    );
    expect(shown).toContain('push button: Reload');
    expect(webProcesses(app.pid())).toEqual([]);
    await screenshotWindow(windowId, join(artifacts, 'recovery-explanation.png'));

    // Reload has the keyboard focus.
    await pressKeys(windowId, 'Return');
    await waitUntil('the flock to start again', () => flockStarts(app) === 4);
    await app.reconnect();
    await waitUntil('the main page', async () => (await app.browser.getUrl()) === 'plumora://app/index.html');
    await waitForRolePass(app);
    expect(flockStarts(app)).toBe(4);
    // The flock starts low in the view and rises into it within a few seconds.
    await waitUntil('the flock to rise', async () => (await app.browser.execute(() => performance.now())) > 8000);
    await screenshotWindow(windowId, join(artifacts, 'recovery-reloaded.png'));
    expect(app.consoleLines().filter((line) => line.startsWith('ERROR'))).toEqual([]);
  });
});
