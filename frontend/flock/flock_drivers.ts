// The world the flock reacts to, moved on the CPU once per frame: a roaming centre gliding
// toward random targets and now and then jumping away, a predator that strikes and leaves, a
// gusting wind, two drifting thermals and the clock of the noise field.
import { Vector3 } from 'three';
import { bounds, bounds_HALF } from './constants';
import {
  BASE_WIND,
  PARKED_PREDATOR,
  THERMAL_CENTER_1,
  THERMAL_CENTER_2,
  type PositionUniforms,
  type VelocityUniforms,
} from './flock_computation';

export const PREDATOR_INTERVAL = 6000;
export const PREDATOR_DURATION = 2000;
export const WIND_GUST_STRENGTH = 0.3;
const TARGET_REACHED = 50;
// Share of the remaining way the centre covers per frame, whatever the frame's length.
const GLIDE_FACTOR = 0.005;
const RELOCATION_BASE_MS = 10000;
const RELOCATION_SPREAD_MS = 5000;

export interface DriverPlatform {
  // The view clock in milliseconds; frame timestamps share its zero.
  now(): number;
  random(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const browserPlatform: DriverPlatform = {
  now: () => performance.now(),
  random: () => Math.random(),
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export class FlockDrivers {
  readonly roamingCenter: Vector3;
  readonly roamingTarget: Vector3;
  relocationInterval: number;
  lastRelocationTime = 0;
  lastPredatorTime = 0;
  readonly windGust = new Vector3(0, 0, 0);
  // Reused within a step, so that a frame leaves no garbage.
  private readonly scratch = new Vector3();
  // The pending return of the predator to its parking place, if a strike is under way.
  private predatorParking: unknown = null;

  constructor(private readonly platform: DriverPlatform = browserPlatform) {
    this.roamingCenter = this.randomPoint(bounds, bounds_HALF, bounds);
    this.roamingTarget = this.randomPoint(bounds, bounds_HALF, bounds);
    this.relocationInterval = this.drawRelocationInterval();
  }

  // The world's part of a frame, after the view has measured dt and before it runs the compute
  // step: roaming centre, relocation, predator, wind and noise clock, thermals, in this order.
  update(now: number, dt: number, velocity: VelocityUniforms, position: PositionUniforms): void {
    this.updateRoamingCenter(velocity);
    this.checkRelocation(now);
    this.checkPredator(now, velocity);
    this.updateForces(dt, velocity, position);
    this.updateThermals(velocity);
  }

  updateRoamingCenter(velocity: VelocityUniforms): void {
    if (this.roamingCenter.distanceTo(this.roamingTarget) < TARGET_REACHED) {
      this.drawRoamingTarget();
    }
    this.roamingCenter.add(this.scratch.subVectors(this.roamingTarget, this.roamingCenter).multiplyScalar(GLIDE_FACTOR));
    velocity.roamingCenter.value.copy(this.roamingCenter);
  }

  // The uniform already holds this frame's centre, so the pass sees the jump one frame later.
  checkRelocation(now: number): void {
    if (now - this.lastRelocationTime <= this.relocationInterval) return;
    this.lastRelocationTime = now;
    this.relocationInterval = this.drawRelocationInterval();
    this.roamingCenter.copy(this.randomPoint(2 * bounds, 2 * bounds, 2 * bounds, true));
    this.drawRoamingTarget();
  }

  // Every strike parks the predator again after its own timer, which also runs while paused. A
  // strike replaces the one before it, parking timer included: a late timer must not cut the
  // new strike short.
  checkPredator(now: number, velocity: VelocityUniforms): void {
    if (now - this.lastPredatorTime <= PREDATOR_INTERVAL) return;
    this.lastPredatorTime = now;
    const strike = 1.5 * bounds;
    velocity.predator.value.copy(this.randomPoint(strike, strike, strike, true));
    this.cancelParking();
    this.predatorParking = this.platform.setTimeout(() => {
      this.predatorParking = null;
      velocity.predator.value.copy(PARKED_PREDATOR);
    }, PREDATOR_DURATION);
  }

  // Drops the pending parking timer; the view calls it when it goes.
  dispose(): void {
    this.cancelParking();
  }

  private cancelParking(): void {
    if (this.predatorParking === null) return;
    this.platform.clearTimeout(this.predatorParking);
    this.predatorParking = null;
  }

  // Wind and noise follow the view clock read now, not the frame timestamp.
  updateForces(dt: number, velocity: VelocityUniforms, position: PositionUniforms): void {
    velocity.del_change.value = dt;
    position.del_change.value = dt;
    const clock = this.platform.now();
    velocity.time.value = clock * 0.001;
    const g = clock * 0.0005;
    this.windGust.set(
      Math.sin(0.7 * g) * WIND_GUST_STRENGTH,
      Math.sin(1.3 * g) * WIND_GUST_STRENGTH * 0.3,
      Math.cos(0.9 * g) * WIND_GUST_STRENGTH,
    );
    velocity.windForce.value.copy(BASE_WIND).add(this.windGust);
  }

  updateThermals(velocity: VelocityUniforms): void {
    const h = this.platform.now() * 0.0003;
    velocity.thermalCenter1.value
      .copy(THERMAL_CENTER_1)
      .add(this.scratch.set(Math.sin(0.5 * h) * 100, Math.sin(0.3 * h) * 50, Math.cos(0.7 * h) * 80));
    velocity.thermalCenter2.value
      .copy(THERMAL_CENTER_2)
      .add(this.scratch.set(Math.cos(0.4 * h) * 120, Math.cos(0.6 * h) * 40, Math.sin(0.8 * h) * 90));
  }

  private drawRoamingTarget(): void {
    this.roamingTarget.copy(this.randomPoint(bounds, bounds, bounds, true));
  }

  private drawRelocationInterval(): number {
    return RELOCATION_BASE_MS + this.platform.random() * RELOCATION_SPREAD_MS;
  }

  // x and z centred on 0; y centred too, or from 0 upward for the initial centre and target.
  private randomPoint(sizeX: number, sizeY: number, sizeZ: number, centredY = false): Vector3 {
    const { random } = this.platform;
    const x = (random() - 0.5) * sizeX;
    const y = centredY ? (random() - 0.5) * sizeY : random() * sizeY;
    const z = (random() - 0.5) * sizeZ;
    return new Vector3(x, y, z);
  }
}
