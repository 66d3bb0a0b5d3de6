// The flocking rules and the position step written out on the CPU in double precision, from
// the rules as documented, to compare the GPU passes against. Nothing here is shared with the
// shaders. Every rule can be switched off, so a test can show that its fixture exercises it.

export type Vec3 = [number, number, number];

export const TEXTURE_WIDTH = 64;
export const BIRD_COUNT = TEXTURE_WIDTH * TEXTURE_WIDTH;

const PI = 3.14159;
const PI_2 = PI * 2;
const ZONE_RADIUS_SQUARED = 88 * 88;
const SEPARATION_THRESH = 8 / 88;
const ALIGNMENT_THRESH = 56 / 88;
const MAX_NEIGHBORS = 16;

// The per-bird character the hash gives each texel.
export interface BirdFactors {
  speedLimit: number;
  sepFuzz: number;
  alignFuzz: number;
  cohFuzz: number;
}

export interface PassUniforms {
  dt: number;
  predator: Vec3;
  roamingCenter: Vec3;
  windForce: Vec3;
  time: number;
  thermalCenter1: Vec3;
  thermalCenter2: Vec3;
}

export type Rule =
  | 'roaming'
  | 'predator'
  | 'neighbours'
  | 'cone'
  | 'altitude'
  | 'altitudeClamp'
  | 'wind'
  | 'banking'
  | 'inertia'
  | 'thermal1'
  | 'thermal2'
  | 'noise'
  | 'limit';

export interface ReferenceOptions {
  without?: readonly Rule[];
  // The nearest qualifying neighbours instead of the first ones in index order.
  nearestNeighbours?: boolean;
}

// Positions and velocities as 64 × 64 RGBA float arrays, bird b at elements 4b to 4b + 3.
export interface FlockState {
  positions: Float32Array;
  velocities: Float32Array;
}

export const vec = {
  at: (data: Float32Array, bird: number): Vec3 => [data[bird * 4]!, data[bird * 4 + 1]!, data[bird * 4 + 2]!],
  add: (a: Vec3, b: Vec3): Vec3 => [a[0] + b[0], a[1] + b[1], a[2] + b[2]],
  sub: (a: Vec3, b: Vec3): Vec3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]],
  scale: (a: Vec3, s: number): Vec3 => [a[0] * s, a[1] * s, a[2] * s],
  dot: (a: Vec3, b: Vec3): number => a[0] * b[0] + a[1] * b[1] + a[2] * b[2],
  length: (a: Vec3): number => Math.hypot(a[0], a[1], a[2]),
  normalize: (a: Vec3): Vec3 => vec.scale(a, 1 / vec.length(a)),
  // The passes give a zero-length vector no direction rather than NaN.
  direction: (a: Vec3): Vec3 => (vec.length(a) > 0 ? vec.normalize(a) : [0, 0, 0]),
  cross: (a: Vec3, b: Vec3): Vec3 => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]],
  distance: (a: Vec3, b: Vec3): number => vec.length(vec.sub(a, b)),
};

export function factorsFromRandom(randBase: number, randOffset1: number, randOffset2: number): BirdFactors {
  return {
    speedLimit: 10 * (0.75 + randBase * 0.75),
    sepFuzz: 1 + (randBase * 0.125 - 0.0625),
    alignFuzz: 1 + (randOffset1 * 0.125 - 0.0625),
    cohFuzz: 1 + (randOffset2 * 0.125 - 0.0625),
  };
}

// randBase from the speed limit it set; the separation fuzz comes from the same number.
export function randBaseFromLimit(speedLimit: number): number {
  return (speedLimit / 10 - 0.75) / 0.75;
}

interface Neighbour {
  bird: number;
  offset: Vec3;
  unit: Vec3;
  q: number;
}

// Neighbours that qualify, in index order (the whole scan; the bird itself is too close).
function qualifyingNeighbours(bird: number, state: FlockState, forward: Vec3, useCone: boolean): Neighbour[] {
  const p = state.positions;
  const [sx, sy, sz] = vec.at(p, bird);
  const found: Neighbour[] = [];
  for (let other = 0; other < BIRD_COUNT; other++) {
    const dx = p[other * 4]! - sx;
    const dy = p[other * 4 + 1]! - sy;
    const dz = p[other * 4 + 2]! - sz;
    const q = dx * dx + dy * dy + dz * dz;
    if (q < 0.0001 || q > ZONE_RADIUS_SQUARED) continue;
    const offset: Vec3 = [dx, dy, dz];
    const unit = vec.scale(offset, 1 / Math.sqrt(q));
    if (useCone && vec.dot(forward, unit) < -0.7) continue;
    found.push({ bird: other, offset, unit, q });
  }
  return found;
}

function organicNoise(p: Vec3): Vec3 {
  return [
    Math.sin(p[0] * 2.0 + p[1] * 3.1 + p[2] * 1.7) * 0.5 + Math.sin(p[2] * 4.1 + p[0] * 6.3) * 0.25,
    Math.sin(p[1] * 2.1 + p[2] * 2.9 + p[0] * 1.3) * 0.5 + Math.sin(p[0] * 5.2 + p[1] * 4.7) * 0.25,
    Math.sin(p[2] * 1.9 + p[0] * 3.3 + p[1] * 1.5) * 0.5 + Math.sin(p[1] * 3.8 + p[2] * 5.9) * 0.25,
  ];
}

