// The flock's compute passes in the real engine: crafted states run through the real velocity
// and position passes and are compared with the CPU reference of the rules (gpu/), with each
// bird's hash-derived factors measured first on the GPU itself (gpu/bird_factors.ts).
import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { recoverFactors, type RecoveredFactors } from '../gpu/bird_factors';
import { FlockLab, StateBuilder, asFloat32, scenarioSite } from '../gpu/flock_lab';
import {
  BIRD_COUNT,
  referencePosition,
  referenceVelocity,
  vec,
  type BirdFactors,
  type FlockState,
  type PassUniforms,
  type Rule,
  type Vec3,
} from '../gpu/flock_reference';

// A GPU result matches the reference when every component is this close (32-bit arithmetic).
const VELOCITY_TOLERANCE = (reference: number) => 3e-5 + 3e-6 * Math.abs(reference);
const POSITION_TOLERANCE = (reference: number) => 2e-5 + 2e-6 * Math.abs(reference);
// Leaving out a rule a case exercises must move the reference by far more than that.
const EXERCISED = 3e-3;

const PREDATOR = scenarioSite(60);
const THERMAL_1 = scenarioSite(61);
const THERMAL_2 = scenarioSite(62);

const ROAMING_CENTER: Vec3 = [37, 420, -215];

function stepUniforms(dt: number): PassUniforms {
  return asFloat32({
    dt,
    predator: PREDATOR,
    roamingCenter: ROAMING_CENTER,
    windForce: [0.3, -0.1, 0.2],
    time: 12.3,
    thermalCenter1: THERMAL_1,
    thermalCenter2: THERMAL_2,
  });
}
// A short frame, and a long one in which altitude clamping, inertia and banking show.
const STEPS = [stepUniforms(0.05), stepUniforms(0.875)];

// Birds the position checks use; scenarios take theirs from the rest, scattered over the rows.
const PHASE_EXAMPLE = 4000;
const SINKING = 4001;
const PHASE_WRAP = 4002;
const scattered = Array.from({ length: BIRD_COUNT }, (_, i) => (i * 1237) % BIRD_COUNT).filter((b) => b < 4000);

interface Placement {
  site: Vec3;
  take(): number;
  place(bird: number, position: Vec3, velocity: Vec3): void;
}

interface Scenario {
  name: string;
  // Rules that must change this bird's result when left out ('nearest': neighbours by distance).
  exercises: (Rule | 'nearest')[];
  // Where the scenario is set up, when not at a site of its own above the parking grid.
  at?: Vec3;
  build(at: Placement): number;
}

const FORWARD_Z: Vec3 = [0, 0, 2];
const ALIGNMENT_EDGE = 4928;
const SEPARATION_EDGE = 704;

// One neighbour at distance √q from a bird heading along +z: straight to the side, or along
// another unit `direction`.
function pair(name: string, q: number, exercises: Rule[] = ['neighbours'], direction: Vec3 = [1, 0, 0]): Scenario {
  return {
    name,
    exercises,
    build: (at) => {
      const subject = at.take();
      at.place(subject, at.site, FORWARD_Z);
      at.place(at.take(), vec.add(at.site, vec.scale(direction, Math.sqrt(q))), [1, 0.5, 1]);
      return subject;
    },
  };
}

// A bird flying with three alignment-band neighbours whose mean height differs by `rise`.
function altitude(name: string, offsets: Vec3[], exercises: Rule[]): Scenario {
  return {
    name,
    exercises,
    build: (at) => {
      const subject = at.take();
      at.place(subject, at.site, FORWARD_Z);
      for (const offset of offsets) at.place(at.take(), vec.add(at.site, offset), [0.5, 0, 2]);
      return subject;
    },
  };
}

function lone(name: string, position: (site: Vec3) => Vec3, velocity: Vec3, exercises: Rule[]): Scenario {
  return {
    name,
    exercises,
    build: (at) => {
      const subject = at.take();
      at.place(subject, position(at.site), velocity);
      return subject;
    },
  };
}

