import { describe, expect, it } from 'vitest';
import { BIRD_COUNT } from './constants';
import { RoleChooser, assignFallbackRoles, clearRoleChannels, type Point } from './role_assignment';

const ORIGIN: Point = { x: 0, y: 0, z: 0 };

// A flock state from per-bird position and velocity functions.
function state(position: (i: number) => number[], velocity: (i: number) => number[] = () => [1, 0, 0]) {
  const positions = new Float32Array(BIRD_COUNT * 4);
  const velocities = new Float32Array(BIRD_COUNT * 4);
  for (let i = 0; i < BIRD_COUNT; i++) {
    positions.set([...position(i), 1], i * 4);
    velocities.set([...velocity(i), 1], i * 4);
  }
  return { positions, velocities };
}

function roles(roleData: Uint8Array) {
  const leaders: number[] = [];
  const consultants: number[] = [];
  const champions: number[] = [];
  for (let i = 0; i < BIRD_COUNT; i++) {
    if (roleData[i * 4] === 255) leaders.push(i);
    if (roleData[i * 4 + 1] === 255) consultants.push(i);
    if (roleData[i * 4 + 2] === 255) champions.push(i);
  }
  return { leaders, consultants, champions };
}

function assign(positions: Float32Array, velocities: Float32Array, center = ORIGIN, chooser = new RoleChooser()): Uint8Array {
  const roleData = new Uint8Array(BIRD_COUNT * 4).fill(7);
  clearRoleChannels(roleData);
  chooser.choose(positions, velocities, center, roleData);
  return roleData;
}

// The rules written out with full stable sorts, as the choice must come out.
function sortedRoles(positions: Float32Array, velocities: Float32Array, center: Point) {
  const birds = Array.from({ length: BIRD_COUNT }, (_, index) => {
    const [dx, dy, dz] = [positions[index * 4]! - center.x, positions[index * 4 + 1]! - center.y, positions[index * 4 + 2]! - center.z];
    const speed = Math.hypot(velocities[index * 4]!, velocities[index * 4 + 1]!, velocities[index * 4 + 2]!);
    return { index, distance: Math.sqrt(dx * dx + dy * dy + dz * dz), speed, height: Math.abs(dy) };
  }).sort((a, b) => a.distance - b.distance);
  const leaders = birds.slice(0, 128);
  const consultants = birds
    .slice(128)
    .sort((a, b) => a.distance / 512 + (1 - Math.min(a.speed / 50, 1)) - (b.distance / 512 + (1 - Math.min(b.speed / 50, 1))))
    .slice(0, 128);
  const taken = new Set([...leaders, ...consultants]);
  const champions = birds
    .filter((b) => !taken.has(b))
    .sort((a, b) => b.speed + b.height - (a.speed + a.height))
    .slice(0, 128);
  const ids = (list: typeof birds) => list.map((b) => b.index).sort((a, b) => a - b);
  return { leaders: ids(leaders), consultants: ids(consultants), champions: ids(champions) };
}

// A bird i at distance 1000 + (i * 7919 mod 4096) from the centre, in a scattered direction.
const scatteredFlock = state(
  (i) => {
    const r = 1000 + ((i * 7919) % BIRD_COUNT);
    const a = i * 2.399;
    return [r * Math.cos(a) * 0.6, r * 0.8 * Math.sin(i), r * Math.sin(a) * 0.6];
  },
  (i) => [Math.sin(i) * 20, Math.cos(i * 3) * 10, (i % 13) - 6],
);

