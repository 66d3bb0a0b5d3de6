// The bird draw in the real engine: crafted flock states drawn by the application's own mesh,
// shaders and renderer, read back pixel by pixel and compared with what a rigid bird of the
// documented shape would cover.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { probeBirds, waitForFlock, type ProbeResult, type ProbeView, type Vec3 } from '../harness/bird_probe';

const SCALE = 0.35;
// The shape's nine vertices, unscaled, nose towards +z: body, left wing, right wing.
const SHAPE: Vec3[] = [
  [0, 0, -6], [0, 1, -15], [0, 0, 8],
  [0, 0, -4], [-6, 0, 0], [0, 0, 4],
  [0, 0, 4], [6, 0, 0], [0, 0, -4],
];

const add = (a: Vec3, b: Vec3): Vec3 => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
const scale = (a: Vec3, k: number): Vec3 => [a[0] * k, a[1] * k, a[2] * k];
const dot = (a: Vec3, b: Vec3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a: Vec3, b: Vec3): Vec3 => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const unit = (a: Vec3): Vec3 => scale(a, 1 / Math.hypot(...a));

// Where a rigid bird flying along `velocity` has its vertices: nose along the velocity, wings
// level (no roll), tips raised by 5·sin(phase). A bird with (almost) no horizontal motion is
// taken to head along +x.
function birdVertices(position: Vec3, velocity: Vec3, phase: number): Vec3[] {
  const forward = unit(velocity);
  const horizontal = Math.hypot(forward[0], forward[2]);
  const side: Vec3 = horizontal < 1e-4 ? [0, 0, 1] : unit(cross(forward, [0, 1, 0]));
  const up = cross(side, forward);
  return SHAPE.map(([x, y, z], i) => {
    const raised = i === 4 || i === 7 ? 5 * Math.sin(phase) : y * SCALE;
    const local: Vec3 = [z * SCALE, raised, -x * SCALE]; // forward, up, side
    return add(position, add(scale(forward, local[0]), add(scale(up, local[1]), scale(side, local[2]))));
  });
}

// Pixel coordinates (continuous, origin bottom left) of a world point in an orthographic view.
function projector(view: ProbeView, width: number, height: number): (point: Vec3) => [number, number] {
  const back = unit(view.eye);
  const right = unit(cross(view.up, back));
  const up = cross(back, right);
  const pxPerUnit = height / (2 * view.halfHeight);
  return (point) => {
    const d: Vec3 = [point[0] - view.target[0], point[1] - view.target[1], point[2] - view.target[2]];
    return [width / 2 + dot(d, right) * pxPerUnit, height / 2 + dot(d, up) * pxPerUnit];
  };
}

type P2 = [number, number];

function segmentDistance(p: P2, a: P2, b: P2): number {
  const [dx, dy] = [b[0] - a[0], b[1] - a[1]];
  const length2 = dx * dx + dy * dy;
  const t = length2 === 0 ? 0 : Math.max(0, Math.min(1, ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / length2));
  return Math.hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}

// Signed: negative inside the triangle (by the distance to its nearest edge), positive outside.
function triangleDistance(p: P2, [a, b, c]: P2[]): number {
  const side = (u: P2, v: P2) => (v[0] - u[0]) * (p[1] - u[1]) - (v[1] - u[1]) * (p[0] - u[0]);
  const s = [side(a!, b!), side(b!, c!), side(c!, a!)];
  const inside = s.every((x) => x > 0) || s.every((x) => x < 0);
  const edge = Math.min(segmentDistance(p, a!, b!), segmentDistance(p, b!, c!), segmentDistance(p, c!, a!));
  return inside ? -edge : edge;
}

