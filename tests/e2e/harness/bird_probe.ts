// Draws crafted flock states with the application's own scene, bird material and renderer, and
// reads the drawn pixels back. The page's frame loop is stopped first; each probe sets up its
// whole state (positions, velocities, wing phases, role markings) and renders in one task, so
// nothing the page does in between can mix in.
import type { App } from './app';
import { deadline, STEP_LIMIT_MS } from './wait';

export type Vec3 = [number, number, number];

export interface ProbeBird {
  index: number;
  position: Vec3;
  velocity: Vec3;
  phase?: number;
  // Role texture bytes red (leader), green (consultant), blue (champion).
  role?: Vec3;
}

// An orthographic view of `halfHeight` world units above and below `target`, seen from
// `target + eye` with `up` pointing up on the screen; or the application's own camera.
export interface ProbeView {
  target: Vec3;
  eye: Vec3;
  up: Vec3;
  halfHeight: number;
}

export interface ProbeSpec {
  birds: ProbeBird[];
  views: (ProbeView | 'app')[];
  // Applied through the view's public applyTheme before drawing.
  theme?: string;
  // Replaces the plain bird colour uniform (linear light) for this probe.
  birdColor?: Vec3;
  // World points whose pixel colours to return, per view.
  samples?: Vec3[];
}

export interface ProbeResult {
  width: number;
  height: number;
  // Drawing-buffer pixels that differ from the clear colour, as flat [x, y, ...] (origin bottom left).
  drawn: number[];
  // The four corner pixels (RGBA); the first one is taken as the clear colour.
  corners: number[][];
  // Colour (RGBA bytes) at each sample point, or null when it falls outside the view.
  samples: (number[] | null)[];
  // Pixels that are not exactly that colour, counted over the whole buffer.
  notSky: number;
  calls: number;
  triangles: number;
}

// Every bird not listed is parked far beyond every view's far plane.
export async function probeBirds(app: App, spec: ProbeSpec): Promise<ProbeResult[]> {
  return app.browser.execute((input: ProbeSpec) => {
    const flock = (window as any).flockInstance;
    if (!flock?.birdUniforms) throw new Error('the flock view is not running');
    flock.stopLoop();
    if (input.theme !== undefined) flock.applyTheme(input.theme);

    const uniforms = flock.birdUniforms;
    const renderer = flock.renderer;
    const probe = ((window as any).__birdProbe ??= (() => {
      const position = flock.gpuCompute.createTexture();
      const velocity = flock.gpuCompute.createTexture();
      const DataTexture = position.constructor;
      const roles = new DataTexture(new Uint8Array(64 * 64 * 4), 64, 64);
      return { position, velocity, roles };
    })());
    const p: Float32Array = probe.position.image.data;
    const v: Float32Array = probe.velocity.image.data;
    const r: Uint8Array = probe.roles.image.data;
    for (let i = 0; i < 4096; i++) {
      p.set([1e5, 1e5, 1e5, 0], i * 4);
      v.set([1, 0, 0, 1], i * 4);
      r.set([0, 0, 0, 255], i * 4);
    }
    for (const bird of input.birds) {
      p.set([...bird.position, bird.phase ?? 0], bird.index * 4);
      v.set([...bird.velocity, 1], bird.index * 4);
      r.set([...(bird.role ?? [0, 0, 0]), 255], bird.index * 4);
    }
    probe.position.needsUpdate = true;
    probe.velocity.needsUpdate = true;
    probe.roles.needsUpdate = true;
    uniforms.PositionTexture.value = probe.position;
    uniforms.VeloctiyTexture.value = probe.velocity;
    const savedRoles = uniforms.StrategicTexture.value;
    uniforms.StrategicTexture.value = probe.roles;
    const savedColor = uniforms.color.value.clone();
    if (input.birdColor) uniforms.color.value.setRGB(...input.birdColor);

    const gl: WebGL2RenderingContext = renderer.getContext();
    const width = gl.drawingBufferWidth;
    const height = gl.drawingBufferHeight;
    const pixels = new Uint8Array(width * height * 4);
    const results = input.views.map((view) => {
      let camera = flock.camera;
      if (view !== 'app') {
        camera = flock.camera.clone();
        const target = camera.position.clone().set(...view.target);
        camera.position.copy(target).add(target.clone().set(...view.eye));
        camera.up.set(...view.up);
        camera.lookAt(target);
        camera.updateMatrixWorld(true);
        const h = view.halfHeight;
        const w = (h * width) / height;
        const depth = target.clone().set(...view.eye).length();
        camera.projectionMatrix.makeOrthographic(-w, w, h, -h, 1, 2 * depth);
        camera.projectionMatrixInverse.copy(camera.projectionMatrix).invert();
      }
      renderer.setRenderTarget(null);
      renderer.render(flock.scene, camera);
      const calls = renderer.info.render.calls;
      const triangles = renderer.info.render.triangles;
      gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);

      const at = (x: number, y: number) => Array.from(pixels.subarray((y * width + x) * 4, (y * width + x) * 4 + 4));
      const corners = [at(0, 0), at(width - 1, 0), at(0, height - 1), at(width - 1, height - 1)];
      const sky = corners[0]!;
      const drawn: number[] = [];
      let notSky = 0;
      for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
          const o = (y * width + x) * 4;
          if (pixels[o] !== sky[0] || pixels[o + 1] !== sky[1] || pixels[o + 2] !== sky[2]) {
            notSky++;
            if (view !== 'app') drawn.push(x, y);
          }
        }
      }
      const samples = (input.samples ?? []).map((point) => {
        const ndc = camera.position.clone().set(...point).project(camera);
        const x = Math.floor(((ndc.x + 1) / 2) * width);
        const y = Math.floor(((ndc.y + 1) / 2) * height);
        return x >= 0 && y >= 0 && x < width && y < height ? at(x, y) : null;
      });
      return { width, height, drawn, corners, samples, notSky, calls, triangles };
    });

    uniforms.color.value.copy(savedColor);
    uniforms.StrategicTexture.value = savedRoles;
    return results;
  }, spec);
}

// Waits until the flock view has drawn at least a few frames of its own.
export async function waitForFlock(app: App, timeoutMs = STEP_LIMIT_MS): Promise<void> {
  const passed = deadline(timeoutMs);
  for (;;) {
    const running = await app.browser.execute(() => {
      const flock = (window as any).flockInstance;
      return Boolean(flock?.birdUniforms?.PositionTexture?.value) && flock.animationFrameId !== null;
    });
    if (running) return;
    if (passed()) throw new Error(`the flock did not start: ${app.consoleLines().join('\n')}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