describe('role choice', () => {
  it('marks exactly 128 birds per role, none with two, leaving alpha alone', () => {
    const roleData = assign(scatteredFlock.positions, scatteredFlock.velocities);
    const { leaders, consultants, champions } = roles(roleData);
    expect([leaders.length, consultants.length, champions.length]).toEqual([128, 128, 128]);
    expect(new Set([...leaders, ...consultants, ...champions]).size).toBe(384);
    for (let i = 0; i < BIRD_COUNT; i++) expect(roleData[i * 4 + 3]).toBe(7);
  });

  it('marks what stable sorts of the rules would: the 128 nearest, near and fast consultants, fast and high champions', () => {
    // One chooser for every case: its reused arrays carry nothing over.
    const chooser = new RoleChooser();
    const flocks: Record<string, ReturnType<typeof state>> = {
      scattered: scatteredFlock,
      'a dense ball with many equal speeds': state(
        (i) => [Math.sin(i * 1.3) * 40, Math.cos(i * 0.7) * 40, Math.sin(i * 2.1) * 40],
        (i) => [i % 5, 0, 0],
      ),
      'in a row, speeds beyond the normaliser': state(
        (i) => [i, i % 7, 0],
        (i) => [60 + (i % 9), 0, 0],
      ),
    };
    for (const [name, { positions, velocities }] of Object.entries(flocks)) {
      for (const center of [ORIGIN, { x: 30, y: -20, z: 5 }]) {
        expect(roles(assign(positions, velocities, center, chooser)), `${name}, centre ${JSON.stringify(center)}`).toEqual(
          sortedRoles(positions, velocities, center),
        );
      }
    }
  });

  it('measures distance, speed and height against the centre', () => {
    // Bird 5 is the nearest (13.9 from the centre), bird 9 far the highest above it.
    const { positions, velocities } = state(
      (i) => (i === 5 ? [3, 4, 12] : i === 9 ? [400, 900, 0] : [300 + i, 10, 0]),
      () => [1, 0, 0],
    );
    const { leaders, champions } = roles(assign(positions, velocities, { x: 0, y: 10, z: 0 }));
    expect(leaders.includes(5)).toBe(true);
    expect(champions.includes(9) && !leaders.includes(9)).toBe(true);
    expect(sortedRoles(positions, velocities, { x: 0, y: 10, z: 0 }).champions).toEqual(champions);
  });

  it('ranks equal distances by index, the lower first', () => {
    const { positions, velocities } = state((i) => [i % 2 === 0 ? 50 : -50, 0, 0]);
    const { leaders } = roles(assign(positions, velocities));
    expect(leaders).toEqual(Array.from({ length: 128 }, (_, i) => i));
  });

  it('never makes one of the 128 nearest a champion, however fast', () => {
    // The nearest birds are by far the fastest and the highest above the centre.
    const { positions, velocities } = state(
      (i) => (i < 128 ? [1, 40, 0] : [500 + i, 0, 0]),
      (i) => (i < 128 ? [1000, 0, 0] : [1, 0, 0]),
    );
    const { leaders, champions } = roles(assign(positions, velocities));
    expect(leaders).toEqual(Array.from({ length: 128 }, (_, i) => i));
    expect(champions.some((i) => i < 128)).toBe(false);
  });

  it('breaks ties in the consultant and champion scores by distance order', () => {
    // Everyone at rest and at the same height: consultants rank by distance, champions all
    // tie at 0 and keep the distance order too.
    const { positions, velocities } = state(
      (i) => [10 + i, 0, 0],
      () => [0, 0, 0],
    );
    const { consultants, champions } = roles(assign(positions, velocities));
    expect(consultants).toEqual(Array.from({ length: 128 }, (_, i) => 128 + i));
    expect(champions).toEqual(Array.from({ length: 128 }, (_, i) => 256 + i));
  });
});

describe('fallback pattern and clearing', () => {
  it('marks leaders 0, 3, …, 381, consultants 1, 4, …, 382 and champions 2, 5, …, 383 with alpha 255', () => {
    const roleData = new Uint8Array(BIRD_COUNT * 4).fill(9);
    assignFallbackRoles(roleData);
    const expected = (start: number) => Array.from({ length: 128 }, (_, k) => start + 3 * k);
    expect(roles(roleData)).toEqual({ leaders: expected(0), consultants: expected(1), champions: expected(2) });
    expect(roleData.filter((_, k) => k % 4 === 3).every((a) => a === 255)).toBe(true);
  });

  it('clearing leaves no role and alpha 1', () => {
    const roleData = new Uint8Array(BIRD_COUNT * 4).fill(255);
    clearRoleChannels(roleData, 1);
    expect(roles(roleData)).toEqual({ leaders: [], consultants: [], champions: [] });
    expect(roleData.filter((_, k) => k % 4 === 3).every((a) => a === 1)).toBe(true);
  });
});
