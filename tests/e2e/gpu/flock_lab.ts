// Runs crafted flock states through the real compute passes of the running application:
// the loop is held, states are written into the current buffers with the compute helper's own
// copy pass, uniforms are set, one step runs and both state textures are read back.
import { BIRD_COUNT, type FlockState, type PassUniforms, type Vec3 } from './flock_reference';

type Browser = WebdriverIO.Browser;

export interface StepResult extends FlockState {
  currentTextureIndex: number;
}

// Installed into the page once; everything it needs comes from window.flockInstance.
function installLab(): void {
  type Any = any;
  const w = window as Any;
  const flock = w.flockInstance;
  const variables = () => ({ position: flock.positionVariable, velocity: flock.velocityVariable });
  const read = (target: Any): number[] => {
    const data = new Float32Array(64 * 64 * 4);
    flock.renderer.readRenderTargetPixels(target, 0, 0, 64, 64, data);
    return Array.from(data);
  };
  w.__flockLab = {
    // Held, the loop stays stopped whatever the page reports meanwhile (a visibility or size
    // change arriving late on a busy machine would resume it, and its steps would replace the
    // grid and schedule a comparison set up).
    hold(): void {
      flock.loopAllowed = false;
      flock.stopLoop();
      flock.isHidden = true;
    },
    release(): void {
      flock.loopAllowed = true;
      flock.isHidden = false;
      flock.resumeLoop();
    },
    write(positions: number[], velocities: number[]): void {
      const gpuCompute = flock.gpuCompute;
      const { position, velocity } = variables();
      for (const [variable, values] of [
        [position, positions],
        [velocity, velocities],
      ] as const) {
        const texture = gpuCompute.createTexture();
        texture.image.data.set(values);
        texture.needsUpdate = true;
        gpuCompute.renderTexture(texture, variable.renderTargets[gpuCompute.currentTextureIndex]);
        texture.dispose();
      }
    },
    setUniforms(u: Any): void {
      const velocity = flock.velocityUniforms;
      velocity.del_change.value = u.dt;
      flock.positionUniforms.del_change.value = u.dt;
      velocity.time.value = u.time;
      for (const name of ['predator', 'roamingCenter', 'windForce', 'thermalCenter1', 'thermalCenter2']) {
        velocity[name].value.set(...u[name]);
      }
    },
    current(): Any {
      const gpuCompute = flock.gpuCompute;
      const { position, velocity } = variables();
      return {
        positions: read(gpuCompute.getCurrentRenderTarget(position)),
        velocities: read(gpuCompute.getCurrentRenderTarget(velocity)),
        currentTextureIndex: gpuCompute.currentTextureIndex,
      };
    },
    step(positions: number[], velocities: number[], u: Any): Any {
      this.write(positions, velocities);
      this.setUniforms(u);
      flock.gpuCompute.compute();
      return this.current();
    },
    read,

    // Plain against scheduled velocity pass, on a state kept in the page (`keep`), compared
    // bit for bit without sending results back and forth.
    kept: null as Any,
    keep(positions: number[], velocities: number[]): void {
      this.kept = { positions, velocities };
    },
    keepCurrent(): void {
      const { positions, velocities } = this.current();
      this.kept = { positions, velocities };
    },
    // Writes the kept state unless the current buffers hold it already: a write would tell the
    // scheduled pass that the state moved since its grid was read.
    restore(): void {
      const { positions, velocities } = this.current();
      const same = (a: number[], b: number[]) => a.every((value, i) => Object.is(value, b[i]));
      if (same(positions, this.kept.positions) && same(velocities, this.kept.velocities)) return;
      this.write(this.kept.positions, this.kept.velocities);
    },
    // One step of either pass on the kept state, with its neighbour report taken first.
    run(kind: 'plain' | 'scheduled', u: Any): Any {
      this.restore();
      this.setUniforms(u);
      // The automation build's hook: the shipped bundle has no neighbour reports.
      const report = w.__plumoraAutomation.neighbourReport(flock.computation, kind);
      if (kind === 'plain') flock.gpuCompute.compute();
      else flock.computation.step();
      const { positions, velocities } = this.current();
      return { report, positions: new Float32Array(positions), velocities: new Float32Array(velocities) };
    },
    schedule(action: 'refresh' | 'forget' | 'advance', u: Any): void {
      const computation = flock.computation;
      if (action === 'forget') {
        computation.scheduled.forget();
      } else if (action === 'refresh') {
        // Costs from a scheduled run on the kept state, grid from the state itself.
        this.run('scheduled', u);
        this.restore();
        computation.refreshSchedule();
      } else {
        // One plain step on: the kept state moves on, the grid stays a step behind it.
        this.restore();
        this.setUniforms(u);
        flock.gpuCompute.compute();
        this.keepCurrent();
      }
    },
    // The scheduled step first: after a refresh it finds the state its grid was read from, as in
    // the running loop.
    compare(u: Any): Any {
      const scheduled = this.run('scheduled', u);
      const snapshotEntries = flock.computation.scheduled.tookSnapshotEntries;
      const plain = this.run('plain', u);
      // The scheduled step writes the positions too, in the pass that gathers the velocities.
      const textures = (run: Any) => [new Uint32Array(run.velocities.buffer), new Uint32Array(run.positions.buffer)];
      const [a, b] = [textures(plain), textures(scheduled)];
      const sameTexel = (x: Uint32Array, y: Uint32Array, bird: number) => x.subarray(bird * 4, bird * 4 + 4).every((word, c) => word === y[bird * 4 + c]);
      const differing: number[] = [];
      for (let bird = 0; bird < 4096; bird++) {
        if (!a.every((texture, t) => sameTexel(texture, b[t]!, bird))) differing.push(bird);
      }
      const channel = (report: Float32Array, c: number) => Array.from(report.filter((_, i) => i % 4 === c));
      return {
        differing,
        finite: Array.from(plain.velocities as Float32Array).every(Number.isFinite),
        gridReady: flock.computation.scheduled.gridReady,
        snapshotEntries,
        plain: { count: channel(plain.report, 0), lastActing: channel(plain.report, 1), reads: channel(plain.report, 2) },
        scheduled: { count: channel(scheduled.report, 0), lastActing: channel(scheduled.report, 1), reads: channel(scheduled.report, 2) },
      };
    },
  };
}