const SCENARIOS: Scenario[] = [
  lone('a lone bird: roaming pull, wind, banking, inertia and noise', (s) => s, [2, 0.5, 0], [
    'roaming',
    'wind',
    'banking',
    'inertia',
    'noise',
  ]),
  lone('pushed by the predator at 124.9', () => vec.add(PREDATOR, [124.9, 0, 0]), FORWARD_Z, ['predator']),
  lone('not pushed by the predator at 125', () => vec.add(PREDATOR, [-125, 0, 0]), FORWARD_Z, []),
  {
    name: '20 qualifying neighbours: the 16 lowest indices act, whatever their distances',
    exercises: ['nearest'],
    build: (at) => {
      const subject = at.take();
      at.place(subject, at.site, FORWARD_Z);
      const neighbours = Array.from({ length: 20 }, () => at.take()).sort((a, b) => a - b);
      neighbours.forEach((bird, i) => {
        // Lower index, farther away: the nearest 16 are not the first 16.
        const distance = 85 - 3 * i;
        const angle = (i / 20) * Math.PI * 2;
        const direction = vec.normalize([Math.cos(angle), Math.sin(angle), 0.6]);
        at.place(bird, vec.add(at.site, vec.scale(direction, distance)), [Math.cos(angle * 3), 0.4, Math.sin(angle * 3)]);
      });
      return subject;
    },
  },
  {
    name: 'behind the heading: straight behind ignored and not counted, F·U = -0.7 taken',
    exercises: ['cone'],
    // At the origin, between parking sites, where 32-bit positions keep every digit: there
    // F·U computes to exactly -0.7.
    at: [0, 0, 0],
    build: (at) => {
      const ids = Array.from({ length: 19 }, () => at.take()).sort((a, b) => a - b);
      const [subject, behind, edge, ...front] = [ids[18]!, ids[0]!, ids[1]!, ...ids.slice(2, 18)];
      at.place(subject, at.site, [2, 0, 0]);
      at.place(behind, vec.add(at.site, [-20, 0, 0]), [2, 0, 0]);
      at.place(edge, vec.add(at.site, [-7, Math.fround(Math.sqrt(51)), 0]), [2, 0, 0]);
      // Sixteen ahead: with the edge one, the sixteenth acts only if the one behind is not
      // counted, and the last is the seventeenth.
      front.forEach((bird, i) => {
        const angle = (i / 16) * Math.PI * 2;
        const direction = vec.normalize([1, Math.cos(angle), Math.sin(angle)]);
        at.place(bird, vec.add(at.site, vec.scale(direction, 53)), [1, Math.sin(angle), Math.cos(angle)]);
      });
      return subject;
    },
  },
  pair('separation, well inside the band', 15 * 15),
  pair('separation, just inside the band edge (weight near 0)', SEPARATION_EDGE * (1 - 1e-4), []),
  pair('alignment, just past the separation edge (weight 0.5)', SEPARATION_EDGE * (1 + 1e-4)),
  pair('alignment, middle of the band (weight 1.5)', (SEPARATION_EDGE + ALIGNMENT_EDGE) / 2),
  pair('alignment, just inside its outer edge (weight 0.5 along the velocity)', ALIGNMENT_EDGE * (1 - 1e-4)),
  pair('cohesion, just past the alignment edge (weight 0.5 toward)', ALIGNMENT_EDGE * (1 + 1e-4)),
  pair('cohesion, middle of the band (weight -0.5, away)', 7744 * (56 / 88 + 0.5 * (32 / 88))),
  pair('cohesion at exactly 88 (weight 0.5)', 88 * 88),
  pair('no neighbour beyond 88', 88.01 * 88.01, []),
  // The searches leave out birds by their altitude before the full test.
  pair('cohesion straight above at exactly 88', 88 * 88, ['neighbours'], [0, 1, 0]),
  pair('no neighbour straight below beyond 88', 88.01 * 88.01, [], [0, -1, 0]),
  altitude('altitude matched toward the mean of alignment neighbours', [[40, 30, 0], [-40, 40, 0], [0, 50, 30]], ['altitude']),
  altitude('altitude change clamped at +1', [[10, 62, 0], [-10, 62, 0], [0, 62, 10]], ['altitudeClamp']),
  altitude('altitude change clamped at -1', [[10, -62, 0], [-10, -62, 0], [0, -62, 10]], ['altitudeClamp']),
  altitude('cohesion neighbours take no part in altitude matching', [[40, 0, 0], [0, 80, 20]], []),
  lone('first thermal', () => vec.add(THERMAL_1, [30, 10, -20]), FORWARD_Z, ['thermal1']),
  lone('first thermal reaches to 80', () => vec.add(THERMAL_1, [0, 0, 79]), FORWARD_Z, ['thermal1']),
  lone('second thermal', () => vec.add(THERMAL_2, [-20, 5, 25]), FORWARD_Z, ['thermal2']),
  lone('second thermal ends at 60', () => vec.add(THERMAL_2, [61, 0, 0]), FORWARD_Z, []),
  lone('speed limit', (s) => s, [40, 3, 0], ['limit']),
  // Zero-length directions contribute nothing (and no NaN reaches any other bird).
  lone('exactly at the roaming centre', () => ROAMING_CENTER, FORWARD_Z, []),
  lone('exactly at the predator', () => PREDATOR, FORWARD_Z, []),
  {
    name: 'at rest, beside a neighbour at rest',
    exercises: [],
    build: (at) => {
      const subject = at.take();
      at.place(subject, at.site, [0, 0, 0]);
      at.place(at.take(), vec.add(at.site, [40, 0, 0]), [0, 0, 0]);
      return subject;
    },
  },
];

