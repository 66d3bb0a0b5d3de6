// The scheduled velocity pass against the plain one in the real engine: on recorded flights and
// on crafted states, under every kind of schedule and grid (none, fresh, a step behind, many
// steps behind, left over from another state), the velocity texels must match bit for bit and every bird must have
// counted the same neighbours and been acted on last by the same one.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { RECORDED_FLIGHTS, loadFlight } from '../gpu/flight_states';
import { FlockLab, StateBuilder, asFloat32, scenarioSite, type PassComparison } from '../gpu/flock_lab';
import { BIRD_COUNT, vec, type FlockState, type PassUniforms, type Vec3 } from '../gpu/flock_reference';

interface Condition {
  name: string;
  // Birds searched in bird order before the grid, for every bird; absent: each bird's own, as
  // its schedule gives it (the running loop's way).
  scanPrefix?: number;
  prepare(lab: FlockLab, uniforms: PassUniforms): Promise<void>;
  grid: boolean;
  // The grid is so far behind that it may rightly serve no bird at all.
  stale?: boolean;
  // Nothing wrote the state since the grid was read: its entries come from the snapshot, with
  // no entries pass.
  fromSnapshot?: boolean;
}

// Two refreshes: the second picks each bird's prefix from what the first found; then the state
// moves on `stepsBehind` steps without a new grid or schedule.
async function refresh(lab: FlockLab, uniforms: PassUniforms, stepsBehind: number): Promise<void> {
  await lab.schedule('refresh', uniforms);
  await lab.schedule('refresh', uniforms);
  for (let step = 0; step < stepsBehind; step++) await lab.schedule('advance', uniforms);
}

// One step moves a bird about 11 units at most; 24 steps take the flock several grid cells
// (64 units) away from the snapshot its grid was built from.
const MANY_STEPS = 24;

const CONDITIONS: Condition[] = [
  { name: 'bird order, no grid', grid: false, prepare: (lab, uniforms) => lab.schedule('forget', uniforms) },
  {
    name: 'schedule and grid from this state, as in the running loop',
    grid: true,
    fromSnapshot: true,
    prepare: (lab, uniforms) => refresh(lab, uniforms, 0),
  },
  { name: 'schedule and grid a step behind (a read-back that came late)', grid: true, prepare: (lab, uniforms) => refresh(lab, uniforms, 1) },
  {
    name: `schedule and grid ${MANY_STEPS} steps behind (read-backs stalled)`,
    grid: true,
    stale: true,
    prepare: (lab, uniforms) => refresh(lab, uniforms, MANY_STEPS),
  },
  { name: 'every bird 512 in bird order first', scanPrefix: 512, grid: true, prepare: (lab, uniforms) => refresh(lab, uniforms, 1) },
  { name: 'every bird from the grid alone', scanPrefix: 0, grid: true, prepare: (lab, uniforms) => refresh(lab, uniforms, 1) },
];

const ROAMING_CENTER: Vec3 = [37, 420, -215];
const UNIFORMS: PassUniforms = asFloat32({
  dt: 0.05,
  predator: scenarioSite(60),
  roamingCenter: ROAMING_CENTER,
  windForce: [0.3, -0.1, 0.2],
  time: 12.3,
  thermalCenter1: scenarioSite(61),
  thermalCenter2: scenarioSite(62),
});

// A small generator, so every run builds the same states.
function random(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1103515245 + 12345) % 2147483648;
    return state / 2147483648;
  };
}

function direction(next: () => number): Vec3 {
  return vec.normalize([next() - 0.5, next() - 0.5, next() - 0.5]);
}

// Every bird in a ball 120 units across: nearly all stop at the seventeenth neighbour early.
function denseBall(): FlockState {
  const next = random(3);
  const builder = new StateBuilder();
  for (let bird = 0; bird < BIRD_COUNT; bird++) {
    const r = 60 * Math.cbrt(next());
    builder.place(bird, vec.add([100, -40, 30], vec.scale(direction(next), r)), vec.scale(direction(next), 2 + 8 * next()));
  }
  return builder.build();
}

