import { describe, expect, it } from 'vitest';
import { BIRD_COUNT } from './constants';
import { assignFallbackRoles, assignRoles, clearRoleChannels, scoreBirds, type Point } from './role_assignment';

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

function assign(positions: Float32Array, velocities: Float32Array, center = ORIGIN): Uint8Array {
  const roleData = new Uint8Array(BIRD_COUNT * 4).fill(7);
  clearRoleChannels(roleData);
  assignRoles(scoreBirds(positions, velocities, center), roleData);
  return roleData;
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

describe('scoreBirds', () => {
  it('measures distance, speed and height against the centre, nearest first', () => {
    const { positions, velocities } = state(
      (i) => (i === 5 ? [3, 4, 12] : [100 + i, 0, 0]),
      (i) => (i === 5 ? [2, 3, 6] : [1, 0, 0]),
    );
    const [first] = scoreBirds(positions, velocities, { x: 0, y: 10, z: 0 });
    expect(first).toEqual({ index: 5, distance: Math.hypot(3, -6, 12), movementSpeed: 7, heightVariation: 6 });
  });

  it('ranks equal distances by index, the lower first', () => {
    const { positions, velocities } = state((i) => [i % 2 === 0 ? 50 : -50, 0, 0]);
    const order = scoreBirds(positions, velocities, ORIGIN).map((r) => r.index);
    expect(order.slice(0, 4)).toEqual([0, 1, 2, 3]);
    expect(order.every((index, i) => index === i)).toBe(true);
  });
});

describe('assignRoles', () => {
  it('marks exactly 128 birds per role, none with two, leaving alpha alone', () => {
    const roleData = assign(scatteredFlock.positions, scatteredFlock.velocities);
    const { leaders, consultants, champions } = roles(roleData);
    expect([leaders.length, consultants.length, champions.length]).toEqual([128, 128, 128]);
    expect(new Set([...leaders, ...consultants, ...champions]).size).toBe(384);
    for (let i = 0; i < BIRD_COUNT; i++) expect(roleData[i * 4 + 3]).toBe(7);
  });

  it('leads with the 128 nearest, then ranks consultants by nearness and speed and champions by speed plus height', () => {
    const { positions, velocities } = scatteredFlock;
    const { leaders, consultants, champions } = roles(assign(positions, velocities));
    const sorted = scoreBirds(positions, velocities, ORIGIN);
    expect(leaders).toEqual(sorted.slice(0, 128).map((r) => r.index).sort((a, b) => a - b));

    const rest = sorted.slice(128);
    const consultantScore = (r: (typeof rest)[number]) => r.distance / 512 + (1 - Math.min(r.movementSpeed / 50, 1));
    const worstConsultant = Math.max(...rest.filter((r) => consultants.includes(r.index)).map(consultantScore));
    const bestOther = Math.min(...rest.filter((r) => !consultants.includes(r.index)).map(consultantScore));
    expect(worstConsultant).toBeLessThanOrEqual(bestOther);

    const eligible = rest.filter((r) => !consultants.includes(r.index));
    const championScore = (r: (typeof rest)[number]) => r.movementSpeed + r.heightVariation;
    const weakestChampion = Math.min(...eligible.filter((r) => champions.includes(r.index)).map(championScore));
    const strongestOther = Math.max(...eligible.filter((r) => !champions.includes(r.index)).map(championScore));
    expect(weakestChampion).toBeGreaterThanOrEqual(strongestOther);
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