interface Built {
  state: FlockState;
  subjects: { scenario: Scenario; bird: number }[];
}

function buildScenarios(): Built {
  const builder = new StateBuilder();
  const pool = [...scattered];
  const subjects = SCENARIOS.map((scenario, k) => {
    const bird = scenario.build({
      site: scenario.at ?? scenarioSite(k),
      take: () => pool.shift()!,
      place: (b, position, velocity) => builder.place(b, position, velocity),
    });
    return { scenario, bird };
  });
  builder.place(PHASE_EXAMPLE, [0, 2300, 0], [4, 2, -3], 49.5);
  builder.place(SINKING, [300, 2300, 0], [0, -5, 0], 10);
  builder.place(PHASE_WRAP, [600, 2300, 0], [0, -5, 0], 49.125);
  return { state: builder.build(), subjects };
}

function largestDifference(a: Vec3, b: Vec3): number {
  return Math.max(...a.map((x, i) => Math.abs(x - b[i]!)));
}

function expectClose(actual: Vec3, expected: Vec3, tolerance: (x: number) => number, what: string): void {
  const bad = actual.findIndex((x, i) => !(Math.abs(x - expected[i]!) <= tolerance(expected[i]!)));
  expect(bad, `${what}: GPU ${actual.join(', ')} vs reference ${expected.join(', ')}`).toBe(-1);
}

