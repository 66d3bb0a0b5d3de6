// Benchmark of the real application's flock in the real engine (1024 × 768 main window). In one
// run it measures, in this order:
//
//   engine floor        the same window showing only a WebGL 2 canvas cleared every frame: the
//                       frame rate the engine itself allows here (measured before and after)
//   flock frames        the running application: time between animation frames as the page saw
//                       them, the frame rate as a fraction of the floor, p99 / p50; the CPU time
//                       of simulationStep + render; frames with a role read-back against others
//   pacer off           the same with every animation frame running a frame: the frame pacer
//                       runs frames on whole refreshes, so a frame made a little cheaper often
//                       leaves the paced rate as it was; this rate shows it
//   held                the floor and the flock each held to the most display refreshes per
//                       frame that still give the target fraction of the floor: how steady the
//                       engine alone is there, and how often the flock's frames come late
//   passes              each pass alone, timed with the GPU finished before and after, on flight
//                       states recorded after 5 s and 60 s (fixtures/, bench/record_flights.ts):
//                       the velocity pass plain and scheduled (with its parts), the position
//                       pass and the bird draw; the scheduled pass's grid is built from the
//                       state itself, as in the running loop
//   score-and-assign    CPU time of one role pass over a read-back (score, sort, mark)
//   what the CPUs allow the CPU budget of a frame at the target fraction of the floor, what the
//                       floor's frame and the flock's own work take of it, and the frame rate
//                       the rasteriser's threads would give if they never waited
//
// Where the system allows, it also gives the CPU time of the web process's threads per frame and
// per pass: the page's main thread, the software rasteriser's threads (llvmpipe: every pass, the
// draw and the engine's own compositing), and the others. On a busy machine these move much less
// than wall-clock times do.
//
// Work in the page runs as background jobs that the benchmark polls: WebDriver sends a request
// that takes longer than a minute again.
import { writeFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { App } from '../harness/app';
import { RECORDED_FLIGHTS, loadFlight } from '../gpu/flight_states';
import { FlockLab } from '../gpu/flock_lab';
import { ThreadClock, perUnit, type ThreadTimes } from './thread_clock';

type Browser = WebdriverIO.Browser;

interface FrameSample {
  interval: number;
  work: number;
  readback: boolean;
  grid: boolean;
}

interface LiveReport {
  frames: FrameSample[];
  scoreAndAssign: number[];
  drawingBuffer: [number, number];
  viewport: [number, number];
  asyncReadback: boolean;
  // Wall-clock span of the measured frames as the page saw it.
  pageSpan: number;
  framesRun: number;
  // The frame pacer's interval between frames at the end, and what a callback that ran nothing
  // waited for the next (null: a build without a pacer).
  pacing: { interval: number; refresh: number } | null;
}

const PASSES = ['velocity, plain', 'velocity, scheduled', '  grid drift', '  grid entries', '  scheduled birds', '  gather', 'position', 'bird draw'] as const;
type PassName = (typeof PASSES)[number];
interface PassFigures {
  times: number[];
  cpu: ThreadTimes | null;
}

const mean = (a: ThreadTimes, b: ThreadTimes): ThreadTimes => ({
  page: (a.page + b.page) / 2,
  rasteriser: (a.rasteriser + b.rasteriser) / 2,
  other: (a.other + b.other) / 2,
});
const total = (t: ThreadTimes) => t.page + t.rasteriser + t.other;

// What this machine's CPUs allow, from the CPU times per frame: the budget a frame has at the
// target fraction of the floor, and the frame rate the rasteriser's threads could reach if they
// never waited. Both are upper bounds: the page waits on the rasteriser and the compositing
// waits on the page.
function budgetLines(floorCpu: ThreadTimes, flockCpu: ThreadTimes, floorRate: number, threads: number): string[] {
  const cores = availableParallelism();
  const budget = (cores * 1000) / (TARGET_FRACTION * floorRate);
  const own = total(flockCpu) - total(floorCpu);
  const bound = (threads * 1000) / flockCpu.rasteriser;
  return [
    `${`  at ${TARGET_FRACTION.toFixed(2)} × the floor`.padEnd(40)} ${budget.toFixed(1)} ms of CPU per frame on ${cores} cores; the floor's own frame takes ${total(floorCpu).toFixed(1)} ms, leaving ${(budget - total(floorCpu)).toFixed(1)} ms`,
    `${"  the flock's own work".padEnd(40)} ${own.toFixed(1)} ms of CPU per frame (the flock's less the floor's; target ≤ ${OWN_WORK_TARGET_MS} ms)`,
    `${'  rasteriser bound'.padEnd(40)} ${threads} threads for ${flockCpu.rasteriser.toFixed(1)} ms per frame: at most ${bound.toFixed(1)} frames/s = ${(bound / floorRate).toFixed(2)} × the floor`,
  ];
}

// The figures `scripts/bench.sh` compares between two binaries (PLUMORA_BENCH_SUMMARY names
// the file); the passes' rasteriser CPU per recorded flight.
export interface BenchSummary {
  floorRate: number;
  flockRate: number;
  fraction: number;
  smoothness: number;
  ownWork: number;
  pageCpu: number;
  rasteriserCpu: number;
  scheduledVelocity: number[];
  birdDraw: number[];
  ticks: string;
  // Absent from summaries written before the benchmark had them.
  unpacedRate?: number;
  // The flock held to the most refreshes that give the target: its rate and the share of its
  // frames that came later.
  heldRate?: number;
  heldLate?: number;
}

const TARGET_FRACTION = 0.7;
// A refresh of the 60 Hz display the figures count in. The page-side jobs go to the page on
// their own, without this module, so they write it out.
const REFRESH_MS = 1000 / 60;
// The flock's own CPU time per frame (its frame's less the floor's) that leaves room for that.
const OWN_WORK_TARGET_MS = 15;

const cpuLine = (t: ThreadTimes | null) =>
  t ? `page ${t.page.toFixed(1)} ms, rasteriser ${t.rasteriser.toFixed(1)} ms, other ${t.other.toFixed(1)} ms` : 'not available';

// Starts a page-side job and waits for it. A job function keeps its state in window.__benchJob
// and returns at once, so no WebDriver request outlasts a minute.
async function runJob<T>(browser: Browser, job: (...args: any[]) => void, ...args: unknown[]): Promise<T> {
  await browser.execute(job, ...args);
  await browser.waitUntil(() => browser.execute(() => Boolean((window as any).__benchJob.done)), {
    timeout: 3_600_000,
    interval: 1_000,
    timeoutMsg: 'a benchmark job in the page did not end',
  });
  const { error, result } = await browser.execute(() => (window as any).__benchJob);
  if (error) throw new Error(`a benchmark job in the page failed: ${error}`);
  return result as T;
}

// Page side: holds the flock and measures `count` frame intervals (after `warmUp`) of a canvas
// over the whole window that is only cleared, then gives the window back to the flock.
interface FloorReport {
  intervals: number[];
  framesRun: number;
}

// `hold`: a frame runs only once that many display refreshes (1000 / 60 ms) have passed since the
// last, less half a refresh, as the frame pacer holds them; 0 runs one at every callback.
function measureFloor(count: number, warmUp: number, hold = 0): void {
  const job = ((window as any).__benchJob = { done: false, error: null as string | null, result: null as unknown });
  run().then(
    (result) => Object.assign(job, { result, done: true }),
    (error: unknown) => Object.assign(job, { error: String(error), done: true }),
  );

  async function run(): Promise<FloorReport> {
    const flock = (window as any).flockInstance;
    // Held: no late visibility or size report may resume the flock while the floor is measured.
    flock.loopAllowed = false;
    flock.stopLoop();
    flock.isHidden = true;
    const flockCanvas: HTMLCanvasElement = flock.renderer.domElement;
    flockCanvas.style.visibility = 'hidden';
    const canvas = document.createElement('canvas');
    Object.assign(canvas.style, { position: 'fixed', left: '0', top: '0', width: '100vw', height: '100vh', display: 'block' });
    canvas.width = flockCanvas.width;
    canvas.height = flockCanvas.height;
    document.body.appendChild(canvas);
    const gl = canvas.getContext('webgl2', { alpha: false, antialias: false, powerPreference: 'high-performance', preserveDrawingBuffer: false })!;
    const intervals: number[] = [];
    let framesRun = 0;
    await new Promise<void>((resolve) => {
      let last = -1;
      let seen = 0;
      const frame = (now: number) => {
        if (last < 0 || now - last >= (hold - 0.5) * (1000 / 60)) {
          gl.clearColor(0.98, 0.98, 0.98, 1);
          gl.clear(gl.COLOR_BUFFER_BIT);
          framesRun++;
          if (last >= 0 && seen++ >= warmUp) intervals.push(now - last);
          last = now;
        }
        if (intervals.length < count) requestAnimationFrame(frame);
        else resolve();
      };
      requestAnimationFrame(frame);
    });
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    canvas.remove();
    flockCanvas.style.visibility = '';
    flock.loopAllowed = true;
    flock.isHidden = false;
    flock.resumeLoop();
    return { intervals, framesRun };
  }
}

// Page side: instruments the running flock for `count` frames after `warmUp` frames. A frame's
// interval is the time from its timestamp to the next frame's. `unpaced`: every animation frame
// runs a frame, whatever the pacer would say; `hold`: frames are held as measureFloor holds them,
// instead of as the pacer would.
function measureLive(count: number, warmUp: number, unpaced = false, hold = 0): void {
  const job = ((window as any).__benchJob = { done: false, error: null as string | null, result: null as unknown });
  run().then(
    (result) => Object.assign(job, { result, done: true }),
    (error: unknown) => Object.assign(job, { error: String(error), done: true }),
  );

  async function run(): Promise<LiveReport> {
    const flock = (window as any).flockInstance;
    const roles = flock.roles;
    const state = flock.state;
    const frames: FrameSample[] = [];
    let current: FrameSample | null = null;
    let readbackThisFrame = false;
    let lastStamp = -1;
    let seen = 0;
    let firstWall = 0;
    let framesRun = 0;

    const step = flock.simulationStep;
    const render = flock.renderFrame;
    // The state read-back (the roles' and the resume's) starting or taking up a read.
    const start = state.start;
    const collect = state.collect;
    // Builds without a pacer run every frame anyway.
    const pacer = unpaced || hold > 0 ? flock.pacer : undefined;
    let lastRun = -1;
    const held = (now: number) => {
      if (lastRun >= 0 && now - lastRun < (hold - 0.5) * (1000 / 60)) return false;
      lastRun = now;
      return true;
    };
    if (pacer) pacer.shouldRun = hold > 0 ? held : () => true;
    const restore = () => {
      flock.simulationStep = step;
      flock.renderFrame = render;
      state.start = start;
      state.collect = collect;
      if (pacer) delete pacer.shouldRun;
    };
    state.start = function (...args: unknown[]) {
      readbackThisFrame = true;
      return start.apply(this, args);
    };
    state.collect = function (...args: unknown[]) {
      readbackThisFrame = true;
      return collect.apply(this, args);
    };

    await new Promise<void>((resolve) => {
      flock.simulationStep = function (now: number) {
        if (current && lastStamp >= 0) {
          current.interval = now - lastStamp;
          frames.push(current);
          current = null;
          if (frames.length >= count) {
            restore();
            resolve();
          }
        }
        lastStamp = now;
        framesRun++;
        const begin = performance.now();
        readbackThisFrame = false;
        const grid = flock.computation.scheduled.gridReady;
        step.call(this, now);
        if (seen++ >= warmUp && frames.length < count) {
          if (firstWall === 0) firstWall = Date.now();
          current = { interval: 0, work: performance.now() - begin, readback: readbackThisFrame, grid };
        }
      };
      flock.renderFrame = function () {
        const begin = performance.now();
        render.call(this);
        if (current) current.work += performance.now() - begin;
      };
    });

    // One role pass over the latest read-back, repeated, on the page's own thread.
    const scoreAndAssign: number[] = [];
    for (let i = 0; i < 30; i++) {
      const t = performance.now();
      roles.assignFromState('');
      scoreAndAssign.push(performance.now() - t);
    }
    const gl = flock.renderer.getContext();
    return {
      frames,
      scoreAndAssign,
      drawingBuffer: [gl.drawingBufferWidth, gl.drawingBufferHeight],
      viewport: [window.innerWidth, window.innerHeight],
      asyncReadback: state.position !== null,
      pageSpan: Date.now() - firstWall,
      framesRun,
      pacing: flock.pacer ? { interval: flock.pacer.interval, refresh: flock.pacer.refresh } : null,
    };
  }
}

// Page side: binds the state in the current buffers (the lab holds the loop) as the input of
// every pass below, and for the draw.
function bindPassState(): void {
  const job = ((window as any).__benchJob = { done: false, error: null as string | null, result: null as unknown });
  try {
    const flock = (window as any).flockInstance;
    const gpuCompute = flock.gpuCompute;
    const current = gpuCompute.currentTextureIndex;
    const position = flock.positionVariable.renderTargets[current].texture;
    const velocity = flock.velocityVariable.renderTargets[current].texture;
    for (const material of [flock.velocityVariable.material, flock.positionVariable.material]) {
      material.uniforms.PositionTexture.value = position;
      material.uniforms.VeloctiyTexture.value = velocity;
    }
    const scheduled = flock.computation.scheduled;
    // Builds from before the searches' uniform blocks take the position texture, later ones its
    // target; timePass asks the same.
    const takesTarget = ((window as any).__benchRunTakesTarget = 'blocks' in scheduled || 'positionBlock' in scheduled);
    const positions = takesTarget ? flock.positionVariable.renderTargets[current] : position;
    scheduled.run(positions, velocity, flock.velocityVariable.renderTargets[1 - current]);
    flock.bindStateTextures();
    flock.renderer.getContext().finish();
    job.done = true;
  } catch (error) {
    Object.assign(job, { error: String(error), done: true });
  }
}

// Page side: times pass `name` `repeats` times, the GPU finished before and after each, all in
// one task (between tasks the engine composites the canvas, which would count for the draw). No
// pass writes the current buffers.
function timePass(name: PassName, repeats: number): void {
  const job = ((window as any).__benchJob = { done: false, error: null as string | null, result: null as unknown });
  run().then(
    (result) => Object.assign(job, { result, done: true }),
    (error: unknown) => Object.assign(job, { error: String(error), done: true }),
  );

  async function run(): Promise<number[]> {
    const flock = (window as any).flockInstance;
    const gpuCompute = flock.gpuCompute;
    const scheduled = flock.computation.scheduled;
    const gl = flock.renderer.getContext();
    const velocity = flock.velocityVariable;
    const position = flock.positionVariable;
    const current = gpuCompute.currentTextureIndex;
    const next = 1 - current;
    // Builds whose gather also moves the birds write the whole next state, as their step does;
    // older ones the velocity alone, followed by a position pass.
    const output = flock.computation.stateTargets?.[next] ?? velocity.renderTargets[next];
    const passes: Record<PassName, () => void> = {
      'velocity, plain': () => gpuCompute.doRenderTarget(velocity.material, velocity.renderTargets[next]),
      'velocity, scheduled': () =>
        scheduled.run(
          (window as any).__benchRunTakesTarget ? position.renderTargets[current] : position.renderTargets[current].texture,
          velocity.renderTargets[current].texture,
          output,
        ),
      // Builds since the entries pass measures the drift have no drift pass of its own.
      '  grid drift': () => scheduled.drift && gpuCompute.doRenderTarget(scheduled.drift, scheduled.driftTarget),
      // Builds from before the grid's entries pass have none to time.
      '  grid entries': () => scheduled.entries && gpuCompute.doRenderTarget(scheduled.entries, scheduled.entriesTarget),
      '  scheduled birds': () => gpuCompute.doRenderTarget(scheduled.material, scheduled.results),
      '  gather': () => gpuCompute.doRenderTarget(scheduled.gather, output),
      // The plain step's, in builds whose gather moves the birds.
      position: () => gpuCompute.doRenderTarget(position.material, position.renderTargets[next]),
      'bird draw': () => flock.renderFrame(),
    };
    const times: number[] = [];
    for (let i = 0; i < repeats; i++) {
      gl.finish();
      const begin = performance.now();
      passes[name]();
      gl.finish();
      times.push(performance.now() - begin);
    }
    return times;
  }
}

function percentile(values: number[], p: number): number {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]!;
}

