// The running flock view in the real engine: a run of the frame loop at its cadences, and the strategic
// roles read back from the GPU, drawn, switched off and on.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { waitForRolePass } from '../harness/flock';
import { pause, waitUntil } from '../harness/wait';
import type { Vec3 } from '../gpu/flock_reference';
import { referenceRoles, rolesOf } from '../gpu/role_reference';

// The loop run's thresholds, from a working build measured on 2 busy cores (load 14): 600 steps
// took 37 s, the longest time between two steps was 375 ms, and each of the 600 steps took up a
// grid (600), every fourth a schedule (150).
const STEPS = 600;
// The longest gap measured in the running loop: 70 ms alone, 375 ms with the machine loaded
// (load 10-16 on 2 cores); 2.7 times the loaded figure. A loop that stalls for a second is broken.
const MAX_STEP_GAP_MS = 1000;
// The gaps are measured once the loop runs as it will: its first steps after the first role pass
// take up the first schedule and draw with programs used for the first time, a one-off pause of
// about 2.2 s on software GL (measured at the second step, the same before and after the latest
// front-end changes). That pause belongs to the start-up, not to the loop.
const WARM_UP_STEPS = 30;
// A grid is read back after every step (measured 1.00 per step): 5 % spare for a read-back whose
// fence has not signalled in time; one grid every few steps is a fault.
const MIN_GRIDS_PER_STEP = 0.95;
// A schedule every fourth step (measured 0.25 per step), less 8 %.
const MIN_SCHEDULES_PER_STEP = 0.23;
// The state (positions and velocities) is read back every 500 ms, and at once when the roles ask
// for it: about two a second. A lost context resumes from it, so it must never be more than about
// a second old: at least one a second, half the cadence, is the limit.
const MIN_STATE_READS_PER_SECOND = 1;

const artifacts = resolve(dirname(fileURLToPath(import.meta.url)), '../artifacts');

