// The flock's GPU state and its two compute passes, run by three's GPU-computation helper:
// one texel per bird in two double-buffered 64 × 64 float textures. The helper's own step runs
// the plain velocity pass, the reference; the running flock steps with the scheduled velocity
// pass, which writes the same bits faster (scheduled_velocity.ts).
import { NearestFilter, RepeatWrapping, Vector3, type IUniform, type WebGLRenderer } from 'three';
import { GPUComputationRenderer, type Variable } from 'three/addons/misc/GPUComputationRenderer.js';
import flockBirdChunk from '../shaders/flock_bird.glsl?raw';
import positionShader from '../shaders/position.glsl?raw';
import velocityMain from '../shaders/velocity.glsl?raw';
import { TEXTURE_WIDTH, zoneDefines } from './constants';
import { buildProgram } from './program_build';
import { ScheduledVelocityPass } from './scheduled_velocity';
import { seedPositions, seedVelocities } from './seeding';

// The plain velocity program; the helper declares the state samplers in front of it.
export const PLAIN_VELOCITY_SHADER = flockBirdChunk + velocityMain;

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

// The helper's step index, which it keeps as a plain property.
interface StepIndex {
  currentTextureIndex: number;
}

export class FlockComputation {
  // Null until the helper is ready (error null).
  readonly scheduled: ScheduledVelocityPass | null;
  // What others made for this computation (programs, targets), released with it.
  readonly attachments: { dispose(): void }[] = [];

  constructor(
    readonly gpuCompute: GPUComputationRenderer,
    readonly velocityVariable: Variable,
    readonly positionVariable: Variable,
    readonly velocityUniforms: VelocityUniforms,
    readonly positionUniforms: PositionUniforms,
    // The helper's error text, or null when both variables are ready.
    readonly error: string | null,
    readonly renderer: WebGLRenderer,
  ) {
    this.scheduled = error === null ? new ScheduledVelocityPass(gpuCompute, renderer, velocityUniforms) : null;
  }

  // One step of both passes, as the helper's compute() makes it but with the scheduled velocity
  // pass: both read the current buffers and write the others, which then become current.
  // `mark` hears when each pass has been handed to the driver (the first time, that is when the
  // driver finishes building its programs).
  step(mark?: (name: string) => void): void {
    const index = this.gpuCompute as unknown as StepIndex;
    const current = index.currentTextureIndex;
    const next = current === 0 ? 1 : 0;
    this.scheduled!.collectReadbacks();
    const positions = this.positionVariable.renderTargets[current]!;
    const position = positions.texture;
    const velocity = this.velocityVariable.renderTargets[current]!.texture;
    this.scheduled!.run(positions, velocity, this.velocityVariable.renderTargets[next]!);
    mark?.('velocity passes handed over');
    const uniforms = this.positionVariable.material.uniforms;
    uniforms['PositionTexture']!.value = position;
    uniforms['VeloctiyTexture']!.value = velocity;
    this.gpuCompute.doRenderTarget(this.positionVariable.material, this.positionVariable.renderTargets[next]!);
    mark?.('position pass handed over');
    index.currentTextureIndex = next;
    this.scheduled!.startReadbacks(this.positionVariable.renderTargets[next]!);
  }

  // Builds the running flock's compute programs now rather than at their first use, one after
  // the other, each for the target it writes; `built` hears of each. What the driver still
  // compiles at a program's first draw stays with the first step.
  compilePrograms(built: (name: string) => void): void {
    const programs = [
      ...this.scheduled!.programs(),
      { name: 'position program', material: this.positionVariable.material, target: this.positionVariable.renderTargets[0]! },
    ];
    for (const { name, material, target } of programs) {
      buildProgram(this.renderer, material, target);
      built(name);
    }
  }

  // Schedule and grid from the current state and the last step's costs, at once.
  refreshSchedule(): void {
    this.scheduled!.refreshNow(this.gpuCompute.getCurrentRenderTarget(this.positionVariable));
  }

  // Releases the helper's buffers and programs and everything the scheduled pass made.
  dispose(): void {
    this.gpuCompute.dispose();
    this.scheduled?.dispose();
    for (const attachment of this.attachments.splice(0)) attachment.dispose();
  }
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

  const velocityVariable = gpuCompute.addVariable('VeloctiyTexture', PLAIN_VELOCITY_SHADER, velocities);
  const positionVariable = gpuCompute.addVariable('PositionTexture', positionShader, positions);
  gpuCompute.setVariableDependencies(velocityVariable, [positionVariable, velocityVariable]);
  gpuCompute.setVariableDependencies(positionVariable, [positionVariable, velocityVariable]);

  const velocityUniforms = createVelocityUniforms();
  const positionUniforms: PositionUniforms = { del_change: { value: 0 } };
  Object.assign(velocityVariable.material.uniforms, velocityUniforms);
  Object.assign(positionVariable.material.uniforms, positionUniforms);

  Object.assign(velocityVariable.material.defines, zoneDefines());
  for (const variable of [velocityVariable, positionVariable]) {
    variable.wrapS = RepeatWrapping;
    variable.wrapT = RepeatWrapping;
    variable.minFilter = NearestFilter;
    variable.magFilter = NearestFilter;
  }

  const error = gpuCompute.init();
  return new FlockComputation(gpuCompute, velocityVariable, positionVariable, velocityUniforms, positionUniforms, error, renderer);
}
