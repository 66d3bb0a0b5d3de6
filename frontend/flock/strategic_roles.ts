// The strategic-roles overlay: the role texture the bird shader reads, and its refresh from
// read-backs of the GPU state. Where WebGL2 allows, a refresh reads the state into two
// pixel-pack buffers at the end of a frame and copies them out two frames later, so the frame
// loop never waits for the GPU; otherwise, and as the fallback, it reads synchronously.
import {
  ClampToEdgeWrapping,
  DataTexture,
  NearestFilter,
  NoColorSpace,
  RGBAFormat,
  UnsignedByteType,
  Vector3,
  type IUniform,
  type WebGLRenderTarget,
  type WebGLRenderer,
} from 'three';
import { ROLE_REFRESH_DISTANCE, ROLE_REFRESH_FRAMES, TEXTURE_WIDTH } from './constants';
import { RoleChooser, assignFallbackRoles, clearRoleChannels, isAllZero } from './role_assignment';

const STATE_FLOATS = TEXTURE_WIDTH * TEXTURE_WIDTH * 4;
const PBO_BYTES = STATE_FLOATS * Float32Array.BYTES_PER_ELEMENT;
// Frames between issuing a read into the pixel-pack buffers and copying them out: no fence is
// used, the wait stands in for one.
const READBACK_LATENCY = 2;

// What the roles need from the flock view.
export interface RoleHost {
  renderer(): WebGLRenderer | null;
  // The render targets the latest compute step wrote.
  positionTarget(): WebGLRenderTarget | null;
  velocityTarget(): WebGLRenderTarget | null;
  roamingCenter(): Vector3;
}

function isWebGl2(gl: unknown): gl is WebGL2RenderingContext {
  return typeof WebGL2RenderingContext !== 'undefined' && gl instanceof WebGL2RenderingContext;
}

export class StrategicRoles {
  rolesEnabled = true;
  roleTexture: DataTexture | null = null;
  roleData: Uint8Array | null = null;
  readonly positionReadback = new Float32Array(STATE_FLOATS);
  readonly velocityReadback = new Float32Array(STATE_FLOATS);
  positionPbo: WebGLBuffer | null = null;
  velocityPbo: WebGLBuffer | null = null;
  readbackPending = false;
  framesSinceReadback = 0;
  framesSinceRoleRefresh = 0;
  readonly lastRoleRefreshCenter = new Vector3(0, 0, 0);
  private readonly chooser = new RoleChooser();

  constructor(private readonly host: RoleHost) {}

  // Before the texture exists this only records the switch.
  setStrategicRolesEnabled(enabled: boolean): void {
    this.rolesEnabled = enabled;
    if (!this.roleTexture) return;
    if (enabled) this.refreshRolesSync();
    else this.clearRoles();
  }

  createRoleTexture(birdUniforms: Record<string, IUniform> | null): void {
    this.roleData = new Uint8Array(STATE_FLOATS);
    const texture = new DataTexture(this.roleData, TEXTURE_WIDTH, TEXTURE_WIDTH, RGBAFormat, UnsignedByteType);
    texture.minFilter = NearestFilter;
    texture.magFilter = NearestFilter;
    texture.wrapS = ClampToEdgeWrapping;
    texture.wrapT = ClampToEdgeWrapping;
    texture.generateMipmaps = false;
    texture.flipY = false;
    texture.colorSpace = NoColorSpace;
    this.roleTexture = texture;
    clearRoleChannels(this.roleData, 255);
    texture.needsUpdate = true;
    const strategic = birdUniforms?.['StrategicTexture'];
    if (strategic) strategic.value = texture;
  }

  createPixelPackBuffers(): void {
    const renderer = this.host.renderer();
    if (!renderer) return;
    const gl = renderer.getContext();
    if (!isWebGl2(gl)) {
      console.warn('PBO readbacks are disabled: WebGL2 context not available.');
      return;
    }
    try {
      this.positionPbo = this.createPixelPackBuffer(gl);
      this.velocityPbo = this.createPixelPackBuffer(gl);
      gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
      console.info('WebGL2 PBOs initialized successfully for asynchronous readbacks.');
    } catch (error) {
      console.warn('Failed to initialize PBOs, falling back to synchronous path:', error);
      this.positionPbo = null;
      this.velocityPbo = null;
    }
  }

