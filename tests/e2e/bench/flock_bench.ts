// Frame-time benchmark of the real application's flock in the real engine: launches the app
// (1024 × 768 main window), lets the flock warm up, then times a fixed number of frames of
// the running loop and prints the figures. Run through scripts/bench.sh.
//
//   frame interval      time between animation frames as the page saw them (what the user gets)
//   step + render       CPU time of simulationStep and the render call within each frame
//   readback frames     frames whose role cadence started or collected a GPU read-back
//   score-and-assign    CPU time of one role pass over a read-back (score, sort, mark)
import { App } from '../harness/app';

interface FrameSample {
  interval: number;
  work: number;
  readback: boolean;
}

interface BenchReport {
  frames: FrameSample[];
  scoreAndAssign: number[];
  drawingBuffer: [number, number];
  viewport: [number, number];
  asyncReadback: boolean;
  // Wall-clock span of the measured frames as the page saw it.
  pageSpan: number;
}

// Runs in the page: instruments the running flock for `count` frames after `warmUp` frames.
// A frame's interval is the time from its timestamp to the next frame's.
function measure(count: number, warmUp: number): Promise<BenchReport> {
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

  return new Promise((resolve) => {
    const report = (): void => {
      // One role pass over the latest read-back, repeated, on the page's own thread.
      const scoreAndAssign: number[] = [];
      for (let i = 0; i < 30; i++) {
        const t = performance.now();
        roles.assignFromReadback();
        scoreAndAssign.push(performance.now() - t);
      }
      const gl = flock.renderer.getContext();
      resolve({
        frames,
        scoreAndAssign,
        drawingBuffer: [gl.drawingBufferWidth, gl.drawingBufferHeight],
        viewport: [window.innerWidth, window.innerHeight],
        asyncReadback: roles.positionPbo !== null,
        pageSpan: Date.now() - firstWall,
      });
    };
    flock.simulationStep = function (now: number) {
      if (current && lastStamp >= 0) {
        current.interval = now - lastStamp;
        frames.push(current);
        current = null;
        if (frames.length >= count) {
          restore();
          report();
        }
      }
      lastStamp = now;
      const begin = performance.now();
      readbackThisFrame = false;
      step.call(this, now);
      if (seen++ >= warmUp && frames.length < count) {
        if (firstWall === 0) firstWall = Date.now();
        current = { interval: 0, work: performance.now() - begin, readback: readbackThisFrame };
      }
    };
    flock.renderFrame = function () {
      const begin = performance.now();
      render.call(this);
      if (current) current.work += performance.now() - begin;
    };
  });
}

function percentile(values: number[], p: number): number {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]!;
}

function line(label: string, values: number[]): string {
  const f = (x: number) => x.toFixed(2).padStart(8);
  return `${label.padEnd(34)} n=${String(values.length).padStart(4)}  median${f(percentile(values, 50))} ms  p95${f(percentile(values, 95))} ms  p99${f(percentile(values, 99))} ms`;
}

// Progress goes to stderr, the figures to stdout.
const began = Date.now();
function progress(text: string): void {
  console.error(`[${((Date.now() - began) / 1000).toFixed(1)} s] ${text}`);
}

async function main(): Promise<void> {
  const count = Number(process.argv[2] ?? 300);
  const warmUp = 30;
  progress('launching the application');
  const app = await App.launch();
  try {
    progress('waiting for the flock to run');
    await app.browser.waitUntil(
      () => app.browser.execute(() => Boolean((window as any).flockInstance?.animationFrameId != null && (window as any).flockInstance?.roles?.roleTexture)),
      { timeout: 120_000, timeoutMsg: 'the flock did not start' },
    );
    await app.browser.setTimeout({ script: 3_600_000 });
    progress(`measuring ${count} frames`);
    const report = await app.browser.execute(measure, count, warmUp);
    progress(`done; the page saw ${(report.pageSpan / 1000).toFixed(1)} s of wall clock for them`);
    const intervals = report.frames.map((f) => f.interval);
    const work = report.frames.map((f) => f.work);
    const total = intervals.reduce((a, b) => a + b, 0);
    console.log(`Plumora flock benchmark: ${report.frames.length} frames after ${warmUp} warm-up frames`);
    console.log(`viewport ${report.viewport.join(' × ')} CSS px, drawing buffer ${report.drawingBuffer.join(' × ')} px`);
    console.log(`role read-back: ${report.asyncReadback ? 'asynchronous (pixel-pack buffers)' : 'synchronous'}`);
    console.log(line('frame interval', intervals));
    console.log(`${'frame rate'.padEnd(34)} ${(report.frames.length / (total / 1000)).toFixed(2)} frames/s`);
    console.log(line('simulationStep + render', work));
    console.log(line('  frames starting/collecting a read-back', report.frames.filter((f) => f.readback).map((f) => f.work)));
    console.log(line('  other frames', report.frames.filter((f) => !f.readback).map((f) => f.work)));
    console.log(line('  intervals of read-back frames', report.frames.filter((f) => f.readback).map((f) => f.interval)));
    console.log(line('  intervals of other frames', report.frames.filter((f) => !f.readback).map((f) => f.interval)));
    console.log(line('score-and-assign pass (CPU)', report.scoreAndAssign));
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