// Compares the drawn pixels with the expected triangles: nothing drawn more than a pixel
// outside them, nothing left undrawn more than a pixel inside them.
function compareShape(result: ProbeResult, view: ProbeView, vertices: Vec3[]) {
  const project = projector(view, result.width, result.height);
  const triangles = [0, 3, 6].map((i) => [vertices[i]!, vertices[i + 1]!, vertices[i + 2]!].map(project));
  const distance = (p: P2) => Math.min(...triangles.map((t) => triangleDistance(p, t)));
  const drawn = new Set<number>();
  let strayPixels = 0;
  for (let i = 0; i < result.drawn.length; i += 2) {
    const [x, y] = [result.drawn[i]!, result.drawn[i + 1]!];
    drawn.add(y * result.width + x);
    if (distance([x + 0.5, y + 0.5]) > 1) strayPixels++;
  }
  let missingPixels = 0;
  let expectedPixels = 0;
  for (const t of triangles) {
    const xs = t.map((p) => p[0]);
    const ys = t.map((p) => p[1]);
    for (let y = Math.floor(Math.min(...ys)); y <= Math.max(...ys); y++) {
      for (let x = Math.floor(Math.min(...xs)); x <= Math.max(...xs); x++) {
        if (triangleDistance([x + 0.5, y + 0.5], t) < -1) {
          expectedPixels++;
          if (!drawn.has(y * result.width + x)) missingPixels++;
        }
      }
    }
  }
  return { drawnPixels: drawn.size, expectedPixels, strayPixels, missingPixels };
}

// Views of the bird at `target`: from its left side (screen right = its heading, up = +y),
// and from above (screen up = its heading).
function sideAndTopViews(target: Vec3, heading: number): ProbeView[] {
  const [c, s] = [Math.cos(heading), Math.sin(heading)];
  return [
    { target, eye: [-1000 * s, 0, 1000 * c], up: [0, 1, 0], halfHeight: 6 },
    { target, eye: [0, 1000, 0], up: [c, 0, s], halfHeight: 6 },
  ];
}

const degrees = (d: number) => (d * Math.PI) / 180;

function velocityOf(heading: number, climb: number, speed: number): Vec3 {
  return scale([Math.cos(climb) * Math.cos(heading), Math.sin(climb), Math.cos(climb) * Math.sin(heading)], speed);
}

// sRGB palette string → linear light, by the standard transfer function.
function linear(hex: string): Vec3 {
  const channel = (i: number) => {
    const v = parseInt(hex.slice(i, i + 2), 16) / 255;
    return v < 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  };
  return [channel(1), channel(3), channel(5)];
}

// What the fragment stage writes for a linear colour at world depth z, as 8-bit values.
function shaded(color: Vec3, z: number): Vec3 {
  const factor = 0.2 + ((1000 - z) / 1000) * color[0];
  return color.map((c) => Math.round(Math.min(1, Math.max(0, c * factor)) * 255)) as Vec3;
}

function expectColor(actual: number[] | null | undefined, expected: Vec3, tolerance = 2): void {
  expect(actual, 'sample point outside the view').toBeTruthy();
  actual!.slice(0, 3).forEach((value, i) => expect(Math.abs(value - expected[i]!), `channel ${i}: ${actual} vs ${expected}`).toBeLessThanOrEqual(tolerance));
}

