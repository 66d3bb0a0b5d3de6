// Benchmark of the real application's flock in the real engine (1024 × 768 main window). In one
// run it measures, in this order:
//
//   engine floor        the same window showing only a WebGL 2 canvas cleared every frame: the
//                       frame rate the engine itself allows here (measured before and after)
//   flock frames        the running application: time between animation frames as the page saw
//                       them, the frame rate as a fraction of the floor, p99 / p50; the CPU time
//                       of simulationStep + render; frames with a role read-back against others
//   passes              each pass alone, timed with the GPU finished before and after, on flight
//                       states recorded after 5 s and 60 s (fixtures/, bench/record_flights.ts):
//                       the velocity pass plain and scheduled (with its parts), the position
//                       pass and the bird draw; the scheduled pass's grid is a step behind the
//                       state, as in the running loop
//   score-and-assign    CPU time of one role pass over a read-back (score, sort, mark)
//
// Work in the page runs as background jobs that the benchmark polls: WebDriver sends a request
// that takes longer than a minute again.
import { App } from '../harness/app';
import { RECORDED_FLIGHTS, loadFlight } from '../gpu/flight_states';
import { FlockLab } from '../gpu/flock_lab';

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
}

const PASSES = ['velocity, plain', 'velocity, scheduled', '  grid drift', '  scheduled birds', '  gather', 'position', 'bird draw'] as const;
type PassName = (typeof PASSES)[number];
type PassTimes = Record<PassName, number[]>;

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
function measureFloor(count: number, warmUp: number): void {
  const job = ((window as any).__benchJob = { done: false, error: null as string | null, result: null as unknown });
  run().then(
    (result) => Object.assign(job, { result, done: true }),
    (error: unknown) => Object.assign(job, { error: String(error), done: true }),
  );

  async function run(): Promise<number[]> {
    const flock = (window as any).flockInstance;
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
    await new Promise<void>((resolve) => {
      let last = -1;
      let seen = 0;
      const frame = (now: number) => {
        gl.clearColor(0.98, 0.98, 0.98, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
        if (last >= 0 && seen++ >= warmUp) intervals.push(now - last);
        last = now;
        if (intervals.length < count) requestAnimationFrame(frame);
        else resolve();
      };
      requestAnimationFrame(frame);
    });
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    canvas.remove();
    flockCanvas.style.visibility = '';
    flock.isHidden = false;
    flock.resumeLoop();
    return intervals;
  }
}

// Page side: instruments the running flock for `count` frames after `warmUp` frames. A frame's
// interval is the time from its timestamp to the next frame's.
function measureLive(count: number, warmUp: number): void {
  const job = ((window as any).__benchJob = { done: false, error: null as string | null, result: null as unknown });
  run().then(
    (result) => Object.assign(job, { result, done: true }),
    (error: unknown) => Object.assign(job, { error: String(error), done: true }),
  );

  async function run(): Promise<LiveReport> {
    const flock = (window as any).flockInstance;
    const roles = flock.roles;
    const frames: FrameSample[] = [];
    let current: FrameSample | null = null;
    let readbackThisFrame = false;
    let lastStamp = -1;
    let seen = 0;
    let firstWall = 0;

    const step = flock.simulationStep;
    const render = flock.renderFrame;
    const start = roles.startRoleReadback;
    const finish = roles.finishRoleReadback;
    const restore = () => {
      flock.simulationStep = step;
      flock.renderFrame = render;
      roles.startRoleReadback = start;
      roles.finishRoleReadback = finish;
    };
    roles.startRoleReadback = function (...args: unknown[]) {
      readbackThisFrame = true;
      return start.apply(this, args);
    };
    roles.finishRoleReadback = function (...args: unknown[]) {
      readbackThisFrame = true;
      return finish.apply(this, args);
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
      roles.assignFromReadback();
      scoreAndAssign.push(performance.now() - t);
    }
    const gl = flock.renderer.getContext();
    return {
      frames,
      scoreAndAssign,
      drawingBuffer: [gl.drawingBufferWidth, gl.drawingBufferHeight],
      viewport: [window.innerWidth, window.innerHeight],
      asyncReadback: roles.positionPbo !== null,
      pageSpan: Date.now() - firstWall,
    };
  }
}

// Page side: times each pass `repeats` times on the state in the current buffers (the lab
// holds the loop), the GPU finished before and after each. No pass writes the current buffers.
function timePasses(repeats: number): void {
  const job = ((window as any).__benchJob = { done: false, error: null as string | null, result: null as unknown });
  run().then(
    (result) => Object.assign(job, { result, done: true }),
    (error: unknown) => Object.assign(job, { error: String(error), done: true }),
  );

  async function run(): Promise<PassTimes> {
    const flock = (window as any).flockInstance;
    const gpuCompute = flock.gpuCompute;
    const computation = flock.computation;
    const scheduled = computation.scheduled;
    const gl = flock.renderer.getContext();
    const velocity = flock.velocityVariable;
    const position = flock.positionVariable;
    const current = gpuCompute.currentTextureIndex;
    const next = 1 - current;
    const state = { position: position.renderTargets[current].texture, velocity: velocity.renderTargets[current].texture };
    for (const material of [velocity.material, position.material]) {
      material.uniforms.PositionTexture.value = state.position;
      material.uniforms.VeloctiyTexture.value = state.velocity;
    }
    // Binds the scheduled pass's inputs, and the state for the draw.
    scheduled.run(state.position, state.velocity, velocity.renderTargets[next]);
    flock.bindStateTextures();
    const passes: Record<string, () => void> = {
      'velocity, plain': () => gpuCompute.doRenderTarget(velocity.material, velocity.renderTargets[next]),
      'velocity, scheduled': () => scheduled.run(state.position, state.velocity, velocity.renderTargets[next]),
      '  grid drift': () => gpuCompute.doRenderTarget(scheduled.drift, scheduled.driftTarget),
      '  scheduled birds': () => gpuCompute.doRenderTarget(scheduled.material, scheduled.results),
      '  gather': () => gpuCompute.doRenderTarget(scheduled.gather, velocity.renderTargets[next]),
      position: () => gpuCompute.doRenderTarget(position.material, position.renderTargets[next]),
      'bird draw': () => flock.renderFrame(),
    };
    const times: Record<string, number[]> = {};
    for (const name of Object.keys(passes)) times[name] = [];
    for (let i = 0; i < repeats; i++) {
      for (const [name, pass] of Object.entries(passes)) {
        gl.finish();
        const begin = performance.now();
        pass();
        gl.finish();
        times[name]!.push(performance.now() - begin);
      }
      // Between tasks, so the page stays responsive.
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    return times as PassTimes;
  }
}

function percentile(values: number[], p: number): number {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]!;
}

const ms = (x: number) => `${x.toFixed(2).padStart(8)} ms`;

function line(label: string, values: number[]): string {
  return `${label.padEnd(40)} n=${String(values.length).padStart(4)}  median${ms(percentile(values, 50))}  p95${ms(percentile(values, 95))}  p99${ms(percentile(values, 99))}`;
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
    progress(`engine floor: ${count} frames`);
    const floorBefore = await runJob<number[]>(app.browser, measureFloor, count, warmUp);
    progress(`flock: ${count} frames`);
    const live = await runJob<LiveReport>(app.browser, measureLive, count, warmUp);
    progress(`engine floor again: ${count} frames`);
    const floorAfter = await runJob<number[]>(app.browser, measureFloor, count, warmUp);
    progress(`done; the page saw ${(live.pageSpan / 1000).toFixed(1)} s of wall clock for the flock's frames`);

    const lab = await FlockLab.open(app.browser);
    const passes: { seconds: number; times: PassTimes }[] = [];
    for (const seconds of RECORDED_FLIGHTS) {
      progress(`passes on the flight after ${seconds} s: ${repeats} times each`);
      const flight = loadFlight(seconds);
      await lab.keep(flight);
      await lab.schedule('refresh', flight.uniforms);
      await lab.schedule('advance', flight.uniforms);
      passes.push({ seconds, times: await runJob<PassTimes>(app.browser, timePasses, repeats) });
    }

    const floor = [...floorBefore, ...floorAfter];
    const intervals = live.frames.map((f) => f.interval);
    const floorRate = rate(floor);
    const flockRate = rate(intervals);
    const p50 = percentile(intervals, 50);
    const p99 = percentile(intervals, 99);
    console.log(`Plumora flock benchmark: ${live.frames.length} frames after ${warmUp} warm-up frames`);
    console.log(`viewport ${live.viewport.join(' × ')} CSS px, drawing buffer ${live.drawingBuffer.join(' × ')} px`);
    console.log('');
    console.log('engine floor (the window showing only a WebGL 2 canvas cleared every frame)');
    console.log(line('  frame interval, before', floorBefore));
    console.log(line('  frame interval, after', floorAfter));
    console.log(`${'  frame rate'.padEnd(40)} ${floorRate.toFixed(2)} frames/s`);
    console.log('');
    console.log(`flock (role read-back ${live.asyncReadback ? 'asynchronous, pixel-pack buffers' : 'synchronous'})`);
    console.log(line('  frame interval', intervals));
    console.log(`${'  frame rate'.padEnd(40)} ${flockRate.toFixed(2)} frames/s = ${(flockRate / floorRate).toFixed(2)} × the floor (target ≥ 0.80)`);
    console.log(`${'  frame interval p99 / p50'.padEnd(40)} ${(p99 / p50).toFixed(2)} (target ≤ 1.30)`);
    console.log(`${'  steps with the grid ready'.padEnd(40)} ${live.frames.filter((f) => f.grid).length} of ${live.frames.length}`);
    console.log(line('  simulationStep + render (CPU)', live.frames.map((f) => f.work)));
    console.log(line('    frames starting/collecting a role read-back', live.frames.filter((f) => f.readback).map((f) => f.work)));
    console.log(line('    other frames', live.frames.filter((f) => !f.readback).map((f) => f.work)));
    console.log(line('  score-and-assign pass (CPU)', live.scoreAndAssign));
    console.log('');
    console.log(`passes, GPU finished before and after each (median of ${repeats}; p95)`);
    console.log(`${''.padEnd(26)}${passes.map(({ seconds }) => `after ${seconds} s`.padStart(24)).join('')}`);
    for (const name of PASSES) {
      const cells = passes.map(({ times }) => `${ms(percentile(times[name], 50))} (${percentile(times[name], 95).toFixed(1)})`.padStart(24));
      console.log(`${name.padEnd(26)}${cells.join('')}`);
    }
    console.log('targets: scheduled velocity pass ≤ 20 ms after 5 s and ≤ 10 ms after 60 s');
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
