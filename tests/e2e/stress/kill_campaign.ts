// Crash safety of the two data files: starts the real application again and again on one home
// folder, has its main view save the settings and the window state in a loop while the window
// is moved about, and kills the application (SIGKILL) at a random moment. After every kill both
// files must parse and be one of the versions written: never torn, never empty, and never older
// than a save the application had already confirmed.
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { APP_ID, LAUNCHER, appEnvironment, endSession, openSession, spawnDriver } from '../harness/app';
import { isAlive, signalGroup } from '../harness/processes';
import { pause, waitFor } from '../harness/wait';
import { waitForWindow } from '../harness/x11';

const run = promisify(execFile);

const SETTINGS_FILE = 'plumora-config.json';
const STATE_FILE = '.window-state.json';
const THEMES = ['light', 'dark', 'system'] as const;
// Each run numbers its saves from its own base, so every version is told apart.
const SAVES_PER_RUN = 1_000_000;

// The settings record of save number n.
export function settingsVersion(n: number): Record<string, unknown> {
  return { saveCount: n, strategicRoles: n % 2 === 0, theme: THEMES[n % 3] };
}

export interface CampaignReport {
  kills: number;
  // Saves the views had confirmed when they were killed, over all runs.
  settingsSaves: number;
  windowStateSaves: number;
  // Kills after which each file was there and checked.
  settingsChecked: number;
  windowStateChecked: number;
  windowMoves: number;
  // Milliseconds from the first save request of a run to its kill, and for a whole run.
  killAfterMs: number[];
  runMs: number[];
  failures: string[];
}

// What the page's save loop reports (read now and then; a kill may come between two reads).
interface LoopState {
  settings: number; // the last save number confirmed, -1 before the first
  settingsSaves: number;
  windowStateSaves: number;
  position: [number, number] | null; // the window's position as the host reported it at the start
  error: string | null;
}

// Runs in the page: saves the settings record and then the window state, one after the other,
// for as long as the page lives.
function startSaveLoop(base: number, themes: readonly string[]): void {
  const page = window as any;
  const invoke = page.__PLUMORA_INTERNALS__.invoke as (cmd: string, args?: object) => Promise<any>;
  const state: LoopState = { settings: -1, settingsSaves: 0, windowStateSaves: 0, position: null, error: null };
  page.__saveLoop = state;
  void (async () => {
    try {
      const position = await invoke('plugin:window|outer_position');
      state.position = [position.x, position.y];
      const rid = await invoke('plugin:store|load', { path: 'plumora-config.json' });
      for (let n = base; ; n++) {
        const value = { saveCount: n, strategicRoles: n % 2 === 0, theme: themes[n % 3] };
        await invoke('plugin:store|set', { rid, key: 'plumora-config', value });
        await invoke('plugin:store|save', { rid });
        state.settings = n;
        state.settingsSaves++;
        await invoke('plugin:window-state|save_window_state', { flags: 63 });
        state.windowStateSaves++;
      }
    } catch (error) {
      state.error = String(error);
    }
  })();
}

const xdotool = (...args: string[]) => run('xdotool', args, { timeout: 20_000 });

async function xPosition(id: string): Promise<[number, number]> {
  const { stdout } = await xdotool('getwindowgeometry', '--shell', id);
  const value = (key: string) => Number(new RegExp(`^${key}=(-?\\d+)$`, 'm').exec(stdout)?.[1]);
  return [value('X'), value('Y')];
}

// Checks the two files after a kill; answers what is wrong, if anything.
function checkFiles(
  dataDir: string,
  expect: { settingsAtLeast: number; settingsBelow: number; anySaved: boolean; positions: Set<string>; size: string | null },
  seen: { size: string | null },
): { failures: string[]; settings: boolean; windowState: boolean } {
  const failures: string[] = [];
  let settings = false;
  let windowState = false;

  const settingsPath = join(dataDir, SETTINGS_FILE);
  if (existsSync(settingsPath)) {
    settings = true;
    const text = readFileSync(settingsPath, 'utf8');
    let parsed: any;
    try {
      parsed = JSON.parse(text);
    } catch {
      failures.push(`settings file is not JSON (${text.length} bytes): ${JSON.stringify(text.slice(0, 120))}`);
    }
    if (parsed !== undefined) {
      const n = parsed?.['plumora-config']?.saveCount;
      if (typeof n !== 'number' || JSON.stringify(parsed) !== JSON.stringify({ 'plumora-config': settingsVersion(n) })) {
        failures.push(`settings file holds no version written: ${text}`);
      } else if (n < expect.settingsAtLeast || n >= expect.settingsBelow) {
        failures.push(`settings file holds save ${n}, expected one from ${expect.settingsAtLeast} below ${expect.settingsBelow}`);
      } else if (JSON.stringify(parsed, null, 2) !== text) {
        failures.push(`settings file is not in the file format: ${JSON.stringify(text)}`);
      }
    }
  } else if (expect.anySaved) {
    failures.push('settings file is missing after a confirmed save');
  }

  const statePath = join(dataDir, STATE_FILE);
  if (existsSync(statePath)) {
    windowState = true;
    const text = readFileSync(statePath, 'utf8');
    let parsed: any;
    try {
      parsed = JSON.parse(text);
    } catch {
      failures.push(`window-state file is not JSON (${text.length} bytes): ${JSON.stringify(text.slice(0, 120))}`);
    }
    const main = parsed?.main;
    if (parsed !== undefined) {
      const fields = ['width', 'height', 'x', 'y', 'prev_x', 'prev_y', 'maximized', 'visible', 'decorated', 'fullscreen'];
      const types = fields.map((field) => typeof main?.[field]);
      const expectedTypes = ['number', 'number', 'number', 'number', 'number', 'number', 'boolean', 'boolean', 'boolean', 'boolean'];
      if (!main || JSON.stringify(types) !== JSON.stringify(expectedTypes)) {
        failures.push(`window-state file has no complete record of main: ${text}`);
      } else {
        const size = `${main.width}x${main.height}`;
        seen.size ??= size;
        if (size !== seen.size) failures.push(`window-state file holds size ${size}, the window is ${seen.size}`);
        if (!expect.positions.has(`${main.x},${main.y}`)) failures.push(`window-state file holds position ${main.x},${main.y}, where the window never was`);
        if (JSON.stringify(parsed, null, 2) !== text) failures.push(`window-state file is not in the file format: ${JSON.stringify(text)}`);
      }
    }
  } else if (expect.anySaved) {
    failures.push('window-state file is missing after a confirmed save');
  }
  return { failures, settings, windowState };
}

