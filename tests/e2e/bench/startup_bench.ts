// Start-up benchmark: from the moment a program is started until its first frame with birds is
// on the screen, for the application in the light, the dark and the system theme (the desktop's
// portal answering "dark"), against the least WebKitGTK program that shows a WebGL 2 frame
// (startup_floor: one window, a triangle drawn every frame) as the floor. The launches are
// interleaved (floor, light, dark, system, floor, …), each in its own home folder and session
// bus with the desktop portal already running, as on a desktop; the figures are medians. A fresh
// home also means a cold shader cache: every launch is a first start.
//
// The screen is watched by startup_probe (every PROBE_INTERVAL_MS from the program's start). The
// test build's host and page log start-up marks on the wall clock; the breakdown lines them up
// with the program's start:
//   host        process started … window mapped (the host's own marks)
//   web process page requested → the page's navigation start
//   page        response end (load, decompression), script evaluated, renderer prepared,
//               settings loaded, renderer created, GPU state built, bird program, first frame
//               drawn (the seeded flock, still)
//   screen      first frame drawn → birds on the screen
//   first step  each compute program built (linked), each pass handed to the driver (which
//               builds what it runs at the first draw: most of the time on a software
//               rasteriser with a cold cache), the first step drawn
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { APP_ID, binaryPath } from '../harness/app';
import { median } from './stats';

const PROBE_INTERVAL_MS = 20;
const TIMEOUT_MS = 30_000;
// The target: the application's first birds at most this many times the floor's first frame.
const TARGET_RATIO = 1.4;

// PLUMORA_COMPARE_BINARY adds a launch of another build in the light theme to each round, for
// an A/B comparison in the same run.
const COMPARED = process.env.PLUMORA_COMPARE_BINARY;
type Variant = 'floor' | 'light' | 'dark' | 'system' | 'light, compared';
const VARIANTS: Variant[] = ['floor', 'light', 'dark', 'system', ...(COMPARED ? (['light, compared'] as const) : [])];
const themeOf = (variant: Variant) => (variant === 'light, compared' ? 'light' : variant);

interface Launch {
  // ms from the start
  window: number | null;
  birds: number | null;
  // Host and page marks, in ms from the start, in the order they were logged.
  marks: Map<string, number>;
}

// The marks in a run's output, as ms since the program's start.
function readMarks(output: string, started: number): Map<string, number> {
  const marks = new Map<string, number>();
  for (const line of output.split('\n')) {
    const host = /Host start-up mark: (.*) at ([\d.]+)$/.exec(line);
    if (host) marks.set(host[1]!.replace('[main] ', ''), Number(host[2]) - started);
    const page = /CONSOLE INFO Start-up marks: (\{.*\})$/.exec(line);
    if (page && !marks.has('navigation start')) {
      for (const [name, at] of Object.entries(JSON.parse(page[1]!) as Record<string, number>)) {
        marks.set(name, at - started);
      }
    }
  }
  return marks;
}

