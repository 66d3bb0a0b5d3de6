// The main view's one controller: the flock container, camera, scene, renderer, the GPU
// computation, the drivers and the frame loop, from construction to teardown.
import {
  Color,
  PerspectiveCamera,
  Scene,
  Vector3,
  WebGLRenderer,
  type Material,
  type Mesh,
  type ShaderMaterial,
  type WebGLRenderTarget,
  type WebGLRendererParameters,
} from 'three';
import type { GPUComputationRenderer, Variable } from 'three/addons/misc/GPUComputationRenderer.js';
import { CAMERA_FAR, CAMERA_FOV, CAMERA_NEAR, RESIZE_DEBOUNCE_MS, bounds_HALF } from './constants';
import { createBirds, type BirdUniforms } from './bird_mesh';
import type { BirdGeometry } from './bird_geometry';
import { ContextLossWatch } from './context_loss';
import { FlockDrivers } from './flock_drivers';
import {
  createFlockComputation,
  type FlockComputation,
  type PositionUniforms,
  type VelocityUniforms,
} from './flock_computation';
import { FlockFailure, asFlockFailure, showFlockFailure } from './flock_failure';
import { FramePacer } from './frame_pacer';
import { usableState, writeVariableState, type FlockState } from './resume_state';
import { StateReadback } from './state_readback';
import { markStartup, reportStartup } from './startup_marks';
import { StrategicRoles } from './strategic_roles';
import { isDarkTheme, paintTheme, setThemeClass, themeColors, watchSystemScheme } from './theme_palette';

export type RendererFactory = (parameters: WebGLRendererParameters) => WebGLRenderer;

export interface FlockOptions {
  // Builds the renderer on the view's canvas; unit tests pass a stand-in.
  createRenderer?: RendererFactory;
}

const INITIAL_CLEAR_COLOR = 0xfafafa;
const PIXEL_RATIO_CAP = 2;
// Size assumed for a container that measures 0 × 0 at a window resize.
const FALLBACK_WIDTH = 600;
const FALLBACK_HEIGHT = 400;
const VISIBILITY_THRESHOLD = 0.05;
// The first role pass waits this long after init.
const FIRST_ROLE_PASS_MS = 100;
// Frames that show the seeded flock before the first step.
export const STILL_FRAMES = 3;
// A rebuild on a restored context that fails is tried once more after this long.
const REBUILD_RETRY_MS = 1000;

interface Size {
  width: number;
  height: number;
}

const CONTEXT_ATTRIBUTES: WebGLContextAttributes = {
  powerPreference: 'high-performance',
  antialias: false,
  alpha: false,
};

// Height of the near-plane point at the bottom centre of the view, with the camera's rotation
// left out: the layer the flock starts in. The same for every aspect.
export function groundHeight(camera: PerspectiveCamera): number {
  const bottom = new Vector3(0, -1, 0).applyMatrix4(camera.projectionMatrixInverse);
  return camera.position.y + bottom.y;
}

export class FlockSimulation {
  private readonly container: HTMLElement;
  private readonly createRenderer: RendererFactory;

  private camera: PerspectiveCamera | null = null;
  private scene: Scene | null = null;
  private renderer: WebGLRenderer | null = null;
  private computation: FlockComputation | null = null;
  private gpuCompute: GPUComputationRenderer | null = null;
  private velocityVariable: Variable | null = null;
  private positionVariable: Variable | null = null;
  private velocityUniforms: VelocityUniforms | null = null;
  private positionUniforms: PositionUniforms | null = null;
  private readonly drivers: FlockDrivers;
  // A recent copy of the state: the roles score it, a restored context resumes from it.
  private readonly state: StateReadback;
  private readonly roles: StrategicRoles;
  private firstRolePass: ReturnType<typeof setTimeout> | null = null;
  private rebuildRetry: ReturnType<typeof setTimeout> | null = null;
  // Set once the flock has given up; its message is in the window.
  failure: FlockFailure | null = null;

