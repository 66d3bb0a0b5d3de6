// Soak run of the real application: for the given number of minutes it resizes the main window,
// edits the roles and the theme through the settings window (Apply or Cancel), hides and shows
// the main window, and now and then takes the flock's GL context away and gives it back, while
// it samples the memory (PSS) of every process of the application. At the end it prints the
// growth of each process between the first and the last quarter of the samples, the console
// errors and the frames drawn, and exits non-zero on any console error, any failed action or a
// growth above 5 %. Run through scripts/soak.sh.
import { App } from '../harness/app';
import { waitForRolePass } from '../harness/flock';
import { appProcesses, memoryKiB } from '../harness/processes';
import { CONFIG_TITLE, openSettings } from '../harness/settings_window';
import { pause, waitUntil } from '../harness/wait';
import { activateWhenManaged, resizeWindow, windowsOf, xdotool } from '../harness/x11';

const minutes = Number(process.argv[2] ?? 30);
if (!(minutes > 0)) {
  console.error('usage: soak.ts <minutes>');
  process.exit(2);
}
const MAX_GROWTH = 0.05;
const SAMPLE_EVERY_MS = 10_000;
const ACTION_GAP_MS = 4_000;
const SIZES: Array<[number, number]> = [
  [1024, 768],
  [800, 600],
  [1280, 900],
  [960, 720],
];
const THEMES = ['Light', 'Dark', 'System'] as const;
const SETTINGS_WEB = 'web (settings window, while open)';

const log = (line: string) => process.stderr.write(`${new Date().toISOString().slice(11, 19)} ${line}\n`);
const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)]! : 0;
};