function launch(variant: Variant, probe: string, floor: string, binary: string): Launch {
  const home = mkdtempSync(join(tmpdir(), 'plumora-startup-'));
  try {
    const dataDir = join(home, '.local', 'share', APP_ID);
    mkdirSync(dataDir, { recursive: true });
    if (variant !== 'floor') {
      const settings = { 'plumora-config': { strategicRoles: true, theme: themeOf(variant) } };
      writeFileSync(join(dataDir, 'plumora-config.json'), JSON.stringify(settings, null, 2));
    }
    const output = join(home, 'output.log');
    const program = variant === 'floor' ? [floor] : [variant === 'light, compared' ? COMPARED! : binary, '--automation'];
    const windowClass = variant === 'floor' ? 'startup-floor' : APP_ID;
    // The desktop's preference is dark; the portal is up and has answered once before the
    // program starts.
    const script = [
      'gsettings set org.gnome.desktop.interface color-scheme prefer-dark',
      'gdbus call --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop ' +
        '--method org.freedesktop.portal.Settings.Read org.freedesktop.appearance color-scheme >/dev/null',
      'exec "$@"',
    ].join(' && ');
    const { GTK_A11Y: _a11y, NO_AT_BRIDGE: _bridge, ...inherited } = process.env;
    const result = execFileSync(
      'dbus-run-session',
      ['--', 'sh', '-c', script, 'startup', probe, windowClass, String(PROBE_INTERVAL_MS), String(TIMEOUT_MS), output, '--', ...program],
      {
        env: {
          ...inherited,
          HOME: home,
          XDG_DATA_HOME: join(home, '.local', 'share'),
          XDG_CONFIG_HOME: join(home, '.config'),
          XDG_CACHE_HOME: join(home, '.cache'),
          GSETTINGS_BACKEND: 'dconf',
          GTK_A11Y: 'none',
          NO_AT_BRIDGE: '1',
          // The page logs its marks once the first step is drawn, seconds after the first birds.
          ...(variant === 'floor' ? {} : { STARTUP_PROBE_WAIT_FOR: 'Start-up marks:' }),
        },
        stdio: ['ignore', 'pipe', 'ignore'],
        timeout: TIMEOUT_MS + 30_000,
      },
    ).toString();
    const seen = JSON.parse(result.trim().split('\n').pop()!) as { started: number; window: number | null; birds: number | null };
    return { window: seen.window, birds: seen.birds, marks: readMarks(readFileSync(output, 'utf8'), seen.started) };
  } catch (error) {
    const stdout = (error as { stdout?: Buffer }).stdout?.toString() ?? '';
    console.log(`  ${variant}: no birds within ${TIMEOUT_MS} ms ${stdout.trim()}`);
    return { window: null, birds: null, marks: new Map() };
  } finally {
    // The web process may still be writing its shader cache there for a moment.
    try {
      rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (error) {
      console.log(`  left ${home} behind: ${String(error)}`);
    }
  }
}

const ms = (value: number | undefined): string => (value === undefined ? 'n/a' : `${Math.round(value)} ms`);

function main(): void {
  const runs = Number(process.argv[2] ?? 5);
  const binary = binaryPath();
  const probe = join(dirname(binary), 'startup_probe');
  const floor = join(dirname(binary), 'startup_floor');
  const launches = new Map<Variant, Launch[]>(VARIANTS.map((v) => [v, []]));
  for (let run = 1; run <= runs; run++) {
    for (const variant of VARIANTS) {
      const result = launch(variant, probe, floor, binary);
      launches.get(variant)!.push(result);
      console.log(`run ${run} ${variant.padEnd(15)} window ${ms(result.window ?? undefined).padStart(8)}, birds ${ms(result.birds ?? undefined).padStart(8)}`);
    }
  }

  const birdsOf = (variant: Variant) => launches.get(variant)!.flatMap((l) => (l.birds === null ? [] : [l.birds]));
  const floorFrame = median(birdsOf('floor'));
  console.log('');
  console.log(`Plumora start-up, median of ${runs} launches each (screen read every ${PROBE_INTERVAL_MS} ms from the start)`);
  console.log(`${'  floor: first WebGL 2 frame'.padEnd(44)} ${ms(floorFrame)}`);
  for (const variant of VARIANTS.slice(1)) {
    const windows = launches.get(variant)!.flatMap((l) => (l.window === null ? [] : [l.window]));
    const birds = median(birdsOf(variant));
    console.log(
      `${`  ${variant}: window shows the sky`.padEnd(44)} ${ms(median(windows))}; first birds ${ms(birds)} = ${(birds / floorFrame).toFixed(2)} × the floor (target ≤ ${TARGET_RATIO})`,
    );
  }

  // The breakdown: each mark's median time from the start, and the step from the mark before.
  for (const variant of VARIANTS.slice(1)) {
    const all = launches.get(variant)!.filter((l) => l.marks.size > 0);
    if (all.length === 0) continue;
    const names = new Set(all.flatMap((l) => [...l.marks.keys()]));
    console.log('');
    console.log(`breakdown, ${variant} (median ms from the start; the step from the line before)`);
    let before = 0;
    const rows: [string, number][] = [...names].map((name) => [name, median(all.flatMap((l) => (l.marks.has(name) ? [l.marks.get(name)!] : [])))]);
    rows.push(['birds on the screen', median(all.flatMap((l) => (l.birds === null ? [] : [l.birds])))]);
    rows.sort((a, b) => a[1] - b[1]);
    for (const [name, at] of rows) {
      console.log(`  ${name.padEnd(42)} ${Math.round(at).toString().padStart(6)}  +${Math.round(at - before)}`);
      before = at;
    }
  }
}

main();
