import { Vector3 } from 'three';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createVelocityUniforms, type PositionUniforms } from './flock_computation';
import { FlockDrivers, type DriverPlatform } from './flock_drivers';

// A view clock the test sets, random numbers from a queue (0.5 when empty), real fake timers.
function platform(clock = { now: 0 }, randoms: number[] = []): DriverPlatform {
  return {
    now: () => clock.now,
    random: () => randoms.shift() ?? 0.5,
    setTimeout: (run, ms) => setTimeout(run, ms),
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  };
}

function uniforms() {
  return { velocity: createVelocityUniforms(), position: { del_change: { value: 0 } } as PositionUniforms };
}

const PARKED = [0, -10000, 0];
// Construction draws centre, target and relocation interval.
const AT_CONSTRUCTION: number[] = Array(7).fill(0.5);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('construction', () => {
  it('draws the roaming centre and target with x, z in [-256, 256) and y in [0, 256)', () => {
    const low = new FlockDrivers(platform({ now: 0 }, [0, 0, 0, 0, 0, 0, 0]));
    expect(low.roamingCenter.toArray()).toEqual([-256, 0, -256]);
    expect(low.relocationInterval).toBe(10000);
    const high = new FlockDrivers(platform({ now: 0 }, [0.999, 0.999, 0.999, 0.5, 0.5, 0.5, 0.999]));
    expect(high.roamingCenter.x).toBeCloseTo(255.488, 3);
    expect(high.roamingCenter.y).toBeCloseTo(255.744, 3);
    expect(high.roamingTarget.toArray()).toEqual([0, 128, 0]);
    expect(high.relocationInterval).toBeCloseTo(14995, 6);
  });
});

describe('roaming centre', () => {
  it('closes 400 units at 0.005 per frame within 50 after about 415 frames', () => {
    const drivers = new FlockDrivers(platform());
    const { velocity } = uniforms();
    drivers.roamingCenter.set(0, 0, 0);
    drivers.roamingTarget.set(400, 0, 0);
    let frames = 0;
    while (drivers.roamingCenter.distanceTo(drivers.roamingTarget) >= 50) {
      drivers.updateRoamingCenter(velocity);
      frames++;
    }
    expect(frames).toBe(415);
    expect(velocity.roamingCenter.value.toArray()).toEqual(drivers.roamingCenter.toArray());
  });

  it('takes a new target in [-256, 256) on every axis once within 50 of the old one', () => {
    const drivers = new FlockDrivers(platform({ now: 0 }, [...AT_CONSTRUCTION, 0, 0.25, 0.999]));
    const { velocity } = uniforms();
    drivers.roamingCenter.set(10, 10, 10);
    drivers.roamingTarget.set(0, 0, 0);
    drivers.updateRoamingCenter(velocity);
    expect(drivers.roamingTarget.toArray()).toEqual([-256, -128, expect.closeTo(255.488, 3)]);
  });
});

describe('frame drivers', () => {
  it('a relocating frame still feeds the old centre to the pass', () => {
    const clock = { now: 0 };
    const drivers = new FlockDrivers(platform(clock));
    const { velocity, position } = uniforms();
    drivers.roamingCenter.set(100, 100, 100);
    drivers.roamingTarget.set(300, 100, 100);
    const now = drivers.relocationInterval + 1;
    clock.now = now;
    drivers.update(now, 0.016, velocity, position);
    // Glided by 0.005 of the way before the jump, and that is what the pass gets.
    expect(velocity.roamingCenter.value.toArray()).toEqual([101, 100, 100]);
    expect(drivers.roamingCenter.toArray()).toEqual([0, 0, 0]);
    expect(drivers.lastRelocationTime).toBe(now);
    expect(drivers.relocationInterval).toBe(12500);

    drivers.update(now + 16, 0.016, velocity, position);
    expect(velocity.roamingCenter.value.length()).toBeLessThan(1);
  });

  it('strikes only after more than 6000 ms and parks the predator 2000 ms later, each strike on its own timer', () => {
    const clock = { now: 0 };
    const drivers = new FlockDrivers(platform(clock, [...AT_CONSTRUCTION, 0, 0.25, 0.75]));
    const { velocity } = uniforms();
    drivers.lastPredatorTime = 1000;

    drivers.checkPredator(7000, velocity);
    expect(velocity.predator.value.toArray()).toEqual(PARKED);
    drivers.checkPredator(7001, velocity);
    expect(velocity.predator.value.toArray()).toEqual([-384, -192, 192]);
    expect(drivers.lastPredatorTime).toBe(7001);

    vi.advanceTimersByTime(1999);
    expect(velocity.predator.value.toArray()).toEqual([-384, -192, 192]);
    vi.advanceTimersByTime(1);
    expect(velocity.predator.value.toArray()).toEqual(PARKED);
  });

  it('a strike whose parking timer is late keeps the next strike for its full 2000 ms; dispose drops the timer', () => {
    const drivers = new FlockDrivers(platform({ now: 0 }, [...AT_CONSTRUCTION, 0, 0.25, 0.75, 1, 1, 1]));
    const { velocity } = uniforms();
    drivers.checkPredator(7000, velocity);
    // Timers may run late behind frames (a throttled page): the next strike comes 1000 ms
    // later by the timers' clock, before the first one's parking.
    vi.advanceTimersByTime(1000);
    drivers.checkPredator(13001, velocity);
    const second = velocity.predator.value.toArray();
    expect(second).not.toEqual(PARKED);
    vi.advanceTimersByTime(1999);
    expect(velocity.predator.value.toArray()).toEqual(second);
    vi.advanceTimersByTime(1);
    expect(velocity.predator.value.toArray()).toEqual(PARKED);

    drivers.checkPredator(19002, velocity);
    drivers.dispose();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a view opened more than 6000 ms after its time origin strikes in its first step', () => {
    const clock = { now: 6500 };
    const drivers = new FlockDrivers(platform(clock));
    const { velocity, position } = uniforms();
    drivers.update(6500, 1, velocity, position);
    expect(velocity.predator.value.toArray()).toEqual([0, 0, 0]);
  });

  it('at view clock 0 sets wind (0.2, 0.05, 0.45) and thermals (200, 0, 180) and (-30, 40, -200)', () => {
    const drivers = new FlockDrivers(platform({ now: 0 }));
    const { velocity, position } = uniforms();
    drivers.update(0, 0.5, velocity, position);
    const close = (v: Vector3, expected: number[]) => expected.forEach((e, i) => expect(v.getComponent(i)).toBeCloseTo(e, 10));
    close(velocity.windForce.value, [0.2, 0.05, 0.45]);
    close(velocity.thermalCenter1.value, [200, 0, 180]);
    close(velocity.thermalCenter2.value, [-30, 40, -200]);
    expect(velocity.time.value).toBe(0);
    expect(velocity.del_change.value).toBe(0.5);
    expect(position.del_change.value).toBe(0.5);
  });

  it('reads the view clock for time, wind and thermals, not the frame timestamp', () => {
    const clock = { now: 20000 };
    const drivers = new FlockDrivers(platform(clock));
    const { velocity, position } = uniforms();
    drivers.update(5, 0.1, velocity, position);
    expect(velocity.time.value).toBe(20);
    const g = 20000 * 0.0005;
    expect(velocity.windForce.value.x).toBeCloseTo(0.2 + Math.sin(0.7 * g) * 0.3, 10);
    const h = 20000 * 0.0003;
    expect(velocity.thermalCenter2.value.z).toBeCloseTo(-200 + Math.sin(0.8 * h) * 90, 10);
  });
});