// The most display refreshes (60 Hz) per frame whose frame rate is still the target fraction of
// the floor: holding more cannot reach the target, and holding fewer asks more of every frame.
function refreshesFor(floorRate: number): number {
  return Math.max(1, Math.floor(1000 / REFRESH_MS / (TARGET_FRACTION * floorRate)));
}

// A frame held to `hold` refreshes is late when it lands on a later one: more than one in a
// hundred puts p99 / p50 at (hold + 1) / hold.
const lateShare = (intervals: number[], hold: number) =>
  intervals.filter((interval) => interval > (hold + 0.5) * REFRESH_MS).length / intervals.length;

function heldLine(label: string, intervals: number[], hold: number, floorRate: number): string {
  const held = rate(intervals);
  return `${label.padEnd(40)} ${held.toFixed(2)} frames/s = ${(held / floorRate).toFixed(2)} × the floor, p99 / p50 ${(
    percentile(intervals, 99) / percentile(intervals, 50)
  ).toFixed(2)}, ${(100 * lateShare(intervals, hold)).toFixed(1)} % later than ${hold} refreshes`;
}

const ms = (x: number) => `${x.toFixed(2).padStart(8)} ms`;

function line(label: string, values: number[]): string {
  return `${label.padEnd(40)} n=${String(values.length).padStart(4)}  median${ms(percentile(values, 50))}  p95${ms(percentile(values, 95))}  p99${ms(percentile(values, 99))}`;
}