  private createPixelPackBuffer(gl: WebGL2RenderingContext): WebGLBuffer {
    const buffer = gl.createBuffer();
    if (!buffer) throw new Error('createBuffer returned no buffer');
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, buffer);
    gl.bufferData(gl.PIXEL_PACK_BUFFER, PBO_BYTES, gl.STREAM_READ);
    return buffer;
  }

  // The last action of every frame step, after the new state is bound for drawing.
  updateStrategicRoles(): void {
    if (!this.rolesEnabled) {
      this.readbackPending = false;
      this.clearRoles();
      return;
    }
    const center = this.host.roamingCenter();
    const travelled = center.distanceTo(this.lastRoleRefreshCenter);

    // No counting while a read is in flight.
    if (this.positionPbo && this.readbackPending) {
      this.framesSinceReadback++;
      if (this.framesSinceReadback >= READBACK_LATENCY) this.finishRoleReadback();
      return;
    }

    this.framesSinceRoleRefresh++;
    if (this.framesSinceRoleRefresh >= ROLE_REFRESH_FRAMES || travelled > ROLE_REFRESH_DISTANCE) {
      this.framesSinceRoleRefresh = 0;
      this.lastRoleRefreshCenter.copy(center);
      if (this.positionPbo && this.velocityPbo) this.startRoleReadback();
      else this.refreshRolesSync();
    }
  }

  startRoleReadback(): void {
    const renderer = this.host.renderer();
    if (!renderer || !this.positionPbo || !this.velocityPbo) return;
    const positionTarget = this.host.positionTarget();
    const velocityTarget = this.host.velocityTarget();
    if (!positionTarget || !velocityTarget) return;
    const previous = renderer.getRenderTarget();
    try {
      const gl = renderer.getContext() as WebGL2RenderingContext;
      try {
        this.readIntoBuffer(renderer, gl, positionTarget, this.positionPbo);
        this.readIntoBuffer(renderer, gl, velocityTarget, this.velocityPbo);
      } finally {
        gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
        renderer.setRenderTarget(previous);
      }
      this.readbackPending = true;
      this.framesSinceReadback = 0;
    } catch (error) {
      console.warn('Async PBO readback failed to initiate, falling back to sync:', error);
      this.readbackPending = false;
      this.refreshRolesSync();
    }
  }

  private readIntoBuffer(
    renderer: WebGLRenderer,
    gl: WebGL2RenderingContext,
    target: WebGLRenderTarget,
    buffer: WebGLBuffer,
  ): void {
    renderer.setRenderTarget(target);
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, buffer);
    gl.readPixels(0, 0, TEXTURE_WIDTH, TEXTURE_WIDTH, gl.RGBA, gl.FLOAT, 0);
  }

  finishRoleReadback(): void {
    const renderer = this.host.renderer();
    if (!renderer || !this.positionPbo || !this.velocityPbo) {
      this.readbackPending = false;
      return;
    }
    try {
      const gl = renderer.getContext() as WebGL2RenderingContext;
      try {
        gl.bindBuffer(gl.PIXEL_PACK_BUFFER, this.positionPbo);
        gl.getBufferSubData(gl.PIXEL_PACK_BUFFER, 0, this.positionReadback);
        gl.bindBuffer(gl.PIXEL_PACK_BUFFER, this.velocityPbo);
        gl.getBufferSubData(gl.PIXEL_PACK_BUFFER, 0, this.velocityReadback);
      } finally {
        gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
      }
      this.readbackPending = false;
      if (isAllZero(this.positionReadback) || isAllZero(this.velocityReadback)) {
        console.warn('PBO readback data appears invalid, using fallback');
        this.assignFallbackRoles();
        return;
      }
      this.assignFromReadback();
    } catch (error) {
      console.warn('Asynchronous readback retrieval failed, using fallback:', error);
      this.readbackPending = false;
      this.refreshRolesSync();
    }
  }

  // The first pass, the pass on switching the roles on, and the fallback: waits for the GPU.
  refreshRolesSync(): void {
    if (!this.rolesEnabled) {
      this.clearRoles();
      return;
    }
    try {
      const positionTarget = this.host.positionTarget();
      const velocityTarget = this.host.velocityTarget();
      if (!positionTarget || !velocityTarget) {
        console.warn('GPU textures not available, using fallback');
        this.assignFallbackRoles();
        return;
      }
      try {
        const renderer = this.host.renderer()!;
        renderer.readRenderTargetPixels(positionTarget, 0, 0, TEXTURE_WIDTH, TEXTURE_WIDTH, this.positionReadback);
        renderer.readRenderTargetPixels(velocityTarget, 0, 0, TEXTURE_WIDTH, TEXTURE_WIDTH, this.velocityReadback);
      } catch (error) {
        console.warn('Failed to read GPU data, using fallback:', error);
        this.assignFallbackRoles();
        return;
      }
      if (isAllZero(this.positionReadback) || isAllZero(this.velocityReadback)) {
        console.warn('GPU data appears invalid, using fallback');
        this.assignFallbackRoles();
        return;
      }
      this.assignFromReadback();
    } catch (error) {
      console.warn('Failed to update strategic birds, using fallback assignment:', error);
      this.assignFallbackRoles();
    }
  }

  // Scores the birds against the roaming centre as it is now; alpha stays as it was.
  private assignFromReadback(): void {
    if (!this.roleData) return;
    clearRoleChannels(this.roleData);
    this.chooser.choose(this.positionReadback, this.velocityReadback, this.host.roamingCenter(), this.roleData);
    this.flagUpload();
  }

  assignFallbackRoles(): void {
    if (!this.roleData) return;
    assignFallbackRoles(this.roleData);
    this.flagUpload();
  }

  clearRoles(): void {
    if (!this.roleData) return;
    clearRoleChannels(this.roleData, 1);
    this.flagUpload();
  }

  private flagUpload(): void {
    if (this.roleTexture) this.roleTexture.needsUpdate = true;
  }

  // Deletes the pixel-pack buffers through the renderer's context; throws what that throws.
  disposePixelPackBuffers(renderer: WebGLRenderer): void {
    const gl = renderer.getContext() as WebGL2RenderingContext;
    if (this.positionPbo) gl.deleteBuffer(this.positionPbo);
    if (this.velocityPbo) gl.deleteBuffer(this.velocityPbo);
    this.positionPbo = null;
    this.velocityPbo = null;
    this.readbackPending = false;
  }

  disposeRoleTexture(): void {
    this.roleTexture?.dispose();
    this.roleTexture = null;
    this.roleData = null;
  }
}