function thermal(self: Vec3, center: Vec3, radius: number, strength: number, dt: number, v: Vec3): Vec3 {
  const offset = vec.sub(self, center);
  const d = vec.length(offset);
  if (d >= radius) return v;
  const lift = (1 - d / radius) * strength;
  const raised: Vec3 = [v[0], v[1] + lift * dt, v[2]];
  const spiral = vec.scale(vec.cross(vec.direction(offset), [0, 1, 0]), lift * 0.2);
  return vec.add(raised, vec.scale(spiral, dt));
}

// The new velocity of one bird after one velocity pass.
export function referenceVelocity(
  bird: number,
  state: FlockState,
  u: PassUniforms,
  factors: BirdFactors,
  options: ReferenceOptions = {},
): Vec3 {
  const off = new Set(options.without ?? []);
  const dt = u.dt;
  const self = vec.at(state.positions, bird);
  const v0 = vec.at(state.velocities, bird);
  const forward = vec.direction(v0);
  let v: Vec3 = [...v0];

  if (!off.has('roaming')) v = vec.sub(v, vec.scale(vec.direction(vec.sub(self, u.roamingCenter)), dt * 7.5));

  if (!off.has('predator')) {
    const away = vec.sub(self, u.predator);
    const q = vec.dot(away, away);
    if (q < 125 * 125 && q > 0) {
      const d = Math.sqrt(q);
      v = vec.add(v, vec.scale(away, ((1 - d / 200) * 150 * dt) / d));
    }
  }

  let altitudeSum = 0;
  let altitudeCount = 0;
  if (!off.has('neighbours')) {
    let neighbours = qualifyingNeighbours(bird, state, forward, !off.has('cone'));
    if (options.nearestNeighbours) neighbours = [...neighbours].sort((a, b) => a.q - b.q);
    for (const n of neighbours.slice(0, MAX_NEIGHBORS)) {
      const p = n.q / ZONE_RADIUS_SQUARED;
      if (p < SEPARATION_THRESH) {
        v = vec.sub(v, vec.scale(n.unit, (SEPARATION_THRESH / p - 1) * dt * factors.sepFuzz));
      } else if (p < ALIGNMENT_THRESH) {
        const a = (p - SEPARATION_THRESH) / (ALIGNMENT_THRESH - SEPARATION_THRESH);
        const weight = 0.5 - Math.cos(a * PI_2) * 0.5 + 0.5;
        const w = vec.at(state.velocities, n.bird);
        v = vec.add(v, vec.scale(vec.direction(w), weight * dt * factors.alignFuzz));
        altitudeSum += state.positions[n.bird * 4 + 1]!;
        altitudeCount += 1;
      } else {
        const a = (p - ALIGNMENT_THRESH) / (1 - ALIGNMENT_THRESH);
        const weight = 0.5 - (Math.cos(a * PI_2) * -0.5 + 0.5);
        v = vec.add(v, vec.scale(n.unit, weight * dt * factors.cohFuzz));
      }
    }
  }

  if (!off.has('altitude') && altitudeCount > 0) {
    const change = (altitudeSum / altitudeCount - self[1]) * 0.02 * dt;
    v[1] += off.has('altitudeClamp') ? change : Math.min(Math.max(change, -1), 1);
  }

  if (!off.has('wind')) v = vec.add(v, vec.scale(u.windForce, dt));

  if (!off.has('banking')) {
    const axis = vec.cross(forward, vec.direction(v));
    const s = vec.length(axis);
    if (s > 0.01) v = vec.add(v, vec.scale(axis, s * 0.15 * dt));
  }

  if (!off.has('inertia')) {
    const k = (1 - 0.95) * dt * 0.5;
    v = vec.add(vec.scale(v, 1 - k), vec.scale(v0, k));
  }

  if (!off.has('thermal1')) v = thermal(self, u.thermalCenter1, 80, 2.0, dt, v);
  if (!off.has('thermal2')) v = thermal(self, u.thermalCenter2, 60, 1.5, dt, v);

  if (!off.has('noise')) {
    const n = vec.add(vec.scale(self, 0.01), [u.time * 0.1, u.time * 0.1, u.time * 0.1]);
    v = vec.add(v, vec.scale(organicNoise(n), 1.2 * dt));
  }

  if (!off.has('limit') && vec.dot(v, v) > factors.speedLimit ** 2) {
    v = vec.scale(vec.normalize(v), factors.speedLimit);
  }
  return v;
}

// Position and wing phase of one bird after one position pass (old velocity, old position).
export function referencePosition(bird: number, state: FlockState, dt: number): [number, number, number, number] {
  const s = vec.at(state.positions, bird);
  const phase = state.positions[bird * 4 + 3]!;
  const v = vec.at(state.velocities, bird);
  const flapSpeed = Math.abs(v[0]) + Math.abs(v[2]);
  const raw = phase + dt * 1.0 + flapSpeed * dt * 1.5 + Math.max(v[1], 0) * dt * 3.0;
  const wrapped = raw - 50 * Math.floor(raw / 50);
  const moved = vec.add(s, vec.scale(v, dt * 15));
  return [moved[0], moved[1], moved[2], wrapped];
}