// The awkward cases, each at a site of its own above a field of birds parked 200 apart (which
// have no neighbour at all): neighbours at equal distances, on the edges of the cone and the
// bands, birds at the roaming centre, the thermal centres and the predator, birds sharing a point.
function craftedState(): FlockState {
  const builder = new StateBuilder();
  const next = random(11);
  const pool = Array.from({ length: BIRD_COUNT }, (_, i) => (i * 1237) % BIRD_COUNT);
  const take = () => pool.shift()!;
  let site = 0;
  const group = (members: { offset: Vec3; velocity: Vec3 }[], at: Vec3 = scenarioSite(site++)) => {
    for (const { offset, velocity } of members) builder.place(take(), vec.add(at, offset), velocity);
  };
  const heading: Vec3 = [2, 0, 0];

  // 24 neighbours in a ring at exactly 50 units around a bird, across the cone's side.
  for (const count of [20, 24, 33]) {
    group([
      { offset: [0, 0, 0], velocity: heading },
      ...Array.from({ length: count }, (_, i) => {
        const angle = (i / count) * 2 * Math.PI;
        return { offset: [0, 50 * Math.cos(angle), 50 * Math.sin(angle)] as Vec3, velocity: direction(next) };
      }),
    ]);
  }
  // Band edges at exact integer offsets: squared distances 704 (separation to alignment), 4928
  // (alignment to cohesion) and 7744 (88, the zone's edge), and just beyond it.
  const edges: Vec3[] = [
    [24, 8, 8],
    [8, -24, 8],
    [64, 24, 16],
    [16, -64, 24],
    [0, 0, 88],
    [0, 88, 0],
    [0, 0, -89],
  ];
  group([{ offset: [0, 0, 0], velocity: heading }, ...edges.map((offset) => ({ offset, velocity: direction(next) }))]);
  // The cone's edge at the origin, where F·U computes to exactly -0.7; one straight behind.
  group(
    [
      { offset: [0, 0, 0], velocity: heading },
      { offset: [-7, Math.fround(Math.sqrt(51)), 0], velocity: heading },
      { offset: [-20, 0, 0], velocity: heading },
      { offset: [-7, 0, Math.fround(Math.sqrt(51))], velocity: [0, 1, 0] },
    ],
    [0, 0, 0],
  );
  // At the roaming centre, the thermal centres and the predator, each with company.
  for (const centre of [UNIFORMS.roamingCenter, UNIFORMS.thermalCenter1, UNIFORMS.thermalCenter2, UNIFORMS.predator]) {
    const company = Array.from({ length: 12 }, () => ({ offset: vec.scale(direction(next), 60 * next()), velocity: direction(next) }));
    group([{ offset: [0, 0, 0], velocity: heading }, ...company], centre);
  }
  // Forty birds at one point among ten others, and two pairs sharing points.
  const together = Array.from({ length: 40 }, () => ({ offset: [0, 0, 0] as Vec3, velocity: direction(next) }));
  const around = Array.from({ length: 10 }, () => ({ offset: vec.scale(direction(next), 70 * next()), velocity: direction(next) }));
  group([...together, ...around]);
  group([
    { offset: [0, 0, 0], velocity: heading },
    { offset: [0, 0, 0], velocity: [0, 0, 0] },
    { offset: [30, 0, 0], velocity: heading },
    { offset: [30, 0, 0], velocity: [0, -1, 0] },
  ]);
  return builder.build();
}

function expectSameResults(comparison: PassComparison, what: string): void {
  expect(comparison.differing, `${what}: birds whose velocity or position differs in any bit`).toEqual([]);
  expect(comparison.finite, what).toBe(true);
  expect(comparison.scheduled.count, `${what}: neighbours counted`).toEqual(comparison.plain.count);
  expect(comparison.scheduled.lastActing, `${what}: last neighbour acting`).toEqual(comparison.plain.lastActing);
}

// Birds whose scan read other texels than the plain one: those the grid served.
const servedByGrid = (comparison: PassComparison) =>
  comparison.plain.reads.filter((reads, bird) => reads !== comparison.scheduled.reads[bird]).length;