describe('flock compute passes in the real engine', () => {
  it('the compute helper copies, binds, indexes and alternates as the flock relies on', async () => {
    const app = await App.launch();
    await FlockLab.open(app.browser);
    const report = await app.browser.execute(() => {
      const flock = (window as any).flockInstance;
      // A fresh computation, observed before its first step.
      flock.gpuCompute.dispose();
      flock.initComputation();
      const gpuCompute = flock.gpuCompute;
      const variables = [flock.velocityVariable, flock.positionVariable];
      const read = (target: any) => {
        const data = new Float32Array(64 * 64 * 4);
        flock.renderer.readRenderTargetPixels(target, 0, 0, 64, 64, data);
        return data;
      };
      const same = (a: Float32Array, b: ArrayLike<number>) => a.every((x, i) => x === b[i]);
      const equalsInitial = () => variables.map((v: any) => v.renderTargets.map((t: any) => same(read(t), v.initialValueTexture.image.data)));
      const samplers = () =>
        variables.map((v: any) => [
          v.material.uniforms.PositionTexture.value === flock.positionVariable.renderTargets[gpuCompute.currentTextureIndex === 1 ? 0 : 1].texture,
          v.material.uniforms.VeloctiyTexture.value === flock.velocityVariable.renderTargets[gpuCompute.currentTextureIndex === 1 ? 0 : 1].texture,
        ]);
      const texture = flock.positionVariable.renderTargets[0].texture;
      const initial = {
        order: gpuCompute.variables.map((v: any) => v.name),
        index: gpuCompute.currentTextureIndex,
        equalsInitial: equalsInitial(),
        format: [texture.wrapS, texture.wrapT, texture.minFilter, texture.magFilter, texture.generateMipmaps, texture.type, texture.format],
        depthBuffer: flock.positionVariable.renderTargets[0].depthBuffer,
        declarations: variables.map((v: any) =>
          ['PositionTexture', 'VeloctiyTexture'].every((name) => v.material.fragmentShader.includes(`uniform sampler2D ${name};`)),
        ),
        resolution: variables.map((v: any) => v.material.defines.resolution),
        uniforms: Object.fromEntries(
          Object.entries(flock.velocityVariable.material.uniforms)
            .filter(([name]) => !name.endsWith('Texture'))
            .map(([name, u]: [string, any]) => [name, typeof u.value === 'number' ? u.value : u.value.toArray()]),
        ),
      };
      // A step of 0.1 s, so that both passes change their variable.
      flock.velocityUniforms.del_change.value = 0.1;
      flock.positionUniforms.del_change.value = 0.1;
      gpuCompute.compute();
      const first = {
        index: gpuCompute.currentTextureIndex,
        samplersReadBuffer0: samplers(),
        current: variables.map((v: any) => gpuCompute.getCurrentRenderTarget(v) === v.renderTargets[1]),
        equalsInitial: equalsInitial(),
        velocityW: Array.from(read(flock.velocityVariable.renderTargets[1])).filter((_, i) => i % 4 === 3).every((w) => w === 1),
      };
      gpuCompute.compute();
      const second = {
        index: gpuCompute.currentTextureIndex,
        samplersReadBuffer1: samplers(),
        current: variables.map((v: any) => gpuCompute.getCurrentRenderTarget(v) === v.renderTargets[0]),
      };
      return { initial, first, second };
    });

    expect(report.initial).toEqual({
      order: ['VeloctiyTexture', 'PositionTexture'],
      index: 0,
      equalsInitial: [
        [true, true],
        [true, true],
      ],
      // Repeat wrapping, nearest filtering, no mipmaps, 32-bit float RGBA.
      format: [1000, 1000, 1003, 1003, false, 1015, 1023],
      depthBuffer: false,
      declarations: [true, true],
      resolution: ['vec2( 64.0, 64.0 )', 'vec2( 64.0, 64.0 )'],
      uniforms: {
        del_change: 0,
        predator: [0, -10000, 0],
        roamingCenter: [0, 0, 0],
        windForce: [0.2, 0.05, 0.15],
        time: 0,
        thermalCenter1: [200, 0, 100],
        thermalCenter2: [-150, 0, -200],
      },
    });
    // The first step reads buffers 0 and writes buffers 1; the second reads 1 and writes 0.
    expect(report.first).toEqual({
      index: 1,
      samplersReadBuffer0: [
        [true, true],
        [true, true],
      ],
      current: [true, true],
      equalsInitial: [
        [true, false],
        [true, false],
      ],
      velocityW: true,
    });
    expect(report.second).toEqual({
      index: 0,
      samplersReadBuffer1: [
        [true, true],
        [true, true],
      ],
      current: [true, true],
    });
  });

  it('velocity and position passes follow the rules, for every rule and band', async () => {
    const app = await App.launch();
    const lab = await FlockLab.open(app.browser);
    const recovered = await recoverFactors(lab);
    expectPlausibleFactors(recovered);
    const { factors } = recovered;

    const { state, subjects } = buildScenarios();
    const results = [];
    for (const uniforms of STEPS) results.push({ uniforms, result: await lab.step(state, uniforms) });

    for (const { scenario, bird } of subjects) {
      let exercised = new Map<string, number>();
      for (const { uniforms, result } of results) {
        const reference = referenceVelocity(bird, state, uniforms, factors[bird]!);
        expectClose(vec.at(result.velocities, bird), reference, VELOCITY_TOLERANCE, `${scenario.name} (dt ${uniforms.dt})`);
        for (const rule of scenario.exercises) {
          const without = referenceVelocity(
            bird,
            state,
            uniforms,
            factors[bird]!,
            rule === 'nearest' ? { nearestNeighbours: true } : { without: [rule] },
          );
          exercised.set(rule, Math.max(exercised.get(rule) ?? 0, largestDifference(reference, without)));
        }
      }
      for (const [rule, difference] of exercised) {
        expect(difference, `${scenario.name} exercises ${rule}`).toBeGreaterThan(EXERCISED);
      }
      exercised = new Map();
    }

    // Every bird's position and phase, and velocity w = 1 throughout.
    for (const { uniforms, result } of results) {
      for (let bird = 0; bird < BIRD_COUNT; bird++) {
        const expected = referencePosition(bird, state, uniforms.dt);
        const actual = [...result.positions.subarray(bird * 4, bird * 4 + 4)] as [number, number, number, number];
        expectClose(actual.slice(0, 3) as Vec3, expected.slice(0, 3) as Vec3, POSITION_TOLERANCE, `position of bird ${bird}`);
        expect(Math.abs(actual[3] - expected[3]), `phase of bird ${bird}`).toBeLessThan(1e-5);
        expect(result.velocities[bird * 4 + 3]).toBe(1);
      }
      expect(result.velocities.every(Number.isFinite) && result.positions.every(Number.isFinite)).toBe(true);
    }
    const [short, long] = results;
    const moved = (result: FlockState, bird: number) => vec.sub(vec.at(result.positions, bird), vec.at(state.positions, bird));
    // Phase 49.5, velocity (4, 2, -3), 0.05 s: phase 0.375, moved by (3, 1.5, -2.25).
    expect(short!.result.positions[PHASE_EXAMPLE * 4 + 3]).toBeCloseTo(0.375, 4);
    expectClose(moved(short!.result, PHASE_EXAMPLE), [3, 1.5, -2.25], () => 1e-4, 'phase example');
    // Sinking at 5: the phase gains exactly dt and the bird drops 75 · dt.
    expect(short!.result.positions[SINKING * 4 + 3]).toBeCloseTo(10.05, 5);
    expect(moved(short!.result, SINKING)[1]).toBeCloseTo(-3.75, 4);
    // 49.125 + 0.875 is exactly 50, which wraps to 0.
    expect(long!.result.positions[PHASE_WRAP * 4 + 3]).toBe(0);

    await checkStillStepAndLiveLimit(lab, factors);
  });
});

