// Reads float render targets back without making a frame wait for it: the pixels go into
// pixel-pack buffers, and they are copied out in a later frame, once a fence says the GPU has
// written them.
import type { WebGLRenderTarget, WebGLRenderer } from 'three';

export class TargetReadback {
  // One array per target, RGBA floats, filled by collect().
  readonly data: Float32Array[];
  private fence: WebGLSync | null = null;

  private constructor(
    private readonly gl: WebGL2RenderingContext,
    private readonly buffers: WebGLBuffer[],
    private readonly sizes: readonly { width: number; height: number }[],
  ) {
    this.data = sizes.map(({ width, height }) => new Float32Array(width * height * 4));
  }

  // Null when the context has no pixel-pack buffers or fences; throws what creating them throws.
  static create(renderer: WebGLRenderer, sizes: readonly { width: number; height: number }[]): TargetReadback | null {
    const gl = renderer.getContext() as WebGL2RenderingContext;
    if (typeof gl.fenceSync !== 'function' || typeof gl.getBufferSubData !== 'function') return null;
    const buffers: WebGLBuffer[] = [];
    try {
      for (const { width, height } of sizes) {
        const buffer = gl.createBuffer();
        if (!buffer) throw new Error('createBuffer returned no buffer');
        buffers.push(buffer);
        gl.bindBuffer(gl.PIXEL_PACK_BUFFER, buffer);
        gl.bufferData(gl.PIXEL_PACK_BUFFER, width * height * 4 * Float32Array.BYTES_PER_ELEMENT, gl.STREAM_READ);
      }
    } catch (error) {
      for (const buffer of buffers) gl.deleteBuffer(buffer);
      throw error;
    } finally {
      gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
    }
    return new TargetReadback(gl, buffers, sizes);
  }

  get pending(): boolean {
    return this.fence !== null;
  }

  // Starts reading `targets` (one per size given at creation, in that order).
  start(renderer: WebGLRenderer, targets: readonly WebGLRenderTarget[]): void {
    const gl = this.gl;
    const previous = renderer.getRenderTarget();
    try {
      targets.forEach((target, i) => {
        renderer.setRenderTarget(target);
        gl.bindBuffer(gl.PIXEL_PACK_BUFFER, this.buffers[i]!);
        gl.readPixels(0, 0, this.sizes[i]!.width, this.sizes[i]!.height, gl.RGBA, gl.FLOAT, 0);
      });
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
      this.buffers.forEach((buffer, i) => {
        gl.bindBuffer(gl.PIXEL_PACK_BUFFER, buffer);
        gl.getBufferSubData(gl.PIXEL_PACK_BUFFER, 0, this.data[i]!);
      });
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
    for (const buffer of this.buffers) this.gl.deleteBuffer(buffer);
    this.buffers.length = 0;
  }

  private dropFence(): void {
    if (this.fence) this.gl.deleteSync(this.fence);
    this.fence = null;
  }
}
