// Puts a flock state read back earlier into a freshly built computation, so that a flock rebuilt
// after a lost GPU context carries on where it was instead of starting over.
import type { GPUComputationRenderer, Variable } from 'three/addons/misc/GPUComputationRenderer.js';
import { TEXTURE_WIDTH } from './constants';
import { isAllZero } from './role_assignment';

const STATE_FLOATS = TEXTURE_WIDTH * TEXTURE_WIDTH * 4;

export interface FlockState {
  // 64 × 64 RGBA floats each, as the role read-back holds them.
  positions: Float32Array;
  velocities: Float32Array;
}

// A read-back worth continuing from: complete, and not the zeros of one that never happened.
export function usableState(positions: Float32Array, velocities: Float32Array): FlockState | null {
  if (positions.length !== STATE_FLOATS || velocities.length !== STATE_FLOATS) return null;
  if (isAllZero(positions) || isAllZero(velocities)) return null;
  return { positions: positions.slice(), velocities: velocities.slice() };
}

// Writes `data` into both render targets of `variable`: the next step reads it whichever of the
// two is current.
export function writeVariableState(gpuCompute: GPUComputationRenderer, variable: Variable, data: Float32Array): void {
  const texture = gpuCompute.createTexture();
  (texture.image.data as Float32Array).set(data);
  for (const target of variable.renderTargets) gpuCompute.renderTexture(texture, target);
  texture.dispose();
}