export async function runKillCampaign(kills: number, progress: (line: string) => void = () => undefined): Promise<CampaignReport> {
  const home = mkdtempSync(join(tmpdir(), 'plumora-kill-home-'));
  const dir = mkdtempSync(join(tmpdir(), 'plumora-kill-run-'));
  const dataDir = join(home, '.local', 'share', APP_ID);
  const report: CampaignReport = {
    kills: 0,
    settingsSaves: 0,
    windowStateSaves: 0,
    settingsChecked: 0,
    windowStateChecked: 0,
    windowMoves: 0,
    killAfterMs: [],
    runMs: [],
    failures: [],
  };
  // Window positions as the host reports them: where the window was placed or restored, and
  // every place it was moved to.
  const positions = new Set<string>();
  const seen = { size: null as string | null };
  let lastConfirmed = -1;
  let anySaved = false;
  // Host position minus X position, measured once.
  let offset: [number, number] | null = null;

  const { driver, port } = await spawnDriver(['dbus-run-session', '--', 'WebKitWebDriver', '--replace-on-new-session'], appEnvironment(home, dir));
  try {
    for (let runIndex = 0; runIndex < kills; runIndex++) {
      const started = Date.now();
      const base = (runIndex + 1) * SAVES_PER_RUN;
      const browser = await openSession(port, LAUNCHER);
      const pid = Number(readFileSync(join(dir, 'app.pid'), 'utf8'));
      await browser.execute(startSaveLoop, base, THEMES);
      const windowId = await waitForWindow(pid, '^Plumora$');

      const loopState = async (): Promise<LoopState | null> =>
        browser.execute(() => (window as any).__saveLoop as LoopState).catch(() => null);
      const first = await waitFor('the save loop to start', async () => {
        const state = await loopState();
        if (state?.error) throw new Error(`save loop failed: ${state.error}`);
        return state?.position ? state : undefined;
      });
      positions.add(first.position!.join(','));
      if (!offset) {
        const [x, y] = await xPosition(windowId);
        offset = [first.position![0] - x, first.position![1] - y];
      }

      // The window moves all the while; the kill comes after one or two confirmed saves, at a
      // random moment of the ones that follow.
      const loopStarted = Date.now();
      let moving = true;
      const moves = (async () => {
        while (moving) {
          const x = 40 + Math.floor(Math.random() * 400);
          const y = 40 + Math.floor(Math.random() * 300);
          positions.add(`${x + offset![0]},${y + offset![1]}`);
          await xdotool('windowmove', windowId, String(x), String(y)).catch(() => undefined);
          report.windowMoves++;
          await pause(30 + Math.random() * 120);
        }
      })();
      const savesBeforeKill = 1 + Math.floor(Math.random() * 2);
      let state = await waitFor(
        'saves to be confirmed',
        async () => {
          const now = await loopState();
          if (now?.error) throw new Error(`save loop failed: ${now.error}`);
          return now && now.windowStateSaves >= savesBeforeKill ? now : undefined;
        },
        60_000,
      );
      await pause(Math.random() * 600);
      state = (await loopState()) ?? state;
      process.kill(pid, 'SIGKILL');
      report.killAfterMs.push(Date.now() - loopStarted);
      moving = false;
      await moves;
      await endSession(browser);
      await waitFor('the application to end', () => (isAlive(pid) ? undefined : true));

      if (state.settings >= 0) {
        lastConfirmed = state.settings;
        anySaved = true;
      }
      report.settingsSaves += state.settingsSaves;
      report.windowStateSaves += state.windowStateSaves;
      const checked = checkFiles(
        dataDir,
        { settingsAtLeast: lastConfirmed, settingsBelow: base + SAVES_PER_RUN, anySaved, positions, size: seen.size },
        seen,
      );
      report.kills++;
      if (checked.settings) report.settingsChecked++;
      if (checked.windowState) report.windowStateChecked++;
      for (const failure of checked.failures) report.failures.push(`kill ${runIndex + 1}: ${failure}`);
      report.runMs.push(Date.now() - started);
      progress(
        `kill ${runIndex + 1}/${kills} after ${report.killAfterMs.at(-1)} ms: ${state.settingsSaves} settings and ` +
          `${state.windowStateSaves} window-state saves confirmed${checked.failures.length ? `; ${checked.failures.join('; ')}` : ''}`,
      );
    }
  } finally {
    for (const signal of ['SIGTERM', 'SIGKILL'] as const) {
      signalGroup(driver.pid, signal);
      await pause(200);
    }
    rmSync(dir, { recursive: true, force: true });
    if (report.failures.length === 0) rmSync(home, { recursive: true, force: true });
    else progress(`files kept in ${dataDir}`);
  }
  return report;
}
