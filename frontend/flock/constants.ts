// Sizes and constants shared by the flock's simulation, drivers, view and roles.

// Both state textures are TEXTURE_WIDTH × TEXTURE_WIDTH texels, one bird per texel.
export const TEXTURE_WIDTH = 64;
export const BIRD_COUNT = TEXTURE_WIDTH * TEXTURE_WIDTH;

// Edge of the cubes from which roaming targets, relocations and strikes are drawn.
export const bounds = 512;
export const bounds_HALF = bounds / 2;

// The loop resumes this long after the last resize or scroll.
export const RESIZE_DEBOUNCE_MS = 150;

// The camera never moves; only its aspect follows the container.
export const CAMERA_FOV = 75;
export const CAMERA_NEAR = 1;
export const CAMERA_FAR = 3000;

export const LEADER_COUNT = 2 * TEXTURE_WIDTH;
export const CONSULTANT_COUNT = 2 * TEXTURE_WIDTH;
export const CHAMPION_COUNT = 2 * TEXTURE_WIDTH;
export const ROLE_REFRESH_FRAMES = 120;
export const ROLE_REFRESH_DISTANCE = 20;

// A bird's zone, in bands from the bird outward: it keeps its distance from neighbours in the
// first, matches their heading in the second and closes in on them in the third. The velocity
// programs get these as definitions (zoneDefines); nothing beyond ZONE_RADIUS counts.
export const SEPARATION_DISTANCE = 8;
export const ALIGNMENT_DISTANCE = 48;
export const COHESION_DISTANCE = 32;
export const ZONE_RADIUS = SEPARATION_DISTANCE + ALIGNMENT_DISTANCE + COHESION_DISTANCE;

export function zoneDefines(): Record<string, string> {
  return {
    SEPARATION_DISTANCE: SEPARATION_DISTANCE.toFixed(1),
    ALIGNMENT_DISTANCE: ALIGNMENT_DISTANCE.toFixed(1),
    COHESION_DISTANCE: COHESION_DISTANCE.toFixed(1),
  };
}
