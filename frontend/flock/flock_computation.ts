// The flock's GPU state and its two compute passes, run by three's GPU-computation helper:
// one texel per bird in two double-buffered 64 × 64 float textures.
import { NearestFilter, RepeatWrapping, Vector3, type IUniform, type WebGLRenderer } from 'three';
import { GPUComputationRenderer, type Variable } from 'three/addons/misc/GPUComputationRenderer.js';
import positionShader from '../shaders/position.glsl?raw';
import velocityShader from '../shaders/velocity.glsl?raw';
import { TEXTURE_WIDTH } from './constants';
import { seedPositions, seedVelocities } from './seeding';

// Where the predator waits between strikes, far below the flock.
export const PARKED_PREDATOR = Object.freeze(new Vector3(0, -10000, 0));
export const BASE_WIND = Object.freeze(new Vector3(0.2, 0.05, 0.15));
export const THERMAL_CENTER_1 = Object.freeze(new Vector3(200, 0, 100));
export const THERMAL_CENTER_2 = Object.freeze(new Vector3(-150, 0, -200));

export interface VelocityUniforms {
  [name: string]: IUniform;
  del_change: IUniform<number>;
  predator: IUniform<Vector3>;
  roamingCenter: IUniform<Vector3>;
  windForce: IUniform<Vector3>;
  time: IUniform<number>;
  thermalCenter1: IUniform<Vector3>;
  thermalCenter2: IUniform<Vector3>;
}

export interface PositionUniforms {
  [name: string]: IUniform;
  del_change: IUniform<number>;
}

export interface FlockComputation {
  gpuCompute: GPUComputationRenderer;
  velocityVariable: Variable;
  positionVariable: Variable;
  velocityUniforms: VelocityUniforms;
  positionUniforms: PositionUniforms;
  // The helper's error text, or null when both variables are ready.
  error: string | null;
}

export function createVelocityUniforms(): VelocityUniforms {
  return {
    del_change: { value: 0 },
    predator: { value: PARKED_PREDATOR.clone() },
    roamingCenter: { value: new Vector3(0, 0, 0) },
    windForce: { value: BASE_WIND.clone() },
    time: { value: 0 },
    thermalCenter1: { value: THERMAL_CENTER_1.clone() },
    thermalCenter2: { value: THERMAL_CENTER_2.clone() },
  };
}

// Builds the state and the passes; the velocity pass runs first. `seed` seeds the velocities.
export function createFlockComputation(renderer: WebGLRenderer, groundY: number, seed: number): FlockComputation {
  const gpuCompute = new GPUComputationRenderer(TEXTURE_WIDTH, TEXTURE_WIDTH, renderer);

  const positions = gpuCompute.createTexture();
  const velocities = gpuCompute.createTexture();
  seedPositions(positions.image.data as Float32Array, groundY);
  seedVelocities(velocities.image.data as Float32Array, seed);

  const velocityVariable = gpuCompute.addVariable('VeloctiyTexture', velocityShader, velocities);
  const positionVariable = gpuCompute.addVariable('PositionTexture', positionShader, positions);
  gpuCompute.setVariableDependencies(velocityVariable, [positionVariable, velocityVariable]);
  gpuCompute.setVariableDependencies(positionVariable, [positionVariable, velocityVariable]);

  const velocityUniforms = createVelocityUniforms();
  const positionUniforms: PositionUniforms = { del_change: { value: 0 } };
  Object.assign(velocityVariable.material.uniforms, velocityUniforms);
  Object.assign(positionVariable.material.uniforms, positionUniforms);

  for (const variable of [velocityVariable, positionVariable]) {
    variable.wrapS = RepeatWrapping;
    variable.wrapT = RepeatWrapping;
    variable.minFilter = NearestFilter;
    variable.magFilter = NearestFilter;
  }

  const error = gpuCompute.init();
  return { gpuCompute, velocityVariable, positionVariable, velocityUniforms, positionUniforms, error };
}
