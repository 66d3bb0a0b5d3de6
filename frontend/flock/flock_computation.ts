// The flock's GPU state and its two compute passes, run by three's GPU-computation helper:
// one texel per bird in two double-buffered 64 × 64 float textures. The helper's own step runs
// the plain velocity pass and the position pass, the reference; the running flock steps with the
// scheduled velocity pass, which writes the same bits faster and moves the birds in its last
// pass (scheduled_velocity.ts).
import { NearestFilter, RepeatWrapping, Vector3, type IUniform, type WebGLRenderTarget, type WebGLRenderer } from 'three';
import { GPUComputationRenderer, type Variable } from 'three/addons/misc/GPUComputationRenderer.js';
import flockBirdChunk from '../shaders/flock_bird.glsl?raw';
import positionShader from '../shaders/position.glsl?raw';
import positionStepChunk from '../shaders/position_step.glsl?raw';
import velocityMain from '../shaders/velocity.glsl?raw';
import { TEXTURE_WIDTH, zoneDefines } from './constants';
import { buildProgram } from './program_build';
import { ScheduledVelocityPass } from './scheduled_velocity';
import { seedPositions, seedVelocities } from './seeding';
import { stateTarget } from './state_target';

// The plain velocity program; the helper declares the state samplers in front of it.
export const PLAIN_VELOCITY_SHADER = flockBirdChunk + velocityMain;
export const POSITION_SHADER = positionStepChunk + positionShader;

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
  // Both states, each as one target of its velocity and position textures, which a step of the
  // running flock writes in one pass; empty until the helper is ready.
  readonly stateTargets: WebGLRenderTarget[] = [];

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
    if (error !== null) {
      this.scheduled = null;
      return;
    }
    const stateTextures = new Set([velocityVariable, positionVariable].flatMap((variable) => variable.renderTargets.map((target) => target.texture)));
    const writesState = (target: WebGLRenderTarget) => target.textures.some((texture) => stateTextures.has(texture));
    this.scheduled = new ScheduledVelocityPass(gpuCompute, renderer, velocityUniforms, positionUniforms, writesState);
    for (let state = 0; state < 2; state++) {
      this.stateTargets.push(stateTarget(renderer, velocityVariable.renderTargets[state]!, positionVariable.renderTargets[state]!));
    }
    // Setting those up emptied the textures the helper had filled with the first state.
    for (const variable of [velocityVariable, positionVariable]) {
      for (const target of variable.renderTargets) gpuCompute.renderTexture(variable.initialValueTexture, target);
    }
  }

  // One step, with the same results as the helper's compute() but by the scheduled velocity
  // pass: it reads the current buffers and writes the others, velocity and position, which then
  // become current. `mark` hears when the passes have been handed to the driver (the first time,
  // that is when the driver finishes building their programs).
  step(mark?: (name: string) => void): void {
    const index = this.gpuCompute as unknown as StepIndex;
    const current = index.currentTextureIndex;
    const next = current === 0 ? 1 : 0;
    this.scheduled!.collectReadbacks();
    const positions = this.positionVariable.renderTargets[current]!;
    const velocity = this.velocityVariable.renderTargets[current]!.texture;
    this.scheduled!.run(positions, velocity, this.stateTargets[next]!);
    mark?.('step passes handed over');
    index.currentTextureIndex = next;
    this.scheduled!.startReadbacks(this.positionVariable.renderTargets[next]!);
  }

  // Builds the running flock's compute programs now rather than at their first use, one after
  // the other, each for the target it writes; `built` hears of each. What the driver still
  // compiles at a program's first draw stays with the first step.
  compilePrograms(built: (name: string) => void): void {
    for (const { name, material, target } of this.scheduled!.programs()) {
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
    for (const target of this.stateTargets.splice(0)) target.dispose();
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
  const positionVariable = gpuCompute.addVariable('PositionTexture', POSITION_SHADER, positions);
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
