// A uniform buffer that a program reads as a named uniform block, filled on the GPU from a float
// render target (a read into a pixel-pack buffer, which the block then reads, so the values are
// the target's own, bit for bit) or from data on the CPU.
import type { ShaderMaterial, WebGLRenderTarget, WebGLRenderer } from 'three';
import { buildProgram, programOf } from './program_build';

export class UniformBlock {
  private readonly gl: WebGL2RenderingContext;
  private readonly buffer: WebGLBuffer | null;
  private readonly bound = new WeakSet<WebGLProgram>();

  // Null where the context cannot hold a block of `bytes` (WebGL 2 promises 16 KB). Blocks take
  // binding points from the last one down (`fromTop` 0, 1 …): three gives its own uniform groups
  // the lowest free ones.
  static create(renderer: WebGLRenderer, name: string, bytes: number, fromTop: number): UniformBlock | null {
    const gl = renderer.getContext() as WebGL2RenderingContext;
    const room = Number(gl.getParameter(gl.MAX_UNIFORM_BLOCK_SIZE));
    const bindingPoint = Number(gl.getParameter(gl.MAX_UNIFORM_BUFFER_BINDINGS)) - 1 - fromTop;
    return room >= bytes && bindingPoint >= 0 ? new UniformBlock(renderer, gl, name, bytes, bindingPoint) : null;
  }

  private constructor(
    private readonly renderer: WebGLRenderer,
    gl: WebGL2RenderingContext,
    readonly name: string,
    bytes: number,
    private readonly bindingPoint: number,
  ) {
    this.gl = gl;
    this.buffer = gl.createBuffer();
    gl.bindBuffer(gl.UNIFORM_BUFFER, this.buffer);
    gl.bufferData(gl.UNIFORM_BUFFER, bytes, gl.DYNAMIC_COPY);
    gl.bindBuffer(gl.UNIFORM_BUFFER, null);
  }

  // Copies what `target` holds (RGBA floats) into the buffer, or its first `rows` rows.
  copyFrom(target: WebGLRenderTarget, rows = target.height): void {
    const gl = this.gl;
    const previous = this.renderer.getRenderTarget();
    this.renderer.setRenderTarget(target);
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, this.buffer);
    gl.readPixels(0, 0, target.width, rows, gl.RGBA, gl.FLOAT, 0);
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
    this.renderer.setRenderTarget(previous);
  }

  upload(data: Float32Array): void {
    const gl = this.gl;
    gl.bindBuffer(gl.UNIFORM_BUFFER, this.buffer);
    gl.bufferSubData(gl.UNIFORM_BUFFER, 0, data);
    gl.bindBuffer(gl.UNIFORM_BUFFER, null);
  }

  // Before a draw of `material` into `target`: its program reads the buffer. A program three
  // has not made yet is built first, as its first draw would read whatever binding point 0
  // holds. (Three makes one program per material for every float target without depth, which
  // are all the compute passes draw into.)
  bindFor(material: ShaderMaterial, target: WebGLRenderTarget): void {
    const gl = this.gl;
    let program = programOf(this.renderer, material);
    if (!program) {
      buildProgram(this.renderer, material, target);
      program = programOf(this.renderer, material);
    }
    if (program && !this.bound.has(program)) {
      const index = gl.getUniformBlockIndex(program, this.name);
      if (index !== gl.INVALID_INDEX) gl.uniformBlockBinding(program, index, this.bindingPoint);
      this.bound.add(program);
    }
    gl.bindBufferBase(gl.UNIFORM_BUFFER, this.bindingPoint, this.buffer);
  }

  dispose(): void {
    this.gl.deleteBuffer(this.buffer);
  }
}