  private animationFrameId: number | null = null;
  // Frames the loop has run since the view was built.
  private framesRun = 0;
  // Which callbacks run a frame once the flock moves: a steady cadence rather than judder.
  private readonly pacer = new FramePacer();
  private lastFrameTime: number;
  private isResizing = false;
  private isHidden = false;
  private resizeTimer: ReturnType<typeof setTimeout> | null = null;
  private resizeObserver: ResizeObserver | null = null;
  private intersectionObserver: IntersectionObserver | null = null;
  // Until init has built camera, renderer and computation, and again after destroy, nothing may
  // start the loop: early size or visibility reports only record their state.
  private loopAllowed = false;
  private destroyed = false;

  // Ground height, set once by createScene; seeds the flock's starting layer.
  _groundY = 0;

  // The bird mesh (createBirds) and its uniforms; the state and role textures are bound into them.
  private birdMesh: Mesh<BirdGeometry, ShaderMaterial> | null = null;
  private birdUniforms: BirdUniforms | null = null;
  // Set once the renderer exists; while its context is lost the view leaves the GPU alone.
  private contextLoss: ContextLossWatch | null = null;
  private stopWatchingScheme: (() => void) | null = null;
  // Recorded by applyTheme, also before init.
  currentTheme = 'system';

  constructor(selector = '.flock', options: FlockOptions = {}) {
    const container = document.querySelector<HTMLElement>(selector);
    if (!container) throw new Error(`Flock container "${selector}" not found`);
    this.container = container;
    this.createRenderer = options.createRenderer ?? ((parameters) => new WebGLRenderer(parameters));
    this.state = new StateReadback({
      renderer: () => this.renderer,
      positionTarget: () => this.currentTarget(this.positionVariable),
      velocityTarget: () => this.currentTarget(this.velocityVariable),
    });
    this.roles = new StrategicRoles({
      state: this.state,
      roamingCenter: () => this.drivers.roamingCenter,
      now: () => performance.now(),
    });
    this.drivers = new FlockDrivers();
    this.lastFrameTime = performance.now();
    this.observeContainer();
  }

  // Builds everything in order and starts the loop; completes once the loop runs. A failure is
  // shown in the window and logged, then thrown.
  async init(): Promise<void> {
    try {
      await this.waitForContainerSize();
      await this.createScene();
      markStartup('renderer created');
      this.watchContext();
      // Computation, bird mesh and role texture.
      this.buildGpuState(null);
      markStartup('GPU state built');
      // Theme: sky, clear colour and bird colours follow the theme before the first frame.
      this.updateThemeColors();
      if (this.roles.rolesEnabled) {
        this.firstRolePass = setTimeout(() => {
          this.firstRolePass = null;
          this.roles.refreshRolesSync();
        }, FIRST_ROLE_PASS_MS);
      } else {
        this.roles.clearRoles();
      }
      this.watchColorScheme();
      this.loopAllowed = !this.destroyed;
      // A resize, a hidden view or a lost context reported meanwhile keeps the loop for its own
      // resume.
      if (this.loopAllowed && this.mayRun() && this.animationFrameId === null) {
        this.startLoop();
      }
    } catch (error) {
      const failure = asFlockFailure(error);
      if (!this.destroyed) this.giveUp(failure);
      throw failure;
    }
  }

  destroy(): void {
    this.destroyed = true;
    this.loopAllowed = false;
    this.stopLoop();
    if (this.resizeTimer !== null) {
      clearTimeout(this.resizeTimer);
      this.resizeTimer = null;
    }
    this.cancelFirstRolePass();
    this.cancelRebuildRetry();
    this.unobserveContainer();
    this.contextLoss?.dispose();
    this.contextLoss = null;
    this.stopWatchingScheme?.();
    this.stopWatchingScheme = null;
    this.drivers.dispose();
    this.disposeResources();
  }

  // Before init this only records the switch.
  setStrategicRolesEnabled(enabled: boolean): void {
    this.roles.setStrategicRolesEnabled(enabled);
  }