describe('the flock view in the real engine', () => {
  it('keeps its frame loop running without console errors, reading back asynchronously at its cadence', async () => {
    const app = await App.launch();
    await waitForRolePass(app);
    await app.browser.execute((warmUpSteps: number) => {
      const flock = (window as any).flockInstance;
      const w = window as any;
      const count = (owner: any, method: string, counter: string) => {
        const original = owner[method];
        w[counter] = 0;
        owner[method] = function (...args: unknown[]) {
          w[counter]++;
          return original.apply(this, args);
        };
      };
      // The state read-back (positions and velocities, for the roles and for a lost context).
      count(flock.state, 'take', '__collected');
      // The velocity pass's grid and schedule, taken up from their own read-backs.
      count(flock.computation.scheduled, 'applyGrid', '__grids');
      count(flock.computation.scheduled, 'applySchedule', '__schedules');
      // Steps of the frame loop, and the longest time between two of them.
      w.__steps = 0;
      w.__longestGap = 0;
      w.__lastStep = performance.now();
      const step = flock.simulationStep;
      flock.simulationStep = function (now: number) {
        w.__steps++;
        if (w.__steps > warmUpSteps) w.__longestGap = Math.max(w.__longestGap, now - w.__lastStep);
        w.__lastStep = now;
        return step.call(this, now);
      };
    }, WARM_UP_STEPS);
    const before = await app.browser.execute(() => performance.now());
    const counters = () =>
      app.browser.execute(() => {
        const flock = (window as any).flockInstance;
        const w = window as any;
        return {
          now: performance.now(),
          lastFrame: flock.lastFrameTime as number,
          scheduled: flock.animationFrameId !== null,
          lastPredator: flock.drivers.lastPredatorTime as number,
          collected: w.__collected as number,
          asynchronous: flock.state.position !== null,
          grids: w.__grids as number,
          schedules: w.__schedules as number,
          steps: w.__steps as number,
          longestGap: w.__longestGap as number,
          gridReady: flock.computation.scheduled.gridReady as boolean,
        };
      });
    // Enough steps for each cadence to repeat several times (a role read-back every 120 steps at
    // the latest), and a strike of the drivers (one every 6 s) after the counting began. The long
    // run is scripts/soak.sh's.
    let after = await counters();
    await waitUntil(
      `the loop to run ${STEPS} steps and the drivers to strike`,
      async () => {
        after = await counters();
        return after.steps >= STEPS && after.lastPredator > before;
      },
      180_000,
    );
    console.log(`flock loop: ${JSON.stringify({ ...after, seconds: (after.now - before) / 1000 })}`);
    expect(after.scheduled).toBe(true);
    expect(after.asynchronous).toBe(true);
    expect(after.gridReady).toBe(true);
    // No stall.
    expect(after.longestGap).toBeLessThan(MAX_STEP_GAP_MS);
    expect(after.now - after.lastFrame).toBeLessThan(MAX_STEP_GAP_MS);
    // Rates close to the cadence, not merely "some".
    expect(after.grids / after.steps).toBeGreaterThan(MIN_GRIDS_PER_STEP);
    expect(after.schedules / after.steps).toBeGreaterThan(MIN_SCHEDULES_PER_STEP);
    expect(after.collected).toBeGreaterThanOrEqual(Math.floor(((after.now - before) / 1000) * MIN_STATE_READS_PER_SECOND));

    const lines = app.consoleLines();
    expect(lines.filter((l) => l.startsWith('ERROR'))).toEqual([]);
    expect(lines.filter((l) => /PBO|fallback|GPU|read-back/.test(l) && l.startsWith('WARN'))).toEqual([]);
    expect(lines).toEqual(
      expect.arrayContaining([
        expect.stringMatching(/^LOG Applying configuration before init:/),
        expect.stringMatching(/^LOG Flock simulation initialized with config:/),
      ]),
    );
  }, 240_000);

  it('marks the roles of the state it read back, and switches them off and on from the next frame', async () => {
    const app = await App.launch();
    await waitForRolePass(app);
    // A frame as the loop runs it. WebGL updates a fence's status only between tasks, so frames
    // that wait for a read-back are run one script call apart.
    const frame = () =>
      app.browser.execute(() => {
        const flock = (window as any).flockInstance;
        flock.simulationStep(performance.now());
        flock.renderFrame();
        return { pending: flock.state.pending as boolean, awaiting: flock.roles.awaitedAfter !== null };
      });
    // Held for good: no late visibility or size report may resume the loop between the frames
    // run here.
    await app.browser.execute(() => {
      const flock = (window as any).flockInstance;
      flock.loopAllowed = false;
      flock.stopLoop();
      flock.isHidden = true;
    });
    // Collect a read-back already in flight.
    for (let i = 0; i < 40 && (await frame()).pending; i++) await pause(50);
    // The next frame's count reaches 120: it reads the state it computed.
    const asked = await app.browser.execute(() => {
      const flock = (window as any).flockInstance;
      const read = (variable: any) => {
        const data = new Float32Array(64 * 64 * 4);
        flock.renderer.readRenderTargetPixels(flock.gpuCompute.getCurrentRenderTarget(variable), 0, 0, 64, 64, data);
        return Array.from(data);
      };
      flock.roles.framesSinceRoleRefresh = 119;
      flock.simulationStep(performance.now());
      flock.renderFrame();
      return {
        started: flock.roles.awaitedAfter !== null && flock.state.pending,
        positions: read(flock.positionVariable),
        velocities: read(flock.velocityVariable),
      };
    });
    // Scored once the GPU has written the read.
    let scored = false;
    for (let i = 0; i < 40 && !scored; i++) {
      await pause(50);
      scored = !(await frame()).awaiting;
    }
    const readback = {
      ...asked,
      scored,
      ...(await app.browser.execute(() => {
        const flock = (window as any).flockInstance;
        return { center: flock.drivers.roamingCenter.toArray() as Vec3, roleData: Array.from(flock.roles.roleData as Uint8Array) };
      })),
    };
    expect([readback.started, readback.scored]).toEqual([true, true]);
    const marked = rolesOf(readback.roleData);
    expect(marked).toEqual(referenceRoles(Float32Array.from(readback.positions), Float32Array.from(readback.velocities), readback.center));

    // Pixels of the frame just drawn, counted by colour: role colours are strongly saturated,
    // plain birds and the sky are grey.
    const drawn = (enabled: boolean | null) =>
      app.browser.execute((switchTo: boolean | null) => {
        const flock = (window as any).flockInstance;
        if (switchTo !== null) flock.setStrategicRolesEnabled(switchTo);
        flock.simulationStep(performance.now());
        flock.renderFrame();
        const gl = flock.renderer.getContext();
        const { drawingBufferWidth: w, drawingBufferHeight: h } = gl;
        const pixels = new Uint8Array(w * h * 4);
        gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
        let saturated = 0;
        for (let k = 0; k < pixels.length; k += 4) {
          const r = pixels[k]!;
          const g = pixels[k + 1]!;
          const b = pixels[k + 2]!;
          if (Math.max(r, g, b) - Math.min(r, g, b) > 80) saturated++;
        }
        return { saturated, image: switchTo === null ? flock.renderer.domElement.toDataURL('image/png') : '' };
      }, enabled);

    const withRoles = await drawn(null);
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(resolve(artifacts, 'flock-roles.png'), Buffer.from(withRoles.image.split(',')[1]!, 'base64'));
    expect(withRoles.saturated).toBeGreaterThan(50);

    expect((await drawn(false)).saturated).toBe(0);
    expect((await drawn(null)).saturated).toBe(0);
    // On again: fresh roles in the very next frame, without waiting for the cadence.
    expect((await drawn(true)).saturated).toBeGreaterThan(50);
    const counts = rolesOf(await app.browser.execute(() => Array.from((window as any).flockInstance.roles.roleData as Uint8Array)));
    expect([counts.leaders.length, counts.consultants.length, counts.champions.length]).toEqual([128, 128, 128]);
  });
});
