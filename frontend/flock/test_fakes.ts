// Stand-ins for the browser and GPU parts of the flock view, for unit tests under jsdom:
// observers that report on demand, a container with a settable size and a renderer that
// records what it was asked to do. three's compute helper runs unchanged on top of it.
import { vi } from 'vitest';
import type { WebGLRenderer } from 'three';

// What both observer stand-ins share: the watched elements and whether they were let go.
class FakeObserver {
  readonly observed: Element[] = [];
  disconnected = false;

  observe(target: Element): void {
    this.observed.push(target);
  }

  disconnect(): void {
    this.disconnected = true;
  }

  unobserve(): void {}
}

export class FakeResizeObserver extends FakeObserver {
  static instances: FakeResizeObserver[] = [];

  constructor(private readonly callback: ResizeObserverCallback) {
    super();
    FakeResizeObserver.instances.push(this);
  }

  report(width: number, height: number): void {
    const entry = { target: this.observed[0], contentRect: { width, height } } as unknown as ResizeObserverEntry;
    this.callback([entry], this as unknown as ResizeObserver);
  }
}

export class FakeIntersectionObserver extends FakeObserver {
  static instances: FakeIntersectionObserver[] = [];

  constructor(
    private readonly callback: IntersectionObserverCallback,
    readonly options?: IntersectionObserverInit,
  ) {
    super();
    FakeIntersectionObserver.instances.push(this);
  }

  report(isIntersecting: boolean, target: Element | undefined = this.observed[0]): void {
    const entry = { target, isIntersecting } as unknown as IntersectionObserverEntry;
    this.callback([entry], this as unknown as IntersectionObserver);
  }
}

// Installs both observers (or leaves one out) and resets their instance lists.
export function installObservers(options: { resize?: boolean; intersection?: boolean } = {}): void {
  FakeResizeObserver.instances = [];
  FakeIntersectionObserver.instances = [];
  vi.stubGlobal('ResizeObserver', options.resize === false ? undefined : FakeResizeObserver);
  vi.stubGlobal('IntersectionObserver', options.intersection === false ? undefined : FakeIntersectionObserver);
}

// A document with the main view's structure; the flock container measures `size`.
export function createFlockDocument(size: { width: number; height: number }): HTMLElement {
  document.body.innerHTML = '<div id="titlebar"></div><div id="app"><div class="flock"></div></div>';
  const container = document.querySelector<HTMLElement>('.flock')!;
  container.getBoundingClientRect = () => ({ ...size, x: 0, y: 0, top: 0, left: 0, right: size.width, bottom: size.height }) as DOMRect;
  return container;
}

// The WebGL context handed out by canvases: WebGL2 unless told otherwise.
export function stubCanvasContexts(kinds: { webgl2?: boolean; webgl?: boolean } = {}): void {
  const webgl2 = kinds.webgl2 ?? true;
  const webgl = kinds.webgl ?? true;
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(((type: string) => {
    if (type === 'webgl2' && webgl2) return fakeGlContext();
    if (type === 'webgl' && webgl) return {};
    return null;
  }) as unknown as HTMLCanvasElement['getContext']);
}

export interface FakeGl {
  PIXEL_PACK_BUFFER: number;
  STREAM_READ: number;
  RGBA: number;
  FLOAT: number;
  createBuffer: ReturnType<typeof vi.fn>;
  bindBuffer: ReturnType<typeof vi.fn>;
  bufferData: ReturnType<typeof vi.fn>;
  deleteBuffer: ReturnType<typeof vi.fn>;
  readPixels: ReturnType<typeof vi.fn>;
  getBufferSubData: ReturnType<typeof vi.fn>;
  getParameter: ReturnType<typeof vi.fn>;
}

// Enough of a WebGL2 context for the pixel-pack buffers; `instanceof WebGL2RenderingContext`
// holds when the test defines that global as FakeWebGl2.
export class FakeWebGl2 implements FakeGl {
  PIXEL_PACK_BUFFER = 0x88eb;
  STREAM_READ = 0x88e1;
  RGBA = 0x1908;
  FLOAT = 0x1406;
  createBuffer = vi.fn(() => ({}));
  bindBuffer = vi.fn();
  bufferData = vi.fn();
  deleteBuffer = vi.fn();
  readPixels = vi.fn();
  getBufferSubData = vi.fn();
  // No limits: no room for uniform blocks, among others.
  getParameter = vi.fn(() => 0);
}