describe('bird drawing', () => {
  // Every probe stops the loop and sets up the whole state it draws, so one app serves them all;
  // the first test reads the app's own last render before any probe has drawn.
  let app: App;
  beforeAll(async () => {
    app = await App.launch({ shared: true });
    await waitForFlock(app);
  });
  afterAll(() => app?.close());

  it('draws the whole flock in one call, over a sky of exactly the palette colour', async () => {
    // The application's scene, drawn with its camera: one object, one call for every bird.
    // (The loop's own last render is a compute pass once the flock steps, so its counts say
    // nothing of the draw.)
    const objects = await app.browser.execute(() => (window as any).flockInstance.scene.children.length);
    expect(objects).toBe(1);

    // With every bird parked out of sight the frame is the sky alone.
    const [light] = await probeBirds(app, { theme: 'light', birds: [], views: ['app'] });
    expect(light).toMatchObject({ calls: 1, triangles: 4096 * 3, notSky: 0 });
    expect(light!.corners[0]).toEqual([255, 255, 255, 255]);
    const [dark] = await probeBirds(app, { theme: 'dark', birds: [], views: ['app'] });
    expect(dark).toMatchObject({ calls: 1, triangles: 4096 * 3, notSky: 0 });
    expect(dark!.corners[0]).toEqual([0x11, 0x11, 0x11, 255]);
  });

  it('points each bird along its velocity, pitched with its climb, wings level', async () => {
    const cases: { name: string; velocity: Vec3; heading: number; position?: Vec3 }[] = [
      { name: 'level along +x', velocity: [3, 0, 0], heading: 0 },
      // Far from the origin the state is still read and placed at full precision.
      { name: 'level along +x, far out', velocity: [3, 0, 0], heading: 0, position: [700.3, 310.7, -690.2] },
      { name: 'level along +z', velocity: [0, 0, 0.5], heading: degrees(90) },
      { name: 'level along -x -z', velocity: [-2, 0, -2], heading: degrees(225) },
      { name: 'climbing 30°', velocity: velocityOf(degrees(30), degrees(30), 2), heading: degrees(30) },
      { name: 'diving 40°', velocity: velocityOf(degrees(120), degrees(-40), 4), heading: degrees(120) },
      // Too little horizontal motion for a heading of its own: it heads along +x.
      { name: 'nearly straight up', velocity: [-0.00004, 1, 0.00003], heading: 0 },
      { name: 'straight down', velocity: [0, -2, 0], heading: 0 },
    ];
    for (const { name, velocity, heading, position = [40, -20, 100] as Vec3 } of cases) {
      const views = sideAndTopViews(position, heading);
      const results = await probeBirds(app, { theme: 'light', birds: [{ index: 1234, position, velocity, phase: 1 }], views });
      results.forEach((result, i) => {
        const comparison = compareShape(result, views[i]!, birdVertices(position, velocity, 1));
        // The side view always shows the body; from above a vertical bird is edge-on.
        if (i === 0) expect(comparison.drawnPixels, name).toBeGreaterThan(1000);
        expect(comparison, `${name}, view ${i}`).toMatchObject({ strayPixels: 0, missingPixels: 0 });
      });
    }
  });

  it('raises or lowers both wing tips 5 units off the body plane with the wing phase', async () => {
    const position: Vec3 = [0, 0, 0];
    const velocity: Vec3 = [1, 0, 0];
    // From the front left, so the two tips lie apart on the screen.
    const view: ProbeView = { target: position, eye: [500, 0, 866], up: [0, 1, 0], halfHeight: 6 };
    for (const [phase, tip] of [
      [Math.PI / 2, 5],
      [(3 * Math.PI) / 2, -5],
      [Math.PI / 6, 2.5],
    ] as const) {
      const [result] = await probeBirds(app, { birds: [{ index: 7, position, velocity, phase }], views: [view] });
      expect(compareShape(result!, view, birdVertices(position, velocity, phase))).toMatchObject({ strayPixels: 0, missingPixels: 0 });
      // The outermost drawn row on each side of the body, in world units above the body.
      const pxPerUnit = result!.height / 12;
      const rows = { left: [] as number[], right: [] as number[] };
      for (let i = 0; i < result!.drawn.length; i += 2) {
        const x = (result!.drawn[i]! + 0.5 - result!.width / 2) / pxPerUnit;
        const y = (result!.drawn[i + 1]! + 0.5 - result!.height / 2) / pxPerUnit;
        if (Math.abs(x) > 0.5) rows[x < 0 ? 'left' : 'right'].push(y);
      }
      for (const side of ['left', 'right'] as const) {
        const extreme = tip > 0 ? Math.max(...rows[side]) : Math.min(...rows[side]);
        expect(Math.abs(extreme - tip), `${side} tip at phase ${phase}`).toBeLessThan(0.05);
      }
    }
  });

  it('gives each bird its own texel: all 4096 in a grid, bird 65 at texel (1, 1), bird 4095 at (63, 63)', async () => {
    // Bird b at column b mod 64, row floor(b / 64) of a 10-unit grid, seen from the side.
    const at = (b: number): Vec3 => [(b % 64) * 10 - 315, Math.floor(b / 64) * 10 - 315, 0];
    const birds = Array.from({ length: 4096 }, (_, b) => ({
      index: b,
      position: at(b),
      velocity: [1, 0, 0] as Vec3,
      phase: Math.PI / 2,
      role: (b === 65 ? [255, 0, 0] : b === 4095 ? [0, 255, 0] : [0, 0, 0]) as Vec3,
    }));
    const view: ProbeView = { target: [0, 0, 0], eye: [0, 0, 1000], up: [0, 1, 0], halfHeight: 330 };
    // A point inside each bird's wings, and one in the open sky beside it.
    const samples = birds.flatMap(({ position }) => [add(position, [0, 1, 0]), add(position, [5, 5, 0])]);
    const [result] = await probeBirds(app, { theme: 'dark', birds, views: [view], samples });
    const sky = [0x11, 0x11, 0x11];
    const wing = (b: number) => result!.samples[2 * b]!.slice(0, 3);
    const missing = birds.filter(({ index }) => wing(index).every((c, i) => c === sky[i])).map(({ index }) => index);
    expect(missing).toEqual([]);
    const strays = birds.filter(({ index }) => result!.samples[2 * index + 1]!.slice(0, 3).some((c, i) => c !== sky[i]));
    expect(strays.map(({ index }) => index)).toEqual([]);

    const leader = shaded(linear('#ee4433'), 0);
    const consultant = shaded(linear('#eea233'), 0);
    const plain = shaded(linear('#ffffff'), 0);
    expectColor(wing(65), leader, 3);
    expectColor(wing(4095), consultant, 3);
    for (const b of [0, 1, 64, 66, 129, 4094, 4031]) expectColor(wing(b), plain, 3);
  });

  it('colours a bird by its strongest role marking: leader, then consultant, then champion', async () => {
    const cases: { role: Vec3; color: string }[] = [
      { role: [255, 0, 0], color: '#ee4433' },
      { role: [0, 255, 0], color: '#eea233' },
      { role: [0, 0, 255], color: '#ee33a2' },
      { role: [255, 255, 0], color: '#ee4433' },
      { role: [255, 255, 255], color: '#ee4433' },
      { role: [0, 255, 255], color: '#eea233' },
      { role: [255, 0, 255], color: '#ee4433' },
      { role: [128, 0, 0], color: '#ee4433' }, // 128/255 is just over one half
      { role: [127, 127, 127], color: '#ffffff' },
      { role: [0, 0, 0], color: '#ffffff' },
    ];
    const birds = cases.map(({ role }, i) => ({
      index: 100 + i * 37,
      position: [i * 16 - 72, 0, 0] as Vec3,
      velocity: [1, 0, 0] as Vec3,
      phase: Math.PI / 2,
      role,
    }));
    const view: ProbeView = { target: [0, 0, 0], eye: [0, 0, 1000], up: [0, 1, 0], halfHeight: 60 };
    const samples = birds.map(({ position }) => add(position, [0, 1, 0]));
    const [result] = await probeBirds(app, { theme: 'dark', birds, views: [view], samples });
    cases.forEach(({ color }, i) => expectColor(result!.samples[i], shaded(linear(color), 0.4)));
  });

  it('brightens bright birds towards the camera and keeps dark birds nearly constant', async () => {
    const depths = [-400, 0, 400, 800];
    const colors: Vec3[] = [
      [0.9, 0.4, 0.2],
      [0.02, 0.4, 0.2],
    ];
    const seen: Record<string, number[]> = {};
    for (const birdColor of colors) {
      for (const z of depths) {
        const position: Vec3 = [0, 0, z];
        const view: ProbeView = { target: position, eye: [0, 1000, 0], up: [1, 0, 0], halfHeight: 6 };
        const sample = add(position, [0, 0, 1]); // on a flat wing, seen from above
        const [result] = await probeBirds(app, {
          birds: [{ index: 2000, position, velocity: [1, 0, 0], phase: 0 }],
          views: [view],
          birdColor,
          samples: [sample],
        });
        expectColor(result!.samples[0], shaded(birdColor, sample[2]));
        (seen[String(birdColor)] ??= []).push(result!.samples[0]![1]!);
      }
    }
    const bright = seen[String(colors[0])]!;
    const dark = seen[String(colors[1])]!;
    expect(bright[0]! - bright[3]!).toBeGreaterThan(80);
    expect(Math.max(...dark) - Math.min(...dark)).toBeLessThanOrEqual(4);
  });
});
