// Choosing the role birds from a read-back of the flock's state: the 128 nearest the roaming
// centre lead, the next near-and-fast 128 consult, and 128 fast birds far above or below the
// centre champion change. Roles are bytes of the role data: red leader, green consultant, blue
// champion, bird i at bytes 4i to 4i + 3.
import { BIRD_COUNT, CHAMPION_COUNT, CONSULTANT_COUNT, LEADER_COUNT, bounds } from './constants';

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

// Chooses the three groups from a read-back. The rules rank birds in stable sorts; only the
// first 128 of each ranking matter, so each group is selected with a heap under the same order
// (equal scores keep distance order, equal distances index order). Its arrays are reused, so a
// pass leaves no garbage behind.
export class RoleChooser {
  private readonly distance = new Float64Array(BIRD_COUNT);
  private readonly speed = new Float64Array(BIRD_COUNT);
  private readonly height = new Float64Array(BIRD_COUNT);
  private readonly score = new Float64Array(BIRD_COUNT);
  private readonly heap = new Int32Array(Math.max(LEADER_COUNT, CONSULTANT_COUNT, CHAMPION_COUNT));

  // Nearer first; equal distances (and distances that are not numbers, last) by index.
  private readonly nearer = (a: number, b: number): boolean => {
    const da = this.distance[a]!;
    const db = this.distance[b]!;
    return da < db || (da === db && a < b);
  };

  // Lower consultant score first (near and fast), then nearer.
  private readonly betterConsultant = (a: number, b: number): boolean => {
    const sa = this.score[a]!;
    const sb = this.score[b]!;
    return sa < sb || (sa === sb && this.nearer(a, b));
  };

  // Higher champion score first (fast and far above or below), then nearer.
  private readonly betterChampion = (a: number, b: number): boolean => {
    const sa = this.score[a]!;
    const sb = this.score[b]!;
    return sa > sb || (sa === sb && this.nearer(a, b));
  };

  // Marks leaders (red), consultants (green) and champions (blue) in roleData, whose red, green
  // and blue the caller has cleared.
  choose(positions: Float32Array, velocities: Float32Array, center: Point, roleData: Uint8Array): void {
    for (let bird = 0; bird < BIRD_COUNT; bird++) {
      const k = bird * 4;
      const dx = positions[k]! - center.x;
      const dy = positions[k + 1]! - center.y;
      const dz = positions[k + 2]! - center.z;
      const distance = Math.sqrt(dx * dx + dy * dy + dz * dz);
      this.distance[bird] = Number.isNaN(distance) ? Infinity : distance;
      this.speed[bird] = Math.hypot(velocities[k]!, velocities[k + 1]!, velocities[k + 2]!);
      this.height[bird] = Math.abs(dy);
    }
    // The 128 nearest the centre lead.
    this.mark(this.select(LEADER_COUNT, () => true, this.nearer), roleData, RED);

    // Of the rest, near and fast birds consult.
    for (let bird = 0; bird < BIRD_COUNT; bird++) {
      this.score[bird] = this.distance[bird]! / bounds + (1 - Math.min(this.speed[bird]! / SPEED_NORMALISER, 1));
    }
    const notLeader = (bird: number) => roleData[bird * 4 + RED] === 0;
    this.mark(this.select(CONSULTANT_COUNT, notLeader, this.betterConsultant), roleData, GREEN);

    // Of the others, fast birds far above or below the centre champion change.
    for (let bird = 0; bird < BIRD_COUNT; bird++) this.score[bird] = this.speed[bird]! + this.height[bird]!;
    const unmarked = (bird: number) => roleData[bird * 4 + RED] === 0 && roleData[bird * 4 + GREEN] === 0;
    this.mark(this.select(CHAMPION_COUNT, unmarked, this.betterChampion), roleData, BLUE);
  }

  // The first `count` eligible birds under `before`, kept in a heap whose top is the last of them.
  private select(count: number, eligible: (bird: number) => boolean, before: (a: number, b: number) => boolean): number {
    const heap = this.heap;
    let size = 0;
    for (let bird = 0; bird < BIRD_COUNT; bird++) {
      if (!eligible(bird)) continue;
      if (size < count) {
        // Sift up: the parent must not come before the child.
        let i = size++;
        while (i > 0) {
          const parent = (i - 1) >> 1;
          if (!before(heap[parent]!, bird)) break;
          heap[i] = heap[parent]!;
          i = parent;
        }
        heap[i] = bird;
      } else if (before(bird, heap[0]!)) {
        // Replace the top and sift down.
        let i = 0;
        for (;;) {
          const left = 2 * i + 1;
          if (left >= size) break;
          const right = left + 1;
          const later = right < size && before(heap[left]!, heap[right]!) ? right : left;
          if (!before(bird, heap[later]!)) break;
          heap[i] = heap[later]!;
          i = later;
        }
        heap[i] = bird;
      }
    }
    return size;
  }

  private mark(size: number, roleData: Uint8Array, channel: number): void {
    for (let i = 0; i < size; i++) roleData[this.heap[i]! * 4 + channel] = MARKED;
  }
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
