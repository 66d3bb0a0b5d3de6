// The running flock view in the real engine: a long run of the frame loop, and the strategic
// roles read back from the GPU, drawn, switched off and on.
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { waitForRolePass } from '../harness/flock';
import { pause } from '../harness/wait';
import type { Vec3 } from '../gpu/flock_reference';
import { referenceRoles, rolesOf } from '../gpu/role_reference';

const artifacts = resolve(dirname(fileURLToPath(import.meta.url)), '../artifacts');

describe('the flock view in the real engine', () => {
  it('keeps its frame loop running for two minutes without console errors, reading back asynchronously', async () => {
    const app = await App.launch();
    await waitForRolePass(app);
    await app.browser.execute(() => {
      const flock = (window as any).flockInstance;
      const count = (owner: any, method: string, counter: string) => {
        const original = owner[method];
        (window as any)[counter] = 0;
        owner[method] = function (...args: unknown[]) {
          (window as any)[counter]++;
          return original.apply(this, args);
        };
      };
      // The state read-back the roles score, taken up.
      count(flock.state, 'take', '__collected');
      // The velocity pass's grid and schedule, taken up from their own read-backs.
      count(flock.computation.scheduled, 'applyGrid', '__grids');
      count(flock.computation.scheduled, 'applySchedule', '__schedules');
    });
    const before = await app.browser.execute(() => performance.now());
    await new Promise((r) => setTimeout(r, 120_000));
    const after = await app.browser.execute(() => {
      const flock = (window as any).flockInstance;
      return {
        now: performance.now(),
        lastFrame: flock.lastFrameTime,
        scheduled: flock.animationFrameId !== null,
        lastPredator: flock.drivers.lastPredatorTime,
        collected: (window as any).__collected,
        asynchronous: flock.state.position !== null,
        grids: (window as any).__grids,
        schedules: (window as any).__schedules,
        gridReady: flock.computation.scheduled.gridReady,
      };
    });
    expect(after.scheduled).toBe(true);
    // Frames keep coming, the drivers keep striking, read-backs keep being collected.
    expect(after.now - after.lastFrame).toBeLessThan(5_000);
    expect(after.lastPredator).toBeGreaterThan(before);
    expect(after.collected).toBeGreaterThan(0);
    expect(after.asynchronous).toBe(true);
    expect(after.grids).toBeGreaterThan(10);
    expect(after.schedules).toBeGreaterThan(2);
    expect(after.gridReady).toBe(true);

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
    await app.browser.execute(() => {
      const flock = (window as any).flockInstance;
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
