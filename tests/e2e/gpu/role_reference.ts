// The role choice written out from its rules, to check what the running view marked:
// 128 nearest the roaming centre lead; of the rest, the 128 lowest in distance / 512 plus
// (1 - min(speed / 50, 1)) consult; of the others, the 128 highest in speed plus height
// difference champion. Sorts are stable: ties keep distance order, then index order.
import { BIRD_COUNT, vec, type Vec3 } from './flock_reference';

export interface RoleSets {
  leaders: number[];
  consultants: number[];
  champions: number[];
}

export function referenceRoles(positions: Float32Array, velocities: Float32Array, center: Vec3): RoleSets {
  const birds = Array.from({ length: BIRD_COUNT }, (_, i) => {
    const p = vec.at(positions, i);
    return {
      i,
      distance: vec.distance(p, center),
      speed: vec.length(vec.at(velocities, i)),
      height: Math.abs(p[1] - center[1]),
    };
  }).sort((a, b) => a.distance - b.distance || a.i - b.i);
  const leaders = birds.slice(0, 128);
  const rest = birds.slice(128);
  const consultantScore = (b: (typeof birds)[number]) => b.distance / 512 + (1 - Math.min(b.speed / 50, 1));
  const consultants = rest
    .map((b, order) => ({ b, order }))
    .sort((x, y) => consultantScore(x.b) - consultantScore(y.b) || x.order - y.order)
    .slice(0, 128)
    .map((x) => x.b);
  const taken = new Set([...leaders, ...consultants].map((b) => b.i));
  const champions = birds
    .map((b, order) => ({ b, order }))
    .filter((x) => !taken.has(x.b.i))
    .sort((x, y) => y.b.speed + y.b.height - (x.b.speed + x.b.height) || x.order - y.order)
    .slice(0, 128)
    .map((x) => x.b);
  const indices = (list: typeof birds) => list.map((b) => b.i).sort((a, b) => a - b);
  return { leaders: indices(leaders), consultants: indices(consultants), champions: indices(champions) };
}

export function rolesOf(roleData: ArrayLike<number>): RoleSets {
  const sets: RoleSets = { leaders: [], consultants: [], champions: [] };
  for (let i = 0; i < BIRD_COUNT; i++) {
    if (roleData[i * 4] === 255) sets.leaders.push(i);
    if (roleData[i * 4 + 1] === 255) sets.consultants.push(i);
    if (roleData[i * 4 + 2] === 255) sets.champions.push(i);
  }
  return sets;
}
