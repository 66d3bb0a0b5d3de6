// The role cadence and its read-back paths with a stand-in renderer and WebGL2 context that
// keep render-target contents, pixel-pack buffer memory and fences, so a test sees which state
// a refresh read and when. The roles read through the flock's state read-back.
import { Vector3, type IUniform, type WebGLRenderTarget, type WebGLRenderer } from 'three';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BIRD_COUNT } from './constants';
import { StateReadback } from './state_readback';
import { StrategicRoles } from './strategic_roles';

interface Target {
  data: Float32Array;
}

// A WebGL2 context with just what the read-backs use; pixel-pack buffers hold real bytes and
// fences signal at once (or never, without fences at all).
class FakeGl {
  PIXEL_PACK_BUFFER = 0x88eb;
  STREAM_READ = 0x88e1;
  RGBA = 0x1908;
  FLOAT = 0x1406;
  SYNC_GPU_COMMANDS_COMPLETE = 0x9117;
  SYNC_STATUS = 0x9114;
  SIGNALED = 0x9119;
  bound: Float32Array | null = null;
  readTarget: () => Target | null = () => null;
  createBuffer = vi.fn((): Float32Array | null => new Float32Array(BIRD_COUNT * 4));
  bindBuffer = vi.fn((_kind: number, buffer: Float32Array | null) => {
    this.bound = buffer;
  });
  bufferData = vi.fn();
  deleteBuffer = vi.fn();
  readPixels = vi.fn(() => {
    this.bound!.set(this.readTarget()!.data);
  });
  getBufferSubData = vi.fn((_kind: number, _offset: number, into: Float32Array) => {
    into.set(this.bound!);
  });
  fenceSync?: () => object = vi.fn(() => ({}));
  getSyncParameter = vi.fn(() => this.SIGNALED);
  deleteSync = vi.fn();
  flush = vi.fn();
}

class Fixture {
  readonly gl = new FakeGl();
  readonly position: Target = { data: new Float32Array(BIRD_COUNT * 4) };
  readonly velocity: Target = { data: new Float32Array(BIRD_COUNT * 4) };
  readonly center = new Vector3(0, 0, 0);
  targetsAvailable = true;
  renderTarget: Target | null = null;
  readonly renderer = {
    getContext: () => this.gl,
    getRenderTarget: () => this.renderTarget,
    setRenderTarget: (target: Target | null) => {
      this.renderTarget = target;
    },
    readRenderTargetPixels: vi.fn((target: Target, _x: number, _y: number, _w: number, _h: number, into: Float32Array) =>
      into.set(target.data),
    ),
  };
  roamingCenter: () => Vector3 = () => this.center;
  readonly birdUniforms: Record<string, IUniform> = { StrategicTexture: { value: null } };
  // The view clock stands still: only the roles ask for reads.
  readonly state = new StateReadback({
    renderer: () => this.renderer as unknown as WebGLRenderer,
    positionTarget: () => (this.targetsAvailable ? (this.position as unknown as WebGLRenderTarget) : null),
    velocityTarget: () => (this.targetsAvailable ? (this.velocity as unknown as WebGLRenderTarget) : null),
  });
  readonly roles = new StrategicRoles({ state: this.state, roamingCenter: () => this.roamingCenter(), now: () => 0 });

  constructor(options: { fences?: boolean } = {}) {
    this.gl.readTarget = () => this.renderTarget;
    if (options.fences === false) delete this.gl.fenceSync;
    // A flock in which bird i sits i units from the origin along x, at rest but for speed i.
    this.setState((i) => [i + 1, 0, 0], (i) => [0, 0, i + 1]);
  }

  setState(position: (i: number) => number[], velocity: (i: number) => number[]): void {
    for (let i = 0; i < BIRD_COUNT; i++) {
      this.position.data.set([...position(i), 1], i * 4);
      this.velocity.data.set([...velocity(i), 1], i * 4);
    }
  }

  // The texture, and the state read-back's first periodic read out of the way.
  init(): this {
    this.roles.createRoleTexture(this.birdUniforms);
    this.state.update(0);
    this.state.update(0);
    this.gl.readPixels.mockClear();
    this.gl.getBufferSubData.mockClear();
    this.renderer.readRenderTargetPixels.mockClear();
    return this;
  }

  // Frames as the view runs them: the state read-back, then the roles.
  frames(count: number): void {
    for (let i = 0; i < count; i++) {
      this.state.update(0);
      this.roles.updateStrategicRoles();
    }
  }

  leaders(): number[] {
    const data = this.roles.roleData!;
    return Array.from({ length: BIRD_COUNT }, (_, i) => i).filter((i) => data[i * 4] === 255);
  }

  // The role pattern used when nothing usable was read.
  showsFallback(): boolean {
    const data = this.roles.roleData!;
    return this.leaders().length === 128 && this.leaders()[1] === 3 && data[3] === 255;
  }
}

