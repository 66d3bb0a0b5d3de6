// Variants of the scheduled velocity program against each other, in one page of the real
// application: each variant is the program built with more definitions (a shader's `#ifdef`
// alternatives), run on the recorded flights under the schedule and grid the running loop would
// have. Runs of the variants alternate in batches, so a machine whose speed drifts weighs on all
// alike, and every variant's results are checked bit for bit against the first's (a variant that
// does not build is named as such).
//   scripts/bench.sh --variants '[{}, {"TRY_THIS": ""}]'
import { App } from '../harness/app';
import { RECORDED_FLIGHTS, loadFlight } from '../gpu/flight_states';
import { FlockLab } from '../gpu/flock_lab';
import { median } from './stats';
import { ThreadClock, perUnit } from './thread_clock';

type Definitions = Record<string, string>;

const BATCHES = 12;
const RUNS_PER_BATCH = 6;

function parseVariants(text: string | undefined): Definitions[] {
  const usage = 'give the variants as a JSON list of definition sets, the first the reference: \'[{}, {"NAME": ""}]\'';
  let variants: unknown;
  try {
    variants = JSON.parse(text ?? '');
  } catch {
    throw new Error(usage);
  }
  const valid =
    Array.isArray(variants) &&
    variants.length >= 2 &&
    variants.every(
      (v) => typeof v === 'object' && v !== null && !Array.isArray(v) && Object.entries(v).every(([name, value]) => /^[A-Z_][A-Z0-9_]*$/.test(name) && typeof value === 'string'),
    );
  if (!valid) throw new Error(usage);
  return variants as Definitions[];
}

type Outcome = 'same bits' | 'OTHER BITS' | 'DOES NOT BUILD';

// Page side: builds the variants' programs (freed with the computation), runs each once and
// tells which write the same bits as the first, and which did not build.
function prepareVariants(variants: Definitions[]): Outcome[] {
  const flock = (window as any).flockInstance;
  const computation = flock.computation;
  const scheduled = computation.scheduled;
  const current = flock.gpuCompute.currentTextureIndex;
  const programs = variants.map((defines) => scheduled.variant(defines));
  computation.attachments.push(...programs);
  (window as any).__velocityVariants = programs;
  const written = programs.map((program: unknown) => {
    scheduled.run(flock.positionVariable.renderTargets[current], flock.velocityVariable.renderTargets[current].texture, flock.velocityVariable.renderTargets[1 - current], program);
    const data = new Float32Array(64 * 64 * 4);
    flock.renderer.readRenderTargetPixels(flock.velocityVariable.renderTargets[1 - current], 0, 0, 64, 64, data);
    return new Uint32Array(data.buffer);
  });
  // Three keeps what the driver said of a program that failed to build.
  const built = programs.map((program: unknown) => flock.renderer.properties.get(program).currentProgram?.diagnostics?.runnable !== false);
  return written.map((bits: Uint32Array, index: number) =>
    !built[index] ? 'DOES NOT BUILD' : bits.every((bit, i) => bit === written[0]![i]) ? 'same bits' : 'OTHER BITS',
  );
}

// Page side: `runs` runs of variant `index`, the GPU finished before and after each.
function runVariant(index: number, runs: number): void {
  const flock = (window as any).flockInstance;
  const scheduled = flock.computation.scheduled;
  const program = (window as any).__velocityVariants[index];
  const current = flock.gpuCompute.currentTextureIndex;
  const gl = flock.renderer.getContext();
  gl.finish();
  for (let run = 0; run < runs; run++) {
    scheduled.run(flock.positionVariable.renderTargets[current], flock.velocityVariable.renderTargets[current].texture, flock.velocityVariable.renderTargets[1 - current], program);
    gl.finish();
  }
}

async function main(): Promise<void> {
  const variants = parseVariants(process.argv[2]);
  const app = await App.launch();
  try {
    await app.browser.waitUntil(() => app.browser.execute(() => Boolean((window as any).flockInstance?.animationFrameId != null)), {
      timeout: 120_000,
      timeoutMsg: 'the flock did not start',
    });
    const clock = ThreadClock.of(app);
    if (!clock) throw new Error('the web process\'s threads cannot be read in /proc here');
    const lab = await FlockLab.open(app.browser);
    console.log(`scheduled velocity pass, ${BATCHES} batches of ${RUNS_PER_BATCH} runs per variant, taken in turns: rasteriser and page CPU per run, medians of batches`);
    for (const seconds of RECORDED_FLIGHTS) {
      const flight = loadFlight(seconds);
      await lab.keep(flight);
      await lab.schedule('refresh', flight.uniforms);
      await lab.schedule('refresh', flight.uniforms);
      const outcomes = await app.browser.execute(prepareVariants, variants);
      const rasteriser: number[][] = variants.map(() => []);
      const page: number[][] = variants.map(() => []);
      for (let batch = 0; batch < BATCHES; batch++) {
        const order = variants.map((_, i) => i);
        if (batch % 2 === 1) order.reverse();
        for (const index of order) {
          const before = clock.read();
          await app.browser.execute(runVariant, index, RUNS_PER_BATCH);
          const cpu = perUnit(before, clock.read(), RUNS_PER_BATCH);
          rasteriser[index]!.push(cpu.rasteriser);
          page[index]!.push(cpu.page);
        }
      }
      console.log(`flight after ${seconds} s`);
      const reference = median(rasteriser[0]!);
      variants.forEach((defines, index) => {
        const own = median(rasteriser[index]!);
        console.log(`  ${JSON.stringify(defines).padEnd(40)} ${own.toFixed(2).padStart(7)} ms ${median(page[index]!).toFixed(2).padStart(6)} ms   × ${(own / reference).toFixed(3)}   ${outcomes[index]}`);
      });
    }
  } finally {
    await app.close();
  }
}

main().catch((error: unknown) => {
  console.error(error instanceof Error ? error.message : error);
  process.exit(1);
});