async function compareUnderEveryCondition(lab: FlockLab, name: string, state: FlockState, uniforms = UNIFORMS): Promise<PassComparison[]> {
  const comparisons: PassComparison[] = [];
  for (const condition of CONDITIONS) {
    const what = `${name}, ${condition.name}`;
    await lab.keep(state);
    await lab.setScanPrefix(condition.scanPrefix ?? -1);
    await condition.prepare(lab, uniforms);
    const comparison = await lab.compare(uniforms);
    expectSameResults(comparison, what);
    expect(comparison.gridReady, `${what}: grid ready`).toBe(condition.grid);
    expect(comparison.snapshotEntries, `${what}: entries from the snapshot`).toBe(condition.fromSnapshot ?? false);
    // A bird still short of neighbours after its prefix goes to the grid, if there is one; with
    // their own prefixes, at least the birds that never settle do.
    const served = servedByGrid(comparison);
    if (!condition.grid) expect(served, `${what}: served by the grid`).toBe(0);
    else if (condition.scanPrefix !== undefined) {
      const beyondPrefix = comparison.plain.reads.some((reads) => reads > condition.scanPrefix!);
      expect(served > 0, `${what}: served by the grid`).toBe(beyondPrefix);
    } else if (!condition.stale && comparison.plain.count.some((count) => count < 17)) {
      expect(served, `${what}: served by the grid`).toBeGreaterThan(0);
    }
    comparisons.push(comparison);
  }
  await lab.setScanPrefix(-1);
  return comparisons;
}

describe('the scheduled velocity pass in the real engine', () => {
  // Every comparison sets the state, schedule and grid it runs on: one app serves them all.
  let app: App;
  let lab: FlockLab;
  beforeAll(async () => {
    app = await App.launch({ shared: true });
    lab = await FlockLab.open(app.browser);
  });
  afterAll(() => app?.close());

  it('writes the same bits as the plain pass on recorded flights, also under a schedule left from another state', async () => {
    const flights = RECORDED_FLIGHTS.map((seconds) => ({ seconds, state: loadFlight(seconds) }));
    for (const { seconds, state } of flights) {
      const [, fresh] = await compareUnderEveryCondition(lab, `flight after ${seconds} s`, state, state.uniforms);
      // The flights have birds with too few neighbours, which the grid serves.
      expect(fresh!.plain.count.some((count) => count < 17)).toBe(true);
    }
    // The schedule and grid of the 60 s flight used on the 5 s one: the grid cannot vouch for
    // birds that far from its snapshot, and the pass scans them in bird order.
    const [early, late] = flights;
    await lab.keep(late!.state);
    await refresh(lab, late!.state.uniforms, 0);
    await lab.keep(early!.state);
    expectSameResults(await lab.compare(early!.state.uniforms), 'the 5 s flight under the 60 s schedule');
  });

  it('writes the same bits as the plain pass on crafted states: a dense ball, isolated birds, the awkward cases', async () => {

    const ball = await compareUnderEveryCondition(lab, 'dense ball', denseBall());
    // Most birds stop at the seventeenth neighbour.
    expect(ball[0]!.plain.count.filter((count) => count === 17).length).toBeGreaterThan(BIRD_COUNT * 0.9);

    const field = await compareUnderEveryCondition(lab, 'isolated birds', new StateBuilder().build());
    expect(field[0]!.plain.count.every((count) => count === 0)).toBe(true);

    const crafted = craftedState();
    const cases = await compareUnderEveryCondition(lab, 'crafted cases', crafted);
    // The cases reach every outcome: no neighbour, a few, 16 acting and a seventeenth.
    const counts = cases[0]!.plain.count;
    expect(counts.includes(0) && counts.includes(16) && counts.includes(17)).toBe(true);
    expect(counts.some((count) => count > 0 && count < 16)).toBe(true);

    // The crafted cases under the schedule and grid of the dense ball.
    await lab.keep(denseBall());
    await refresh(lab, UNIFORMS, 0);
    await lab.keep(crafted);
    expectSameResults(await lab.compare(UNIFORMS), 'the crafted cases under the schedule of the dense ball');
  });
});