let warn: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('role texture', () => {
  it('starts with no role marked, alpha 255, bound to the bird material', () => {
    const fixture = new Fixture().init();
    const { roleTexture, roleData } = fixture.roles;
    expect(fixture.birdUniforms['StrategicTexture']!.value).toBe(roleTexture);
    expect(roleData!.length).toBe(16384);
    expect(roleData!.every((byte, k) => byte === (k % 4 === 3 ? 255 : 0))).toBe(true);
    expect(roleTexture!.version).toBeGreaterThan(0);
    expect([roleTexture!.minFilter, roleTexture!.magFilter, roleTexture!.wrapS, roleTexture!.flipY]).toEqual([1003, 1003, 1001, false]);
  });
});

describe('asynchronous cadence', () => {
  it('reads the state in frame N, scores it once the fence signals, then counts 120 frames from there', () => {
    const fixture = new Fixture().init();
    const { gl } = fixture;
    const previousTarget = { data: new Float32Array(0) };
    fixture.renderTarget = previousTarget;

    fixture.frames(119);
    expect(gl.readPixels).not.toHaveBeenCalled();
    fixture.gl.getSyncParameter.mockReturnValue(0);
    fixture.frames(1); // frame N = 120
    expect(gl.readPixels).toHaveBeenCalledTimes(2);
    expect(fixture.roles.awaitedAfter).not.toBeNull();
    expect(fixture.renderTarget).toBe(previousTarget);

    // The state moves on; the collected roles are those of the state read in frame N.
    fixture.setState((i) => [BIRD_COUNT - i, 0, 0], () => [0, 0, 1]);
    fixture.frames(2);
    expect(gl.getBufferSubData).not.toHaveBeenCalled();
    fixture.gl.getSyncParameter.mockReturnValue(fixture.gl.SIGNALED);
    fixture.frames(1); // N + 3
    expect(gl.getBufferSubData).toHaveBeenCalledTimes(2);
    expect(fixture.roles.awaitedAfter).toBeNull();
    expect(fixture.leaders()).toEqual(Array.from({ length: 128 }, (_, i) => i));

    fixture.frames(119);
    expect(gl.readPixels).toHaveBeenCalledTimes(2);
    fixture.frames(1); // N + 3 + 120
    expect(gl.readPixels).toHaveBeenCalledTimes(4);
    expect(fixture.renderer.readRenderTargetPixels).not.toHaveBeenCalled();
    expect(warn).not.toHaveBeenCalled();
  });

  it('asks in the next frame when the roaming centre has moved more than 20', () => {
    const fixture = new Fixture().init();
    fixture.frames(10);
    fixture.center.set(20, 0, 0);
    fixture.frames(1);
    expect(fixture.gl.readPixels).not.toHaveBeenCalled();
    fixture.center.set(20.01, 0, 0);
    fixture.frames(1);
    expect(fixture.gl.readPixels).toHaveBeenCalledTimes(2);
    expect(fixture.roles.lastRoleRefreshCenter.toArray()).toEqual([20.01, 0, 0]);
    expect(fixture.roles.framesSinceRoleRefresh).toBe(0);
  });
});

describe('without fences', () => {
  it('refreshes synchronously every 120 frames and logs nothing per refresh', () => {
    const fixture = new Fixture({ fences: false }).init();
    fixture.frames(119);
    expect(fixture.renderer.readRenderTargetPixels).not.toHaveBeenCalled();
    fixture.frames(1);
    expect(fixture.renderer.readRenderTargetPixels).toHaveBeenCalledTimes(2);
    expect(fixture.leaders()).toEqual(Array.from({ length: 128 }, (_, i) => i));
    fixture.frames(120);
    expect(fixture.renderer.readRenderTargetPixels).toHaveBeenCalledTimes(4);
    expect(fixture.gl.readPixels).not.toHaveBeenCalled();
    expect(warn).not.toHaveBeenCalled();
  });
});

describe('switching the roles', () => {
  it('before the texture exists only records the switch', () => {
    const fixture = new Fixture();
    fixture.roles.setStrategicRolesEnabled(false);
    fixture.roles.setStrategicRolesEnabled(true);
    expect(fixture.roles.rolesEnabled).toBe(true);
    expect(fixture.renderer.readRenderTargetPixels).not.toHaveBeenCalled();
  });

  it('off clears every frame with alpha 1 and stops waiting for a read; on refreshes at once', () => {
    const fixture = new Fixture().init();
    fixture.frames(120);
    expect(fixture.roles.awaitedAfter).not.toBeNull();

    fixture.roles.setStrategicRolesEnabled(false);
    expect(fixture.leaders()).toEqual([]);
    fixture.frames(1);
    expect(fixture.roles.awaitedAfter).toBeNull();
    const data = fixture.roles.roleData!;
    expect(data.every((byte, k) => byte === (k % 4 === 3 ? 1 : 0))).toBe(true);
    const version = fixture.roles.roleTexture!.version;
    fixture.frames(3);
    expect(fixture.roles.roleTexture!.version).toBe(version + 3);

    fixture.roles.setStrategicRolesEnabled(true);
    expect(fixture.renderer.readRenderTargetPixels).toHaveBeenCalledTimes(2);
    expect(fixture.leaders()).toHaveLength(128);
  });
});

