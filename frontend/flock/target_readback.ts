// Reads a float render target back without making a frame wait for it: the pixels go into a
// pixel-pack buffer, and they are copied out in a later frame, once a fence says the GPU has
// written them.
import type { WebGLRenderTarget, WebGLRenderer } from 'three';

export class TargetReadback {
  // RGBA floats, filled by collect().
  readonly data: Float32Array;
  private fence: WebGLSync | null = null;

  private constructor(
    private readonly gl: WebGL2RenderingContext,
    private buffer: WebGLBuffer | null,
    private readonly width: number,
    private readonly height: number,
  ) {
    this.data = new Float32Array(width * height * 4);
  }

  // Null when the context has no pixel-pack buffers or fences; throws what creating one throws.
  static create(renderer: WebGLRenderer, width: number, height: number): TargetReadback | null {
    const gl = renderer.getContext() as WebGL2RenderingContext;
    if (typeof gl.fenceSync !== 'function' || typeof gl.getBufferSubData !== 'function') return null;
    const buffer = gl.createBuffer();
    if (!buffer) throw new Error('createBuffer returned no buffer');
    try {
      gl.bindBuffer(gl.PIXEL_PACK_BUFFER, buffer);
      gl.bufferData(gl.PIXEL_PACK_BUFFER, width * height * 4 * Float32Array.BYTES_PER_ELEMENT, gl.STREAM_READ);
    } catch (error) {
      gl.deleteBuffer(buffer);
      throw error;
    } finally {
      gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
    }
    return new TargetReadback(gl, buffer, width, height);
  }

  get pending(): boolean {
    return this.fence !== null;
  }

  // Starts reading `target`, which has the size given at creation.
  start(renderer: WebGLRenderer, target: WebGLRenderTarget): void {
    const gl = this.gl;
    const previous = renderer.getRenderTarget();
    try {
      renderer.setRenderTarget(target);
      gl.bindBuffer(gl.PIXEL_PACK_BUFFER, this.buffer);
      gl.readPixels(0, 0, this.width, this.height, gl.RGBA, gl.FLOAT, 0);
    } finally {
      gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
      renderer.setRenderTarget(previous);
    }
    this.fence = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl.flush();
  }

  // Copies the pixels into `data` once the GPU has written them; false while it has not.
  collect(): boolean {
    const gl = this.gl;
    if (!this.fence || gl.getSyncParameter(this.fence, gl.SYNC_STATUS) !== gl.SIGNALED) return false;
    this.dropFence();
    try {
      gl.bindBuffer(gl.PIXEL_PACK_BUFFER, this.buffer);
      gl.getBufferSubData(gl.PIXEL_PACK_BUFFER, 0, this.data);
    } finally {
      gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
    }
    return true;
  }

  // Forgets a read in flight.
  cancel(): void {
    this.dropFence();
  }

  dispose(): void {
    this.dropFence();
    if (this.buffer) this.gl.deleteBuffer(this.buffer);
    this.buffer = null;
  }

  private dropFence(): void {
    if (this.fence) this.gl.deleteSync(this.fence);
    this.fence = null;
  }
}
