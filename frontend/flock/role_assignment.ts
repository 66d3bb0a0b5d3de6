// Choosing the role birds from a read-back of the flock's state: the 128 nearest the roaming
// centre lead, the next near-and-fast 128 consult, and 128 fast birds far above or below the
// centre champion change. Roles are bytes of the role data: red leader, green consultant, blue
// champion, bird i at bytes 4i to 4i + 3.
import { BIRD_COUNT, CHAMPION_COUNT, CONSULTANT_COUNT, LEADER_COUNT, bounds } from './constants';

export interface ScoreRecord {
  index: number;
  distance: number;
  movementSpeed: number;
  heightVariation: number;
  consultantScore?: number;
  championScore?: number;
}

export interface Point {
  x: number;
  y: number;
  z: number;
}

const MARKED = 255;
const SPEED_NORMALISER = 50;
const RED = 0;
const GREEN = 1;
const BLUE = 2;
const ALPHA = 3;

// One record per bird, nearest the centre first; equal distances keep the lower index first.
export function scoreBirds(positions: Float32Array, velocities: Float32Array, center: Point): ScoreRecord[] {
  const records: ScoreRecord[] = [];
  for (let index = 0; index < BIRD_COUNT; index++) {
    const k = index * 4;
    const dx = positions[k]! - center.x;
    const dy = positions[k + 1]! - center.y;
    const dz = positions[k + 2]! - center.z;
    records.push({
      index,
      distance: Math.sqrt(dx * dx + dy * dy + dz * dz),
      movementSpeed: Math.hypot(velocities[k]!, velocities[k + 1]!, velocities[k + 2]!),
      heightVariation: Math.abs(dy),
    });
  }
  // Array.prototype.sort is stable.
  return records.sort((a, b) => a.distance - b.distance);
}

// Marks the three groups in roleData, whose red, green and blue the caller has cleared.
export function assignRoles(sorted: ScoreRecord[], roleData: Uint8Array): void {
  const leaderCount = Math.min(LEADER_COUNT, sorted.length);
  for (const record of sorted.slice(0, leaderCount)) roleData[record.index * 4 + RED] = MARKED;

  const consultants = sorted.slice(leaderCount);
  for (const record of consultants) {
    record.consultantScore = record.distance / bounds + (1 - Math.min(record.movementSpeed / SPEED_NORMALISER, 1));
  }
  consultants.sort((a, b) => a.consultantScore! - b.consultantScore!);
  for (const record of consultants.slice(0, CONSULTANT_COUNT)) roleData[record.index * 4 + GREEN] = MARKED;

  const champions = sorted.filter((r) => roleData[r.index * 4 + RED] === 0 && roleData[r.index * 4 + GREEN] === 0);
  for (const record of champions) record.championScore = record.movementSpeed + record.heightVariation;
  champions.sort((a, b) => b.championScore! - a.championScore!);
  for (const record of champions.slice(0, CHAMPION_COUNT)) roleData[record.index * 4 + BLUE] = MARKED;
}

// Sets red, green and blue of every texel to 0; alpha too when given.
export function clearRoleChannels(roleData: Uint8Array, alpha?: number): void {
  for (let k = 0; k < roleData.length; k += 4) {
    roleData[k + RED] = 0;
    roleData[k + GREEN] = 0;
    roleData[k + BLUE] = 0;
    if (alpha !== undefined) roleData[k + ALPHA] = alpha;
  }
}

// A fixed pattern by index, for when nothing usable was read: leaders 0, 3, …, 381,
// consultants 1, 4, …, 382, champions 2, 5, …, 383.
export function assignFallbackRoles(roleData: Uint8Array): void {
  clearRoleChannels(roleData, 255);
  const counts = [0, 0, 0];
  const limits = [LEADER_COUNT, CONSULTANT_COUNT, CHAMPION_COUNT];
  for (let index = 0; index < BIRD_COUNT && counts.some((c, role) => c < limits[role]!); index++) {
    const role = index % 3;
    if (counts[role]! < limits[role]!) {
      roleData[index * 4 + role] = MARKED;
      counts[role]!++;
    }
  }
}

export function isAllZero(values: Float32Array): boolean {
  return values.every((v) => v === 0);
}
