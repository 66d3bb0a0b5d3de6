// Soak run of the real application: for the given number of minutes it resizes the main window,
// edits the roles and the theme through the settings window (Apply or Cancel), hides and shows
// the main window, and now and then takes the flock's GL context away and gives it back, while
// it samples the memory (unique and proportional set size) of every process of the application.
// At the end it prints the growth of each process between the first and the last quarter of the
// samples, the console errors and the frames drawn, and exits non-zero on any console error, any
// failed action or a unique-set growth above 5 %. Run through scripts/soak.sh.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { App } from '../harness/app';
import { waitForRolePass } from '../harness/flock';
import { appProcesses, memoryKiB, type Memory } from '../harness/processes';
import { CONFIG_TITLE, openSettings } from '../harness/settings_window';
import { pause, waitUntil } from '../harness/wait';
import { activateWhenManaged, resizeWindow, windowsOf, xdotool } from '../harness/x11';

const minutes = Number(process.argv[2] ?? 30);
if (!(minutes > 0)) {
  console.error('usage: soak.ts <minutes>');
  process.exit(2);
}
const MAX_GROWTH = 0.05;
const ACTION_GAP_MS = 4_000;
const SIZES: Array<[number, number]> = [
  [1024, 768],
  [800, 600],
  [1280, 900],
  [960, 720],
];
const THEMES = ['Light', 'Dark', 'System'] as const;
const SETTINGS_WEB = 'web (settings window, closing)';
const ALL = 'all but the settings window';

// Every sample, for a closer look: tests/e2e/artifacts/soak-memory.csv.
const CSV = process.env.PLUMORA_SOAK_CSV ?? join(resolve(dirname(fileURLToPath(import.meta.url)), '../artifacts'), 'soak-memory.csv');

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
    // Only when asked for by name: the same time without any action, to compare with.
    idle: async () => undefined,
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
  // PLUMORA_SOAK_ACTIONS="resize,context loss" runs only those (to find what a growth comes from).
  const only = process.env.PLUMORA_SOAK_ACTIONS?.split(',').map((name) => name.trim());
  const names = Object.keys(actions).filter((name) => (only ? only.includes(name) : name !== 'idle'));
  const done: Record<string, number> = Object.fromEntries(names.map((name) => [name, 0]));
  const failures: string[] = [];

  // Samples per process role, in KiB, taken at the end of each pause between actions, when the
  // settings window is closed and the view has settled. The main window's web process is the
  // oldest one; a settings window's process only shows up when one is still closing. Growth is
  // judged on the unique set size: a process's PSS also moves with whatever else on the machine
  // maps the same libraries.
  const started = Date.now();
  const samples: Record<'pss' | 'uss', Record<string, number[]>> = { pss: {}, uss: {} };
  const rows: Array<Record<string, number>> = [];
  let sampling = false;
  const takeSample = () => {
    const processes = appProcesses(app.pid());
    const web = processes.filter((p) => p.role === 'web');
    const totals = { pss: 0, uss: 0 };
    const row: Record<string, number> = { seconds: Math.round((Date.now() - started) / 1000) };
    const add = (role: string, memory: Memory | null, counted = true) => {
      if (!memory) return;
      for (const kind of ['pss', 'uss'] as const) {
        (samples[kind][role] ??= []).push(memory[kind]);
        row[`${role} ${kind}`] = memory[kind];
        if (counted) totals[kind] += memory[kind];
      }
    };
    for (const p of processes) {
      if (p.role === 'web') continue;
      add(p.role === 'host' ? 'host' : p.role === 'network' ? 'network' : `other (${p.name})`, memoryKiB(p.pid));
    }
    if (web[0]) add('web (main window)', memoryKiB(web[0].pid));
    for (const p of web.slice(1)) add(SETTINGS_WEB, memoryKiB(p.pid), false);
    add(ALL, totals, false);
    rows.push(row);
  };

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
    if (round % 20 === 0) log(`${Math.round((Date.now() - started) / 60_000)} of ${minutes} min, ${round} actions`);
    await pause(ACTION_GAP_MS);
    // Sampling starts once every action has run once: what they allocate for good is not growth.
    if (!sampling && round >= names.length) {
      log('warmed up; sampling memory');
      sampling = true;
    }
    if (sampling) takeSample();
  }

  mkdirSync(dirname(CSV), { recursive: true });
  const columns = ['seconds', ...Object.keys(rows.reduce((all, row) => Object.assign(all, row), {})).filter((c) => c !== 'seconds')];
  writeFileSync(CSV, [columns.join(','), ...rows.map((row) => columns.map((c) => row[c] ?? '').join(','))].join('\n') + '\n');

  const frames = await app.browser.execute(() => (window as any).__framesDrawn as number);
  const lines = app.consoleLines();
  const errors = lines.filter((line) => line.startsWith('ERROR'));
  const warnings = lines.filter((line) => line.startsWith('WARN'));

  console.log(`soak: ${minutes} min, ${round} actions (${names.map((n) => `${n} ${done[n]}`).join(', ')})`);
  // Median of each quarter, and its floor: the least seen, what stays after the collector ran.
  console.log('memory, KiB: first quarter -> last quarter of the samples');
  console.log(`  ${'process'.padEnd(30)}${'unique (USS), median'.padEnd(30)}${'USS floor'.padEnd(30)}PSS, median`);
  let grew = false;
  const growthOf = (values: number[], pick: (quarter: number[]) => number) => {
    const quarter = Math.max(1, Math.floor(values.length / 4));
    const first = pick(values.slice(0, quarter));
    const last = pick(values.slice(-quarter));
    return { first, last, growth: first > 0 ? (last - first) / first : 0 };
  };
  const cell = ({ first, last, growth }: ReturnType<typeof growthOf>) =>
    `${first} -> ${last} (${growth >= 0 ? '+' : ''}${(growth * 100).toFixed(1)} %)`.padEnd(30);
  const floor = (values: number[]) => Math.min(...values);
  for (const role of Object.keys(samples.uss)) {
    const uss = growthOf(samples.uss[role]!, median);
    // A closing settings window's process is caught now and then: shown, not judged.
    const judged = role !== SETTINGS_WEB;
    if (judged && uss.growth > MAX_GROWTH) grew = true;
    const verdict = !judged ? 'not judged' : uss.growth > MAX_GROWTH ? 'OVER 5 %' : 'ok';
    console.log(
      `  ${role.padEnd(30)}${cell(uss)}${cell(growthOf(samples.uss[role]!, floor))}${cell(growthOf(samples.pss[role]!, median))}` +
        `${verdict} [${samples.uss[role]!.length} samples]`,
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
