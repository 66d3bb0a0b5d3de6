// Each bird's neighbour scan on the current state, by either velocity pass, without stepping:
// what the real-engine tests compare the passes by. Only the automation build has this (see
// automation.ts); the shipped bundle leaves it out.
import type { ShaderMaterial, WebGLRenderTarget } from 'three';
import { BIRD_COUNT, TEXTURE_WIDTH, zoneDefines } from './constants';
import { PLAIN_VELOCITY_SHADER, type FlockComputation } from './flock_computation';
import { STATE_SAMPLERS, floatTarget } from './scheduled_velocity';

export type VelocityPassKind = 'plain' | 'scheduled';

interface ReportPrograms {
  plain: ShaderMaterial;
  scheduled: ShaderMaterial;
  target: WebGLRenderTarget;
}

const programs = new WeakMap<FlockComputation, ReportPrograms>();

function programsOf(computation: FlockComputation): ReportPrograms {
  let made = programs.get(computation);
  if (made) return made;
  const plain = computation.gpuCompute.createShaderMaterial(STATE_SAMPLERS + PLAIN_VELOCITY_SHADER, {
    ...computation.velocityUniforms,
    PositionTexture: { value: null },
    VeloctiyTexture: { value: null },
  });
  Object.assign(plain.defines, zoneDefines(), { NEIGHBOUR_REPORT: '' });
  made = { plain, scheduled: computation.scheduled!.variant({ NEIGHBOUR_REPORT: '' }), target: floatTarget(TEXTURE_WIDTH, TEXTURE_WIDTH) };
  computation.attachments.push(made.plain, made.scheduled, made.target);
  programs.set(computation, made);
  return made;
}

// RGBA per bird: the neighbours counted (17 when the scan stopped early), the last bird that
// acted (-1 for none) and the texels read.
export function neighbourReport(computation: FlockComputation, kind: VelocityPassKind): Float32Array {
  const { plain, scheduled, target } = programsOf(computation);
  const { gpuCompute } = computation;
  const positions = gpuCompute.getCurrentRenderTarget(computation.positionVariable);
  const velocity = gpuCompute.getCurrentRenderTarget(computation.velocityVariable).texture;
  if (kind === 'scheduled') {
    computation.scheduled!.run(positions, velocity, target, scheduled);
  } else {
    plain.uniforms['PositionTexture']!.value = positions.texture;
    plain.uniforms['VeloctiyTexture']!.value = velocity;
    gpuCompute.doRenderTarget(plain, target);
  }
  const report = new Float32Array(BIRD_COUNT * 4);
  computation.renderer.readRenderTargetPixels(target, 0, 0, TEXTURE_WIDTH, TEXTURE_WIDTH, report);
  return report;
}