type Outcome = 'fallback' | 'scored';

interface FailureCase {
  situation: string;
  arrange(fixture: Fixture): void;
  // What runs the failing path: a synchronous pass, or frames of the cadence.
  act(fixture: Fixture): void;
  text: string;
  withError: boolean;
  outcome: Outcome;
}

const failing = (message: string) => () => {
  throw new Error(message);
};

const READBACK_FAILED = 'Flock state read-back failed; trying again later:';

const FAILURES: FailureCase[] = [
  {
    situation: 'creating the buffers throws',
    arrange: (f) => {
      f.state.release();
      f.gl.bufferData.mockImplementation(failing('out of memory'));
    },
    act: (f) => f.frames(122),
    text: READBACK_FAILED,
    withError: true,
    outcome: 'scored',
  },
  {
    situation: 'starting an asynchronous read throws',
    arrange: (f) => f.gl.readPixels.mockImplementation(failing('read refused')),
    act: (f) => f.frames(122),
    text: READBACK_FAILED,
    withError: true,
    outcome: 'scored',
  },
  {
    situation: 'the collected data is all zero',
    arrange: (f) => f.position.data.fill(0),
    act: (f) => f.frames(122),
    text: 'State read-back data appears invalid, using fallback',
    withError: false,
    outcome: 'fallback',
  },
  {
    situation: 'collecting throws',
    arrange: (f) => f.gl.getBufferSubData.mockImplementation(failing('lost')),
    act: (f) => f.frames(122),
    text: READBACK_FAILED,
    withError: true,
    outcome: 'scored',
  },
  {
    situation: 'a current render target is missing',
    arrange: (f) => (f.targetsAvailable = false),
    act: (f) => f.roles.refreshRolesSync(),
    text: 'Failed to read GPU data, using fallback:',
    withError: true,
    outcome: 'fallback',
  },
  {
    situation: 'the synchronous read throws',
    arrange: (f) => f.renderer.readRenderTargetPixels.mockImplementation(failing('read failed')),
    act: (f) => f.roles.refreshRolesSync(),
    text: 'Failed to read GPU data, using fallback:',
    withError: true,
    outcome: 'fallback',
  },
  {
    situation: 'the synchronously read velocities are all zero',
    arrange: (f) => f.velocity.data.fill(0),
    act: (f) => f.roles.refreshRolesSync(),
    text: 'GPU data appears invalid, using fallback',
    withError: false,
    outcome: 'fallback',
  },
  {
    situation: 'anything else throws in the synchronous pass',
    arrange: (f) => (f.roamingCenter = failing('no centre')),
    act: (f) => f.roles.refreshRolesSync(),
    text: 'Failed to update strategic birds, using fallback assignment:',
    withError: true,
    outcome: 'fallback',
  },
];

describe('failures', () => {
  it.each(FAILURES)('$situation: "$text"', (row) => {
    const fixture = new Fixture().init();
    row.arrange(fixture);
    row.act(fixture);

    const call = warn.mock.calls.find(([text]) => text === row.text);
    expect(call, `logged: ${JSON.stringify(warn.mock.calls)}`).toBeDefined();
    if (row.withError) expect(call![1]).toBeInstanceOf(Error);
    else expect(call).toHaveLength(1);

    switch (row.outcome) {
      case 'fallback':
        expect(fixture.showsFallback()).toBe(true);
        break;
      case 'scored':
        // A failing read-back: the roles read synchronously instead.
        expect(fixture.renderer.readRenderTargetPixels).toHaveBeenCalledTimes(2);
        expect(fixture.leaders()).toEqual(Array.from({ length: 128 }, (_, i) => i));
        break;
    }
  });

  it.each([
    ['starting', (f: Fixture) => f.gl.readPixels.mockImplementation(failing('read refused'))],
    ['collecting', (f: Fixture) => f.gl.getBufferSubData.mockImplementation(failing('lost'))],
    ['the synchronous pass', (f: Fixture) => f.renderer.readRenderTargetPixels.mockImplementation(failing('read failed'))],
  ])('a failure in %s keeps the counters and centre set when the refresh started', (where, arrange) => {
    const fixture = new Fixture({ fences: where !== 'the synchronous pass' }).init();
    arrange(fixture);
    fixture.frames(5);
    fixture.center.set(0, 30, 0);
    // Started in the first frame, collected in the second.
    fixture.frames({ 'the synchronous pass': 1, starting: 1, collecting: 2 }[where]!);
    expect(fixture.roles.framesSinceRoleRefresh).toBe(0);
    expect(fixture.roles.lastRoleRefreshCenter.toArray()).toEqual([0, 30, 0]);
    expect(fixture.roles.awaitedAfter).toBeNull();
  });
});