const app = await App.launch();
let exitCode = 0;
try {
  await waitForRolePass(app);
  const mainHandle = await app.browser.getWindowHandle();
  const mainId = await app.xWindow();
  // Frames drawn by the main view, counted in the page (it is never reloaded here).
  await app.browser.execute(() => {
    const flock = (window as any).flockInstance;
    const render = flock.renderFrame.bind(flock);
    (window as any).__framesDrawn = 0;
    flock.renderFrame = () => {
      (window as any).__framesDrawn++;
      render();
    };
  });

  const actions: Record<string, () => Promise<void>> = {
    resize: async () => {
      const [width, height] = SIZES[Math.floor(Math.random() * SIZES.length)]!;
      await resizeWindow(mainId, width, height);
    },
    settings: async () => {
      await openSettings(app, mainId);
      await app.browser.$('.toggle-switch').click();
      await app.browser.$(`label.radio-option:has(#theme${THEMES[Math.floor(Math.random() * 3)]})`).click();
      await app.browser.$(Math.random() < 0.7 ? '#applyButton' : '#cancelButton').click();
      await waitUntil('the settings window to close', async () => (await windowsOf(app.pid(), CONFIG_TITLE)).length === 0, 30_000);
      await app.browser.switchToWindow(mainHandle);
    },
    'hide and show': async () => {
      await xdotool('windowminimize', mainId);
      await pause(1500);
      await activateWhenManaged(mainId);
    },
    'context loss': async () => {
      await app.browser.execute(() => {
        const flock = (window as any).flockInstance;
        (window as any).__loseContext ??= flock.renderer.getContext().getExtension('WEBGL_lose_context');
        (window as any).__loseContext.loseContext();
      });
      await waitUntil('the context to be lost', () => app.browser.execute(() => (window as any).flockInstance.gpuCompute === null));
      await pause(1000);
      await app.browser.execute(() => (window as any).__loseContext.restoreContext());
      await waitUntil('the flock to be rebuilt', () => app.browser.execute(() => (window as any).flockInstance.gpuCompute !== null), 30_000);
    },
  };
  const names = Object.keys(actions);
  const done: Record<string, number> = Object.fromEntries(names.map((name) => [name, 0]));
  const failures: string[] = [];

  // Samples: per process role, KiB over time, every 10 s. The main window's web process is the
  // oldest one; the settings window's comes and goes with that window and is shown apart.
  const samples: Record<string, number[]> = {};
  let sampler: ReturnType<typeof setInterval> | null = null;
  const takeSample = () => {
    const processes = appProcesses(app.pid());
    const web = processes.filter((p) => p.role === 'web');
    let total = 0;
    const add = (role: string, kib: number | null, counted = true) => {
      if (kib === null) return;
      (samples[role] ??= []).push(kib);
      if (counted) total += kib;
    };
    for (const p of processes) {
      if (p.role === 'web') continue;
      add(p.role === 'host' ? 'host' : p.role === 'network' ? 'network' : `other (${p.name})`, memoryKiB(p.pid));
    }
    if (web[0]) add('web (main window)', memoryKiB(web[0].pid));
    for (const p of web.slice(1)) add(SETTINGS_WEB, memoryKiB(p.pid), false);
    (samples['all but the settings window'] ??= []).push(total);
  };

  const started = Date.now();
  const end = started + minutes * 60_000;
  let round = 0;
  while (Date.now() < end) {
    const name = names[round % names.length]!;
    round++;
    try {
      await actions[name]!();
      done[name]!++;
    } catch (error) {
      failures.push(`${name}: ${String(error).split('\n')[0]}`);
      log(`action ${name} failed: ${String(error).split('\n')[0]}`);
      await app.browser.switchToWindow(mainHandle).catch(() => undefined);
    }
    // Sampling starts once every action has run once: what they allocate for good is not growth.
    if (!sampler && round >= names.length) {
      log('warmed up; sampling memory');
      takeSample();
      sampler = setInterval(takeSample, SAMPLE_EVERY_MS);
    }
    if (round % 20 === 0) log(`${Math.round((Date.now() - started) / 60_000)} of ${minutes} min, ${round} actions`);
    await pause(ACTION_GAP_MS);
  }
  if (sampler) clearInterval(sampler);
  takeSample();

  const frames = await app.browser.execute(() => (window as any).__framesDrawn as number);
  const lines = app.consoleLines();
  const errors = lines.filter((line) => line.startsWith('ERROR'));
  const warnings = lines.filter((line) => line.startsWith('WARN'));

  console.log(`soak: ${minutes} min, ${round} actions (${names.map((n) => `${n} ${done[n]}`).join(', ')})`);
  console.log('memory (PSS, KiB)                   first quarter   last quarter   growth');
  let grew = false;
  for (const [role, values] of Object.entries(samples)) {
    const quarter = Math.max(1, Math.floor(values.length / 4));
    const first = median(values.slice(0, quarter));
    const last = median(values.slice(-quarter));
    const growth = first > 0 ? (last - first) / first : 0;
    // The settings window's process lives a few seconds at a time: shown, not judged.
    const judged = role !== SETTINGS_WEB;
    if (judged && growth > MAX_GROWTH) grew = true;
    console.log(
      `  ${role.padEnd(34)}${String(first).padStart(13)}${String(last).padStart(15)}   ${(growth * 100).toFixed(1).padStart(5)} %` +
        `${judged ? (growth > MAX_GROWTH ? '  (over 5 %)' : '') : '  (not judged)'}  [${values.length} samples]`,
    );
  }
  console.log(`frames drawn: ${frames} (${(frames / ((Date.now() - started) / 1000)).toFixed(1)} per second)`);
  console.log(`console errors: ${errors.length}`);
  for (const line of [...new Set(errors)].slice(0, 20)) console.log(`  ${line}`);
  console.log(`console warnings: ${warnings.length}`);
  for (const line of [...new Set(warnings)].slice(0, 20)) console.log(`  ${line}`);
  console.log(`failed actions: ${failures.length}`);
  for (const line of failures.slice(0, 20)) console.log(`  ${line}`);
  if (errors.length > 0 || failures.length > 0 || grew) exitCode = 1;
} catch (error) {
  console.error(`soak failed: ${String(error)}`);
  exitCode = 1;
} finally {
  await app.close();
}
process.exit(exitCode);