// Each bird's neighbour scan: neighbours counted (17 when stopped early), the last that acted
// (-1 for none) and the texels read.
export interface NeighbourReport {
  count: number[];
  lastActing: number[];
  reads: number[];
}

export interface PassComparison {
  // Birds whose velocity or position texel differs in any bit.
  differing: number[];
  finite: boolean;
  gridReady: boolean;
  // Whether the scheduled step took the grid's entries from its snapshot, with no entries pass.
  snapshotEntries: boolean;
  plain: NeighbourReport;
  scheduled: NeighbourReport;
}

export class FlockLab {
  private constructor(private readonly browser: Browser) {}

  // Waits for the running flock, installs the lab and holds the loop.
  static async open(browser: Browser): Promise<FlockLab> {
    await browser.waitUntil(
      () => browser.execute(() => Boolean((window as any).flockInstance?.gpuCompute && (window as any).flockInstance?.animationFrameId !== null)),
      { timeout: 60_000, timeoutMsg: 'the flock did not start' },
    );
    await browser.execute(installLab);
    await browser.execute(() => (window as any).__flockLab.hold());
    return new FlockLab(browser);
  }

  async step(state: FlockState, uniforms: PassUniforms): Promise<StepResult> {
    const result = await this.browser.execute(
      (positions, velocities, u) => (window as any).__flockLab.step(positions, velocities, u),
      Array.from(state.positions),
      Array.from(state.velocities),
      uniforms,
    );
    return toResult(result);
  }

  async current(): Promise<StepResult> {
    return toResult(await this.browser.execute(() => (window as any).__flockLab.current()));
  }

  // Keeps `state` in the page for the comparisons below.
  async keep(state: FlockState): Promise<void> {
    await this.browser.execute(
      (positions, velocities) => (window as any).__flockLab.keep(positions, velocities),
      Array.from(state.positions),
      Array.from(state.velocities),
    );
  }