// A context with fences too, which signal when the test says so (at once unless told), and
// whose reads into a pixel-pack buffer deliver what the test has put up for a target of that
// width (zeros otherwise).
export class FencedGl extends FakeWebGl2 {
  SYNC_GPU_COMMANDS_COMPLETE = 0x9117;
  SYNC_STATUS = 0x9114;
  SIGNALED = 0x9119;
  signaled = true;
  // Per width of the target read: what the GPU would deliver.
  readonly delivers = new Map<number, Float32Array>();
  private bound: object | null = null;
  private readonly contents = new Map<object, Float32Array>();

  constructor() {
    super();
    this.bindBuffer.mockImplementation((_target: number, buffer: object | null) => (this.bound = buffer));
    this.readPixels.mockImplementation((_x: number, _y: number, width: number, height: number) => {
      this.contents.set(this.bound!, (this.delivers.get(width) ?? new Float32Array(width * height * 4)).slice());
    });
    this.getBufferSubData.mockImplementation((_target: number, _offset: number, into: Float32Array) => {
      into.set(this.contents.get(this.bound!)!);
    });
  }

  fenceSync = vi.fn(() => ({}));
  getSyncParameter = vi.fn(() => (this.signaled ? this.SIGNALED : 0));
  deleteSync = vi.fn();
  flush = vi.fn();
}

// A fenced context with room for uniform blocks as well.
export class BlockGl extends FencedGl {
  UNIFORM_BUFFER = 0x8a11;
  DYNAMIC_COPY = 0x88ea;
  MAX_UNIFORM_BLOCK_SIZE = 0x8a30;
  MAX_UNIFORM_BUFFER_BINDINGS = 0x8a2f;
  INVALID_INDEX = 0xffffffff;
  bufferSubData = vi.fn();
  bindBufferBase = vi.fn();
  getUniformBlockIndex = vi.fn(() => 0);
  uniformBlockBinding = vi.fn();

  constructor() {
    super();
    this.getParameter.mockImplementation(((name: number) =>
      name === this.MAX_UNIFORM_BLOCK_SIZE ? 65536 : name === this.MAX_UNIFORM_BUFFER_BINDINGS ? 24 : 0) as () => number);
  }
}

function fakeGlContext(): unknown {
  return new FakeWebGl2();
}

export interface FakeRenderer {
  domElement: HTMLCanvasElement;
  capabilities: { maxVertexTextures: number };
  xr: { enabled: boolean };
  shadowMap: { autoUpdate: boolean };
  gl: FakeGl;
  renderTarget: unknown;
  render: ReturnType<typeof vi.fn>;
  compile: ReturnType<typeof vi.fn>;
  properties: { get: (object: unknown) => object };
  setClearColor: ReturnType<typeof vi.fn>;
  setSize: ReturnType<typeof vi.fn>;
  setPixelRatio: ReturnType<typeof vi.fn>;
  dispose: ReturnType<typeof vi.fn>;
  forceContextLoss: ReturnType<typeof vi.fn>;
  getRenderTarget: () => unknown;
  setRenderTarget: (target: unknown) => void;
  initRenderTarget: ReturnType<typeof vi.fn>;
  getContext: () => FakeGl;
  readRenderTargetPixels: ReturnType<typeof vi.fn>;
}

export function createFakeRenderer(canvas: HTMLCanvasElement, gl: FakeGl = new FakeWebGl2()): FakeRenderer {
  const renderer: FakeRenderer = {
    domElement: canvas,
    capabilities: { maxVertexTextures: 16 },
    xr: { enabled: false },
    shadowMap: { autoUpdate: true },
    gl,
    renderTarget: null,
    render: vi.fn(),
    compile: vi.fn(() => new Set()),
    properties: { get: () => ({}) },
    setClearColor: vi.fn(),
    setSize: vi.fn(),
    setPixelRatio: vi.fn(),
    dispose: vi.fn(),
    forceContextLoss: vi.fn(),
    getRenderTarget: () => renderer.renderTarget,
    setRenderTarget: (target) => {
      renderer.renderTarget = target;
    },
    initRenderTarget: vi.fn(),
    getContext: () => renderer.gl,
    readRenderTargetPixels: vi.fn(),
  };
  return renderer;
}

// A factory for FlockSimulation that keeps the renderers it made.
export function fakeRendererFactory(made: FakeRenderer[], gl?: () => FakeGl) {
  return (parameters: { canvas?: unknown }): WebGLRenderer => {
    const renderer = createFakeRenderer(parameters.canvas as HTMLCanvasElement, gl?.());
    made.push(renderer);
    return renderer as unknown as WebGLRenderer;
  };
}
