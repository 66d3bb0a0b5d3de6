// Recovers each bird's hash-derived character from probe steps on the GPU itself. The hash
// multiplies a sine by 43758.5453, so the last bits of the GPU's sine decide its fraction: the
// CPU cannot predict it, but it can measure it. A step with dt = 0 and every bird far too fast
// leaves each bird at exactly its speed limit (which also fixes the separation fuzz); a step in
// which every bird has one partner in the alignment band, and one with a partner in the cohesion
// band, fixes the other two fuzz factors by fitting the reference to what the GPU wrote.
import { StateBuilder, asFloat32, parkingSite, type FlockLab } from './flock_lab';
import {
  BIRD_COUNT,
  factorsFromRandom,
  randBaseFromLimit,
  referenceVelocity,
  vec,
  type BirdFactors,
  type FlockState,
  type PassUniforms,
  type Vec3,
} from './flock_reference';

export interface RecoveredFactors {
  factors: BirdFactors[];
  // The largest distance between the GPU's velocity and the fitted reference, per probe.
  worstFit: { alignment: number; cohesion: number };
}

const QUIET: PassUniforms = {
  dt: 0,
  predator: [0, -10000, 0],
  roamingCenter: [0, 0, 0],
  windForce: [0, 0, 0],
  time: 0,
  thermalCenter1: [0, 100000, 0],
  thermalCenter2: [0, -100000, 0],
};

// Distances that land a partner in the middle of the alignment band (weight 1.5) and near the
// start of the cohesion band (weight 0.5 · cos(0.2π) ≈ 0.40).
const ALIGNMENT_PARTNER = Math.sqrt(7744 * (8 / 88 + 56 / 88) / 2);
const COHESION_PARTNER = Math.sqrt(7744 * (56 / 88 + 0.1 * (1 - 56 / 88)));

// Pairs (2k, 2k + 1) side by side along x, both heading along +z: each is the other's only
// neighbour, straight to the side.
function pairedState(distance: number): FlockState {
  const builder = new StateBuilder();
  for (let bird = 0; bird < BIRD_COUNT; bird += 2) {
    const site = parkingSite(bird);
    builder.place(bird, site, [0, 0, 2]);
    builder.place(bird + 1, vec.add(site, [distance, 0, 0]), [0, 0, 2]);
  }
  return builder.build();
}

// Least-squares fit of one factor, iterated for the slight non-linearity of banking.
function fitFactor(evaluate: (factor: number) => Vec3, observed: Vec3): { factor: number; residual: number } {
  let factor = 1;
  for (let i = 0; i < 3; i++) {
    const at = evaluate(factor);
    const slope = vec.scale(vec.sub(evaluate(factor + 0.01), at), 100);
    factor += vec.dot(vec.sub(observed, at), slope) / vec.dot(slope, slope);
  }
  return { factor, residual: vec.distance(evaluate(factor), observed) };
}

export async function recoverFactors(lab: FlockLab): Promise<RecoveredFactors> {
  const fast = new StateBuilder(() => [1000, 0, 0]).build();
  const limits = await lab.step(fast, QUIET);
  const factors = Array.from({ length: BIRD_COUNT }, (_, bird) => {
    const randBase = randBaseFromLimit(vec.length(vec.at(limits.velocities, bird)));
    return factorsFromRandom(randBase, 0.5, 0.5);
  });

  const uniforms = asFloat32({ ...QUIET, dt: 0.25 });
  const worstFit = { alignment: 0, cohesion: 0 };
  for (const [band, distance] of [
    ['alignment', ALIGNMENT_PARTNER],
    ['cohesion', COHESION_PARTNER],
  ] as const) {
    const state = pairedState(distance);
    const result = await lab.step(state, uniforms);
    for (let bird = 0; bird < BIRD_COUNT; bird++) {
      const key = band === 'alignment' ? 'alignFuzz' : 'cohFuzz';
      const fit = fitFactor(
        (factor) => referenceVelocity(bird, state, uniforms, { ...factors[bird]!, [key]: factor }),
        vec.at(result.velocities, bird),
      );
      factors[bird]![key] = fit.factor;
      worstFit[band] = Math.max(worstFit[band], fit.residual);
    }
  }
  return { factors, worstFit };
}