// How many intervals span 1, 2, 3 … ticks of a 60 Hz display (rounded to the nearest tick).
function tickHistogram(intervals: number[]): string {
  const counts = new Map<number, number>();
  for (const interval of intervals) {
    const ticks = Math.max(1, Math.round(interval / REFRESH_MS));
    counts.set(ticks, (counts.get(ticks) ?? 0) + 1);
  }
  return [...counts.entries()]
    .sort(([a], [b]) => a - b)
    .map(([ticks, n]) => `${ticks}: ${n}`)
    .join(', ');
}

const rate = (intervals: number[]) => intervals.length / (intervals.reduce((a, b) => a + b, 0) / 1000);

// Progress goes to stderr, the figures to stdout.
const began = Date.now();
function progress(text: string): void {
  console.error(`[${((Date.now() - began) / 1000).toFixed(1)} s] ${text}`);
}

async function main(): Promise<void> {
  const count = Number(process.argv[2] ?? 300);
  const warmUp = 30;
  const repeats = 15;
  progress('launching the application');
  const app = await App.launch();
  try {
    progress('waiting for the flock to run');
    await app.browser.waitUntil(
      () => app.browser.execute(() => Boolean((window as any).flockInstance?.animationFrameId != null && (window as any).flockInstance?.roles?.roleTexture)),
      { timeout: 120_000, timeoutMsg: 'the flock did not start' },
    );
    const clock = ThreadClock.of(app);
    // Runs a job and gives its result with the CPU time its threads took, per `units`.
    const timed = async <T>(units: (result: T) => number, job: (...args: any[]) => void, ...args: unknown[]) => {
      const before = clock?.read();
      const result = await runJob<T>(app.browser, job, ...args);
      const after = clock?.read();
      return { result, cpu: before && after ? perUnit(before, after, units(result)) : null };
    };
    const framesOf = (report: { framesRun: number }) => report.framesRun;
    progress(`engine floor: ${count} frames`);
    const floorBefore = await timed<FloorReport>(framesOf, measureFloor, count, warmUp);
    progress(`flock: ${count} frames`);
    const live = await timed<LiveReport>(framesOf, measureLive, count, warmUp);
    progress(`flock with the pacer off: ${count} frames`);
    const unpaced = await timed<LiveReport>(framesOf, measureLive, count, warmUp, true);
    progress(`engine floor again: ${count} frames`);
    const floorAfter = await timed<FloorReport>(framesOf, measureFloor, count, warmUp);
    const hold = refreshesFor(rate([...floorBefore.result.intervals, ...floorAfter.result.intervals]));
    progress(`engine floor and flock held to ${hold} refreshes: ${count} frames each`);
    const floorHeld = await timed<FloorReport>(framesOf, measureFloor, count, warmUp, hold);
    const flockHeld = await timed<LiveReport>(framesOf, measureLive, count, warmUp, false, hold);
    progress(`done; the page saw ${(live.result.pageSpan / 1000).toFixed(1)} s of wall clock for the flock's frames`);

    const lab = await FlockLab.open(app.browser);
    const passes: { seconds: number; figures: Record<PassName, PassFigures> }[] = [];
    for (const seconds of RECORDED_FLIGHTS) {
      progress(`passes on the flight after ${seconds} s: ${repeats} times each`);
      const flight = loadFlight(seconds);
      await lab.keep(flight);
      await lab.schedule('refresh', flight.uniforms);
      await lab.schedule('refresh', flight.uniforms);
      await runJob(app.browser, bindPassState);
      const figures = {} as Record<PassName, PassFigures>;
      for (const name of PASSES) {
        const { result, cpu } = await timed<number[]>(() => repeats, timePass, name, repeats);
        figures[name] = { times: result, cpu };
      }
      passes.push({ seconds, figures });
    }

    const floor = [...floorBefore.result.intervals, ...floorAfter.result.intervals];
    const report = live.result;
    const intervals = report.frames.map((f) => f.interval);
    const floorRate = rate(floor);
    const flockRate = rate(intervals);
    const p50 = percentile(intervals, 50);
    const p99 = percentile(intervals, 99);
    console.log(`Plumora flock benchmark: ${report.frames.length} frames after ${warmUp} warm-up frames`);
    console.log(`viewport ${report.viewport.join(' × ')} CSS px, drawing buffer ${report.drawingBuffer.join(' × ')} px`);
    console.log('');
    console.log('engine floor (the window showing only a WebGL 2 canvas cleared every frame)');
    console.log(line('  frame interval, before', floorBefore.result.intervals));
    console.log(line('  frame interval, after', floorAfter.result.intervals));
    console.log(`${'  frame rate'.padEnd(40)} ${floorRate.toFixed(2)} frames/s`);
    console.log(`${'  CPU per frame, before'.padEnd(40)} ${cpuLine(floorBefore.cpu)}`);
    console.log(`${'  CPU per frame, after'.padEnd(40)} ${cpuLine(floorAfter.cpu)}`);
    console.log('');
    console.log(`flock (role read-back ${report.asyncReadback ? 'asynchronous, pixel-pack buffers' : 'synchronous'})`);
    console.log(line('  frame interval', intervals));
    console.log(`${'  frame rate'.padEnd(40)} ${flockRate.toFixed(2)} frames/s = ${(flockRate / floorRate).toFixed(2)} × the floor (target ≥ ${TARGET_FRACTION.toFixed(2)})`);
    console.log(`${'  frame interval p99 / p50'.padEnd(40)} ${(p99 / p50).toFixed(2)} (target ≤ 1.30)`);
    console.log(`${'  CPU per frame'.padEnd(40)} ${cpuLine(live.cpu)}`);
    console.log(`${'  frame intervals in display ticks'.padEnd(40)} ${tickHistogram(intervals)}`);
    const pacing = report.pacing;
    console.log(
      `${"  frame pacer's interval at the end".padEnd(40)} ${
        pacing ? `${pacing.interval.toFixed(1)} ms (callbacks ${pacing.refresh.toFixed(1)} ms apart when a frame is not due)` : 'none in this build'
      }`,
    );
    console.log(`${'  steps with the grid ready'.padEnd(40)} ${report.frames.filter((f) => f.grid).length} of ${report.frames.length}`);
    console.log(line('  simulationStep + render (page)', report.frames.map((f) => f.work)));
    console.log(line('    frames starting/collecting a role read-back', report.frames.filter((f) => f.readback).map((f) => f.work)));
    console.log(line('    other frames', report.frames.filter((f) => !f.readback).map((f) => f.work)));
    console.log(line('  score-and-assign pass (page)', report.scoreAndAssign));
    console.log('');
    const unpacedIntervals = unpaced.result.frames.map((f) => f.interval);
    const unpacedRate = rate(unpacedIntervals);
    console.log('flock with the pacer off (every animation frame runs a frame)');
    console.log(line('  frame interval', unpacedIntervals));
    console.log(`${'  frame rate'.padEnd(40)} ${unpacedRate.toFixed(2)} frames/s = ${(unpacedRate / floorRate).toFixed(2)} × the floor`);
    console.log(`${'  CPU per frame'.padEnd(40)} ${cpuLine(unpaced.cpu)}`);
    console.log(`${'  frame intervals in display ticks'.padEnd(40)} ${tickHistogram(unpacedIntervals)}`);
    console.log('');
    console.log(`held to ${hold} display refreshes per frame (the most that give ${TARGET_FRACTION.toFixed(2)} × the floor, ${(TARGET_FRACTION * floorRate).toFixed(1)} frames/s)`);
    // The cores' time in the interval held: a frame whose CPU time comes near it cannot be
    // steady, since the next callback waits for the frame's work.
    const capacity = availableParallelism() * hold * REFRESH_MS;
    const heldFlock = flockHeld.result.frames.map((f) => f.interval);
    for (const [label, held, cpu] of [
      ['  engine floor', floorHeld.result.intervals, floorHeld.cpu],
      ['  flock', heldFlock, flockHeld.cpu],
    ] as const) {
      console.log(heldLine(label, held, hold, floorRate));
      console.log(`${'    frame intervals in display ticks'.padEnd(40)} ${tickHistogram(held)}`);
      if (cpu) console.log(`${'    CPU per frame'.padEnd(40)} ${cpuLine(cpu)}: ${total(cpu).toFixed(1)} ms, ${(total(cpu) / capacity).toFixed(2)} of the ${capacity.toFixed(1)} ms the cores have in ${hold} refreshes`);
    }
    console.log('');
    if (clock && floorBefore.cpu && floorAfter.cpu && live.cpu) {
      const floorCpu = mean(floorBefore.cpu, floorAfter.cpu);
      console.log('what the CPUs allow (CPU time per frame, from the figures above)');
      for (const text of budgetLines(floorCpu, live.cpu, floorRate, clock.rasteriserThreads)) console.log(text);
      console.log('');
    }
    console.log(`passes, GPU finished before and after each: wall median of ${repeats} (p95), rasteriser and page CPU per pass`);
    console.log(`${''.padEnd(26)}${passes.map(({ seconds }) => `after ${seconds} s`.padStart(44)).join('')}`);
    for (const name of PASSES) {
      const cells = passes.map(({ figures }) => {
        const { times, cpu } = figures[name];
        const raster = cpu ? `${cpu.rasteriser.toFixed(1)} ms` : 'n/a';
        const page = cpu ? `${cpu.page.toFixed(1)} ms` : 'n/a';
        return `${ms(percentile(times, 50))} (${percentile(times, 95).toFixed(1)}) ${raster.padStart(9)} ${page.padStart(9)}`.padStart(44);
      });
      console.log(`${name.padEnd(26)}${cells.join('')}`);
    }
    console.log('targets: scheduled velocity pass ≤ 20 ms after 5 s and ≤ 10 ms after 60 s');
    const summaryFile = process.env.PLUMORA_BENCH_SUMMARY;
    if (summaryFile) {
      const floorCpu = floorBefore.cpu && floorAfter.cpu ? mean(floorBefore.cpu, floorAfter.cpu) : null;
      const passCpu = (name: PassName) => passes.map(({ figures }) => figures[name].cpu?.rasteriser ?? NaN);
      const summary: BenchSummary = {
        floorRate,
        flockRate,
        fraction: flockRate / floorRate,
        smoothness: p99 / p50,
        ownWork: floorCpu && live.cpu ? total(live.cpu) - total(floorCpu) : NaN,
        pageCpu: live.cpu?.page ?? NaN,
        rasteriserCpu: live.cpu?.rasteriser ?? NaN,
        scheduledVelocity: passCpu('velocity, scheduled'),
        birdDraw: passCpu('bird draw'),
        ticks: tickHistogram(intervals),
        unpacedRate,
        heldRate: rate(heldFlock),
        heldLate: lateShare(heldFlock, hold),
      };
      writeFileSync(summaryFile, JSON.stringify(summary));
    }
    const errors = app.consoleLines().filter((l) => l.startsWith('ERROR'));
    if (errors.length > 0) console.log(`console errors during the run:\n${errors.join('\n')}`);
  } finally {
    await app.close();
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