// The recovered factors lie in their ranges, and the three per bird come from three different
// hash inputs (they would be equal if one random number fed them all).
function expectPlausibleFactors({ factors, worstFit }: RecoveredFactors): void {
  expect(worstFit.alignment).toBeLessThan(1e-4);
  expect(worstFit.cohesion).toBeLessThan(1e-4);
  const slack = 1e-5;
  for (const f of factors) {
    expect(f.speedLimit).toBeGreaterThanOrEqual(7.5 - slack);
    expect(f.speedLimit).toBeLessThan(15);
    for (const fuzz of [f.sepFuzz, f.alignFuzz, f.cohFuzz]) {
      expect(fuzz).toBeGreaterThanOrEqual(0.9375 - slack);
      expect(fuzz).toBeLessThan(1.0625 + slack);
    }
  }
  const differs = (a: keyof BirdFactors, b: keyof BirdFactors) => factors.filter((f) => Math.abs(f[a] - f[b]) > 1e-3).length;
  expect(differs('sepFuzz', 'alignFuzz')).toBeGreaterThan(BIRD_COUNT * 0.9);
  expect(differs('alignFuzz', 'cohFuzz')).toBeGreaterThan(BIRD_COUNT * 0.9);
  const mean = factors.reduce((sum, f) => sum + f.speedLimit, 0) / BIRD_COUNT;
  expect(mean).toBeGreaterThan(10.9);
  expect(mean).toBeLessThan(11.6);
}

// With dt = 0 nothing moves and each velocity is only shortened to its bird's limit; after the
// live flock has run a while no bird is faster than its limit.
async function checkStillStepAndLiveLimit(lab: FlockLab, factors: BirdFactors[]): Promise<void> {
  const builder = new StateBuilder((bird) => vec.scale(vec.normalize([Math.sin(bird), Math.cos(bird * 1.7), 0.5]), 0.5 + (bird % 21)));
  for (let bird = 0; bird < BIRD_COUNT; bird += 7) builder.positions[bird * 4 + 3] = (bird % 500) / 10;
  const still = builder.build();
  const result = await lab.step(still, { ...stepUniforms(0), dt: 0 });
  expect(Array.from(result.positions)).toEqual(Array.from(still.positions));
  for (let bird = 0; bird < BIRD_COUNT; bird++) {
    const v0 = vec.at(still.velocities, bird);
    const limit = factors[bird]!.speedLimit;
    const expected = vec.length(v0) > limit ? vec.scale(vec.normalize(v0), limit) : v0;
    expectClose(vec.at(result.velocities, bird), expected, VELOCITY_TOLERANCE, `still step, bird ${bird}`);
  }

  await lab.runLive(100);
  const live = await lab.current();
  for (let bird = 0; bird < BIRD_COUNT; bird++) {
    expect(vec.length(vec.at(live.velocities, bird))).toBeLessThanOrEqual(factors[bird]!.speedLimit * (1 + 1e-6));
    expect(live.velocities[bird * 4 + 3]).toBe(1);
  }
}