  get rolesEnabled(): boolean {
    return this.roles.rolesEnabled;
  }

  applyTheme(theme: string): void {
    this.currentTheme = theme;
    this.updateThemeColors();
    setThemeClass(document.body, theme);
  }

  // ---- set-up ----

  private waitForContainerSize(): Promise<Size> {
    return new Promise((resolve) => {
      const measure = (): void => {
        if (this.destroyed) return;
        const { width, height } = this.container.getBoundingClientRect();
        if (width > 0 && height > 0) resolve({ width, height });
        else requestAnimationFrame(measure);
      };
      measure();
    });
  }

  private async createScene(): Promise<void> {
    const { width, height } = await this.waitForContainerSize();
    const camera = new PerspectiveCamera(CAMERA_FOV, width / height, CAMERA_NEAR, CAMERA_FAR);
    camera.position.set(0, -bounds_HALF * 1.2 - 96, -bounds_HALF * 2);
    camera.lookAt(0, 0, 0);
    this.camera = camera;
    this._groundY = groundHeight(camera);

    this.scene = new Scene();
    this.scene.background = new Color(0xffffff);

    this.renderer ??= this.makeRenderer();
    this.configureRenderer(width, height);
    this.container.appendChild(this.renderer.domElement);
  }

  // Makes the canvas, its WebGL 2 context and the renderer ahead of init, while the settings are
  // still on their way: making the context is the longest part of the set-up. Nothing is shown
  // or drawn yet; init takes them up. What fails here init meets again, and reports.
  prepareRenderer(): void {
    if (this.renderer || this.destroyed) return;
    try {
      this.renderer = this.makeRenderer();
    } catch {
      // init tries again and says why it cannot
    }
  }

  private makeRenderer(): WebGLRenderer {
    const canvas = this.createCanvas();
    try {
      return this.createRenderer({
        canvas,
        preserveDrawingBuffer: false,
        antialias: false,
        powerPreference: 'high-performance',
        alpha: false,
      });
    } catch (error) {
      throw new FlockFailure('no-webgl2', error instanceof Error ? error.message : String(error));
    }
  }

  // The context requested here stays attached to the canvas and is the renderer's. three
  // renders only with WebGL 2: without it there is no flock.
  private createCanvas(): HTMLCanvasElement {
    const canvas = document.createElement('canvas');
    if (canvas.getContext('webgl2', CONTEXT_ATTRIBUTES)) return canvas;
    throw new FlockFailure('no-webgl2');
  }

