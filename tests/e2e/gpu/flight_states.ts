// Flight states recorded from the running application: both state textures and the uniforms of
// the step that wrote them, after a given time of flight. Kept as fixtures, so tests and the
// benchmark replay the same states from run to run (bench/record_flights.ts records new ones).
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { BIRD_COUNT, type FlockState, type PassUniforms } from './flock_reference';

type Browser = WebdriverIO.Browser;

export interface FlightState extends FlockState {
  // Seconds of flight and the steps that took, from a fresh start on the ground.
  flightSeconds: number;
  steps: number;
  uniforms: PassUniforms;
}

interface FlightFile {
  flightSeconds: number;
  steps: number;
  uniforms: PassUniforms;
  // Little-endian 32-bit floats, RGBA per bird, base64.
  positions: string;
  velocities: string;
}

const fixtures = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures');

export const RECORDED_FLIGHTS = [5, 60] as const;

export function flightFile(seconds: number): string {
  return join(fixtures, `flight-${seconds}s.json`);
}

const toBase64 = (data: Float32Array) => Buffer.from(data.buffer, data.byteOffset, data.byteLength).toString('base64');

function fromBase64(text: string): Float32Array {
  const bytes = Buffer.from(text, 'base64');
  if (bytes.length !== BIRD_COUNT * 16) throw new Error(`a flight state holds ${BIRD_COUNT * 16} bytes per texture, not ${bytes.length}`);
  const data = new Float32Array(BIRD_COUNT * 4);
  new Uint8Array(data.buffer).set(bytes);
  return data;
}

export function loadFlight(seconds: number): FlightState {
  const file = JSON.parse(readFileSync(flightFile(seconds), 'utf8')) as FlightFile;
  return {
    flightSeconds: file.flightSeconds,
    steps: file.steps,
    uniforms: file.uniforms,
    positions: fromBase64(file.positions),
    velocities: fromBase64(file.velocities),
  };
}

export function saveFlight(state: FlightState): void {
  const file: FlightFile = {
    flightSeconds: state.flightSeconds,
    steps: state.steps,
    uniforms: state.uniforms,
    positions: toBase64(state.positions),
    velocities: toBase64(state.velocities),
  };
  writeFileSync(flightFile(Math.round(state.flightSeconds)), `${JSON.stringify(file, null, 1)}\n`);
}

// Flies a fresh flock, seeded on the ground, with steps of `stepMs` on a clock of its own, and
// records the state after each of `seconds` (ascending) of flight. So a state depends neither
// on the machine's speed nor on its load. Runs in the page, in the background (a script that
// runs longer than a WebDriver request may take is sent again); the page's own loop is held.
function startRecordingInPage(seconds: number[], stepMs: number): void {
  const job = { done: false, error: null as string | null, recorded: [] as unknown[] };
  (window as any).__flightRecording = job;
  record().then(
    () => (job.done = true),
    (error: unknown) => {
      job.error = String(error);
      job.done = true;
    },
  );

  async function record(): Promise<void> {
    const flock = (window as any).flockInstance;
    // Held: no late visibility or size report may resume the loop between recorded steps.
    flock.loopAllowed = false;
    flock.stopLoop();
    flock.isHidden = true;
    flock.computation.dispose();
    flock.initComputation();
    const drivers = flock.drivers;
    const platform = drivers.platform;
    let clock = performance.now();
    let timers: { at: number; run: () => void }[] = [];
    drivers.platform = {
      now: () => clock,
      random: () => platform.random(),
      setTimeout: (run: () => void, ms: number) => timers.push({ at: clock + ms, run }),
    };
    flock.lastFrameTime = clock;
    const read = (variable: unknown) => {
      const data = new Float32Array(64 * 64 * 4);
      flock.renderer.readRenderTargetPixels(flock.gpuCompute.getCurrentRenderTarget(variable), 0, 0, 64, 64, data);
      return Array.from(data);
    };
    const recorded = job.recorded;
    for (let steps = 1; recorded.length < seconds.length; steps++) {
      clock += stepMs;
      const due = timers.filter((t) => t.at <= clock);
      timers = timers.filter((t) => t.at > clock);
      for (const timer of due) timer.run();
      flock.simulationStep(clock);
      const flightSeconds = (steps * stepMs) / 1000;
      if (flightSeconds >= seconds[recorded.length]! - 1e-9) {
        const u = flock.velocityUniforms;
        const v3 = (name: string) => u[name].value.toArray();
        recorded.push({
          flightSeconds,
          steps,
          uniforms: {
            dt: u.del_change.value,
            time: u.time.value,
            predator: v3('predator'),
            roamingCenter: v3('roamingCenter'),
            windForce: v3('windForce'),
            thermalCenter1: v3('thermalCenter1'),
            thermalCenter2: v3('thermalCenter2'),
          },
          positions: read(flock.positionVariable),
          velocities: read(flock.velocityVariable),
        });
      }
      // Between tasks, so that the GPU's read-backs of this step can arrive.
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    drivers.platform = platform;
    flock.loopAllowed = true;
    flock.isHidden = false;
    flock.resumeLoop();
  }
}

// Steps of a flock at 30 frames per second.
export const RECORDING_STEP_MS = 1000 / 30;

export async function recordFlights(browser: Browser, seconds: readonly number[]): Promise<FlightState[]> {
  await browser.execute(startRecordingInPage, [...seconds], RECORDING_STEP_MS);
  await browser.waitUntil(() => browser.execute(() => (window as any).__flightRecording.done as boolean), {
    timeout: 3_600_000,
    interval: 2_000,
    timeoutMsg: 'the recording did not end',
  });
  const job = await browser.execute(() => (window as any).__flightRecording);
  if (job.error) throw new Error(`recording failed: ${job.error}`);
  const raw = job.recorded as (Omit<FlightState, 'positions' | 'velocities'> & { positions: number[]; velocities: number[] })[];
  return raw.map((r) => ({ ...r, positions: Float32Array.from(r.positions), velocities: Float32Array.from(r.velocities) }));
}