  // Refreshes the scheduled pass's schedule and grid from the kept state, drops them, or moves
  // the kept state on by one plain step (leaving the grid a step behind).
  async schedule(action: 'refresh' | 'forget' | 'advance', uniforms: PassUniforms): Promise<void> {
    await this.browser.execute((a, u) => (window as any).__flockLab.schedule(a, u), action, uniforms);
  }

  // Birds before the grid in the scheduled pass.
  async setScanPrefix(birds: number): Promise<void> {
    await this.browser.execute((n) => {
      (window as any).flockInstance.computation.scheduled.scanPrefix = n;
    }, birds);
  }

  // One step of the plain passes and one of the scheduled on the kept state.
  async compare(uniforms: PassUniforms): Promise<PassComparison> {
    return this.browser.execute((u) => (window as any).__flockLab.compare(u), uniforms);
  }

  async release(): Promise<void> {
    await this.browser.execute(() => (window as any).__flockLab.release());
  }

  async hold(): Promise<void> {
    await this.browser.execute(() => (window as any).__flockLab.hold());
  }

  // Lets the live loop take `steps` steps of its own, then holds it again.
  async runLive(steps: number): Promise<void> {
    await this.browser.executeAsync(
      (count: number, done: () => void) => {
        const lab = (window as any).__flockLab;
        const flock = (window as any).flockInstance;
        let last = flock.lastFrameTime;
        let left = count;
        const tick = () => {
          if (flock.lastFrameTime !== last) {
            last = flock.lastFrameTime;
            left--;
          }
          if (left > 0) return requestAnimationFrame(tick);
          lab.hold();
          done();
        };
        lab.release();
        last = flock.lastFrameTime;
        requestAnimationFrame(tick);
      },
      steps,
    );
  }
}

function toResult(raw: { positions: number[]; velocities: number[]; currentTextureIndex: number }): StepResult {
  return {
    positions: Float32Array.from(raw.positions),
    velocities: Float32Array.from(raw.velocities),
    currentTextureIndex: raw.currentTextureIndex,
  };
}

// Uniforms as the GPU holds them: 32-bit floats.
export function asFloat32(u: PassUniforms): PassUniforms {
  const f = (v: Vec3): Vec3 => [Math.fround(v[0]), Math.fround(v[1]), Math.fround(v[2])];
  return {
    dt: Math.fround(u.dt),
    time: Math.fround(u.time),
    predator: f(u.predator),
    roamingCenter: f(u.roamingCenter),
    windForce: f(u.windForce),
    thermalCenter1: f(u.thermalCenter1),
    thermalCenter2: f(u.thermalCenter2),
  };
}

// Every bird parked alone at its own site of a 16 × 16 × 16 grid, 200 units apart (no bird
// within 88 of another); scenarios move birds to sites of their own above that grid.
export class StateBuilder {
  readonly positions = new Float32Array(BIRD_COUNT * 4);
  readonly velocities = new Float32Array(BIRD_COUNT * 4);

  constructor(parkedVelocity: (bird: number) => Vec3 = () => [0.3, 0.1, 1]) {
    for (let bird = 0; bird < BIRD_COUNT; bird++) this.place(bird, parkingSite(bird), parkedVelocity(bird));
  }

  place(bird: number, position: Vec3, velocity: Vec3, phase = 1): this {
    this.positions.set([...position, phase], bird * 4);
    this.velocities.set([...velocity, 1], bird * 4);
    return this;
  }

  build(): FlockState {
    return { positions: this.positions.slice(), velocities: this.velocities.slice() };
  }
}

export function parkingSite(bird: number): Vec3 {
  const spacing = 200;
  return [((bird % 16) - 7.5) * spacing, ((Math.floor(bird / 16) % 16) - 7.5) * spacing, (Math.floor(bird / 256) - 7.5) * spacing];
}

// 64 sites 250 apart in a layer 400 above the parking grid.
export function scenarioSite(k: number): Vec3 {
  return [((k % 8) - 3.5) * 250, 1900, (Math.floor(k / 8) - 3.5) * 250];
}