  private configureRenderer(width: number, height: number): void {
    const renderer = this.renderer!;
    renderer.setClearColor(INITIAL_CLEAR_COLOR);
    renderer.setSize(width, height, false);
    // Set once; later resizes keep it.
    renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, PIXEL_RATIO_CAP));
    const style = renderer.domElement.style;
    style.width = '100%';
    style.height = '100%';
    style.display = 'block';
  }

  // Everything the view keeps on the GPU besides the renderer's own state: built by init, and
  // again on a restored context, then from `state` when there is one.
  private buildGpuState(state: FlockState | null): void {
    this.initComputation(state);
    markStartup('computation built');
    // Bird mesh: createBirds adds it to the scene and fills birdUniforms.
    this.createBirds();
    this.roles.createRoleTexture(this.birdUniforms);
  }

  // Frees what buildGpuState made. On a lost context the deletions reach no GPU, but three's
  // bookkeeping of them is closed all the same.
  private releaseGpuState(): void {
    try {
      this.state.release();
    } catch (error) {
      console.warn('Failed to free the state read-back buffers:', error);
    }
    if (this.birdMesh) {
      this.scene?.remove(this.birdMesh);
      this.birdMesh.geometry.dispose();
      this.birdMesh.material.dispose();
      this.birdMesh = null;
    }
    this.birdUniforms = null;
    this.computation?.dispose();
    this.computation = null;
    this.gpuCompute = null;
    this.velocityVariable = null;
    this.positionVariable = null;
    this.velocityUniforms = null;
    this.positionUniforms = null;
    this.roles.disposeRoleTexture();
  }

  // A helper that fails to initialise leaves no flock to run.
  private initComputation(state: FlockState | null): void {
    const computation = createFlockComputation(this.renderer!, this._groundY, Date.now());
    if (computation.error !== null) {
      computation.dispose();
      throw new FlockFailure('compute', computation.error);
    }
    this.computation = computation;
    this.gpuCompute = computation.gpuCompute;
    this.velocityVariable = computation.velocityVariable;
    this.positionVariable = computation.positionVariable;
    this.velocityUniforms = computation.velocityUniforms;
    this.positionUniforms = computation.positionUniforms;
    if (state) {
      writeVariableState(this.gpuCompute, this.positionVariable, state.positions);
      writeVariableState(this.gpuCompute, this.velocityVariable, state.velocities);
    }
  }

  // ---- bird mesh (createBirds) ----

  private createBirds(): void {
    const birds = createBirds(this.scene!);
    this.birdMesh = birds.mesh;
    this.birdUniforms = birds.uniforms;
  }

  // ---- lost and restored GPU context ----

  private watchContext(): void {
    this.contextLoss = new ContextLossWatch(this.renderer!.domElement, {
      lost: () => this.handleContextLost(),
      restored: () => this.handleContextRestored(),
    });
  }

  // Nothing may draw or compute until the context is back; the GPU objects are gone with it.
  private handleContextLost(): void {
    this.stopLoop();
    this.cancelFirstRolePass();
    this.cancelRebuildRetry();
    this.releaseGpuState();
  }

  // Rebuilds the flock on the new context from the last state read back (at most about a
  // second old), then the roles and the theme again. A failed rebuild is tried once more; a
  // second failure leaves the message in the window.
  private handleContextRestored(retried = false): void {
    if (this.destroyed || this.failure || !this.renderer || !this.scene || this.contextLoss?.isLost) return;
    try {
      this.buildGpuState(usableState(this.state.positions, this.state.velocities));
      this.updateThemeColors();
      if (this.roles.rolesEnabled) this.roles.refreshRolesSync();
      else this.roles.clearRoles();
    } catch (error) {
      this.releaseGpuState();
      if (retried) {
        const detail = error instanceof FlockFailure ? error.detail || error.message : error instanceof Error ? error.message : String(error);
        this.giveUp(new FlockFailure('rebuild', detail));
        return;
      }
      console.warn('Failed to rebuild the flock on the restored GPU context; trying once more:', error);
      this.rebuildRetry = setTimeout(() => {
        this.rebuildRetry = null;
        this.handleContextRestored(true);
      }, REBUILD_RETRY_MS);
      return;
    }
    this.resumeLoop();
  }

  private cancelRebuildRetry(): void {
    if (this.rebuildRetry === null) return;
    clearTimeout(this.rebuildRetry);
    this.rebuildRetry = null;
  }

  // No flock from here on: the loop stays stopped and the window says why.
  private giveUp(failure: FlockFailure): void {
    this.failure = failure;
    this.loopAllowed = false;
    this.stopLoop();
    showFlockFailure(this.container, failure);
  }

  // ---- theme (updateThemeColors, watchColorScheme) ----

  // Safe before init: whatever does not exist yet is skipped.
  private updateThemeColors(): void {
    const targets = { scene: this.scene, birdUniforms: this.birdUniforms, renderer: this.renderer };
    paintTheme(targets, themeColors(isDarkTheme(this.currentTheme)));
  }

  // Follows the system's light or dark preference for the document's lifetime, whatever the
  // theme: a pinned theme simply repaints the same colours.
  private watchColorScheme(): void {
    this.stopWatchingScheme = watchSystemScheme(() => this.updateThemeColors());
  }

  // ---- frame loop ----

  // The very first frame shows the seeded flock as it stands: it needs only the birds' program.
  // The compute passes' programs (up to seconds to build on a busy software rasteriser) are
  // built by the first step, which waits STILL_FRAMES frames: the engine puts a WebGL frame on
  // the screen only once the page's next frame has begun, so the birds are shown before it.
  // From then on a frame draws and then steps, and the birds show the state the last frame's
  // step read, not the one it wrote: that step's passes still run when the next frame begins
  // (beside the engine putting the frame on the screen), and a draw of what they write would
  // wait for them, then run its vertex stage on the page's thread with nothing beside it. The
  // same steps and pictures; a state is drawn two frames after the step that wrote it.
  private readonly frame = (timestamp: number): void => {
    this.animationFrameId = requestAnimationFrame(this.frame);
    if (this.framesRun > STILL_FRAMES && !this.pacer.shouldRun(timestamp)) return;
    const frame = this.framesRun++;
    if (frame === 0) {
      this.bindStateTextures();
      // Built apart from the draw, for the start-up marks.
      if (this.renderer && this.scene && this.camera && !this.contextLoss?.isLost) this.renderer.compile(this.scene, this.camera);
      markStartup('bird program');
      this.renderFrame();
      markStartup('first frame drawn');
    } else if (frame === STILL_FRAMES) {
      if (!this.contextLoss?.isLost) this.computation?.compilePrograms(markStartup);
      this.simulationStep(timestamp, markStartup);
      markStartup('first step');
      this.renderFrame();
      markStartup('first step drawn');
      reportStartup();
    } else if (frame > STILL_FRAMES) {
      this.renderFrame();
      this.simulationStep(timestamp);
    }
  };

  private startLoop(): void {
    this.pacer.restart();
    this.frame(performance.now());
  }

  private stopLoop(): void {
    if (this.animationFrameId === null) return;
    cancelAnimationFrame(this.animationFrameId);
    this.animationFrameId = null;
  }

  private renderFrame(): void {
    if (this.contextLoss?.isLost) return;
    if (this.renderer && this.scene && this.camera) this.renderer.render(this.scene, this.camera);
  }

  // Whether anything keeps the loop paused: a resize or scroll, a hidden view, a lost context.
  private mayRun(): boolean {
    return !this.isResizing && !this.isHidden && !this.contextLoss?.isLost;
  }

  // The only restart after a pause; the pause does not count as elapsed time.
  private resumeLoop(): void {
    if (!this.loopAllowed || !this.mayRun() || this.animationFrameId !== null) return;
    this.lastFrameTime = performance.now();
    this.startLoop();
  }

  private cancelFirstRolePass(): void {
    if (this.firstRolePass === null) return;
    clearTimeout(this.firstRolePass);
    this.firstRolePass = null;
  }

  // One frame of the world: drivers, one compute step; the state it reads goes to the birds
  // (see the frame loop). `mark` hears of each pass drawn, for the start-up marks.
  private simulationStep(now: number, mark?: (name: string) => void): void {
    const dt = Math.min((now - this.lastFrameTime) / 1000, 1);
    this.lastFrameTime = now;
    if (!this.computation || !this.velocityUniforms || !this.positionUniforms) return;
    this.drivers.update(now, dt, this.velocityUniforms, this.positionUniforms);
    this.bindStateTextures();
    this.computation.step(mark);
    this.state.update(now);
    this.roles.updateStrategicRoles();
  }

  private currentTarget(variable: Variable | null): WebGLRenderTarget | null {
    return this.gpuCompute && variable ? this.gpuCompute.getCurrentRenderTarget(variable) : null;
  }

  private bindStateTextures(): void {
    const position = this.birdUniforms?.['PositionTexture'];
    const velocity = this.birdUniforms?.['VeloctiyTexture'];
    const positionTarget = this.currentTarget(this.positionVariable);
    const velocityTarget = this.currentTarget(this.velocityVariable);
    if (position && positionTarget) position.value = positionTarget.texture;
    if (velocity && velocityTarget) velocity.value = velocityTarget.texture;
  }

  // ---- size, scroll and visibility ----

  private observeContainer(): void {
    if (typeof ResizeObserver !== 'undefined') {
      this.resizeObserver = new ResizeObserver((entries) => {
        for (const entry of entries) {
          const { width, height } = entry.contentRect;
          if (width > 0 && height > 0) this.handleResize(width, height);
        }
      });
      this.resizeObserver.observe(this.container);
    } else {
      console.warn('ResizeObserver not supported, falling back to window resize');
      window.addEventListener('resize', this.handleWindowResize);
    }

    window.addEventListener('scroll', this.handleScroll, { passive: true });

    if (typeof IntersectionObserver !== 'undefined') {
      this.intersectionObserver = new IntersectionObserver(this.handleIntersection, {
        threshold: VISIBILITY_THRESHOLD,
      });
      this.intersectionObserver.observe(this.container);
    }
  }

  private unobserveContainer(): void {
    if (this.resizeObserver) {
      this.resizeObserver.disconnect();
      this.resizeObserver = null;
    } else {
      window.removeEventListener('resize', this.handleWindowResize);
    }
    if (this.intersectionObserver) {
      this.intersectionObserver.disconnect();
      this.intersectionObserver = null;
    }
    window.removeEventListener('scroll', this.handleScroll);
  }

  private readonly handleWindowResize = (): void => {
    const { width, height } = this.container.getBoundingClientRect();
    this.handleResize(width || FALLBACK_WIDTH, height || FALLBACK_HEIGHT);
  };

  // Stops the loop and draws one frame at the new size; the loop resumes after the debounce.
  private handleResize(width: number, height: number): void {
    this.isResizing = true;
    this.stopLoop();
    if (this.camera && this.renderer) {
      this.camera.aspect = width / height;
      this.camera.updateProjectionMatrix();
      this.renderer.setSize(width, height, false);
      this.renderFrame();
    }
    // Armed even before the scene exists, so an early report cannot leave isResizing set.
    this.restartResizeTimer();
  }

  private readonly handleScroll = (): void => {
    this.isResizing = true;
    this.stopLoop();
    this.restartResizeTimer();
  };

  // Resize and scroll share this timer: the loop resumes after the last of either.
  private restartResizeTimer(): void {
    if (this.resizeTimer !== null) clearTimeout(this.resizeTimer);
    this.resizeTimer = setTimeout(() => {
      this.resizeTimer = null;
      this.isResizing = false;
      this.resumeLoop();
    }, RESIZE_DEBOUNCE_MS);
  }

  private readonly handleIntersection = (entries: IntersectionObserverEntry[]): void => {
    for (const entry of entries) {
      if (entry.target !== this.container) continue;
      if (entry.isIntersecting) {
        this.isHidden = false;
        this.resumeLoop();
      } else {
        this.isHidden = true;
        this.stopLoop();
      }
    }
  };

  // ---- teardown ----

  // Everything made with the renderer goes before the renderer: three's dispose() forgets its
  // table of GL handles, and whatever is disposed after it is never deleted from the GPU.
  private disposeResources(): void {
    this.releaseGpuState();
    this.scene?.traverse((object) => {
      const mesh = object as Partial<Mesh>;
      mesh.geometry?.dispose();
      const material = mesh.material as Material | Material[] | undefined;
      if (Array.isArray(material)) material.forEach((m) => m.dispose());
      else material?.dispose();
    });
    if (this.renderer) {
      deleteRemainingPrograms(this.renderer);
      this.renderer.dispose();
      // three keeps a few objects of its own for the renderer's life (scratch framebuffers,
      // placeholder textures) and never deletes them; giving up the context frees those too.
      this.renderer.forceContextLoss();
      this.renderer.domElement.remove();
    }
    this.scene = null;
    this.camera = null;
    this.renderer = null;
  }
}

// Programs whose materials nobody disposes (three's compute helper keeps its copy program for its
// whole life) stay in the renderer's cache; with the renderer going they go too.
function deleteRemainingPrograms(renderer: WebGLRenderer): void {
  for (const program of renderer.info?.programs ?? []) program.destroy();
}
