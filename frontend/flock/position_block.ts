// The positions of a flock state in a uniform buffer, for programs that declare the
// BirdPositions block (position_block.glsl). The state's render target is read into the buffer
// on the GPU (a read into a pixel-pack buffer, which the block then reads), so the values are
// the state's own, bit for bit.
import type { ShaderMaterial, WebGLRenderTarget, WebGLRenderer } from 'three';
import { BIRD_COUNT, TEXTURE_WIDTH } from './constants';
import { buildProgram, programOf } from './program_build';

export const POSITION_BLOCK = 'BirdPositions';
const BLOCK_BYTES = BIRD_COUNT * 4 * Float32Array.BYTES_PER_ELEMENT;

// The definitions a program that reads the block needs, or, without a block, those that keep
// it on the texture.
export function positionBlockDefines(block: PositionBlock | null): Record<string, string> {
  return block ? { POSITION_BLOCK_BIRDS: String(BIRD_COUNT) } : { POSITIONS_FROM_TEXTURE: '' };
}

export class PositionBlock {
  private readonly gl: WebGL2RenderingContext;
  private readonly buffer: WebGLBuffer | null;
  // The last binding point: three gives its own uniform groups the lowest free ones.
  private readonly bindingPoint: number;
  private readonly bound = new WeakSet<WebGLProgram>();

  // Null where the context cannot hold the block (WebGL 2 promises 16 KB; it takes 64).
  static create(renderer: WebGLRenderer): PositionBlock | null {
    const gl = renderer.getContext() as WebGL2RenderingContext;
    const room = Number(gl.getParameter(gl.MAX_UNIFORM_BLOCK_SIZE));
    return room >= BLOCK_BYTES ? new PositionBlock(renderer, gl) : null;
  }

  private constructor(
    private readonly renderer: WebGLRenderer,
    gl: WebGL2RenderingContext,
  ) {
    this.gl = gl;
    this.bindingPoint = Number(gl.getParameter(gl.MAX_UNIFORM_BUFFER_BINDINGS)) - 1;
    this.buffer = gl.createBuffer();
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, this.buffer);
    gl.bufferData(gl.PIXEL_PACK_BUFFER, BLOCK_BYTES, gl.DYNAMIC_COPY);
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
  }

  // Copies the positions `target` holds (RGBA floats, one texel per bird) into the buffer.
  copyFrom(target: WebGLRenderTarget): void {
    const gl = this.gl;
    const previous = this.renderer.getRenderTarget();
    this.renderer.setRenderTarget(target);
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, this.buffer);
    gl.readPixels(0, 0, TEXTURE_WIDTH, TEXTURE_WIDTH, gl.RGBA, gl.FLOAT, 0);
    gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
    this.renderer.setRenderTarget(previous);
  }

  // Before a draw of `material` into `target`: its program reads the buffer. A program three
  // has not made yet is built first, as its first draw would read whatever binding point 0
  // holds. (Three makes one program per material for every float target without depth, which
  // are all this pass draws into.)
  bindFor(material: ShaderMaterial, target: WebGLRenderTarget): void {
    const gl = this.gl;
    let program = programOf(this.renderer, material);
    if (!program) {
      buildProgram(this.renderer, material, target);
      program = programOf(this.renderer, material);
    }
    if (program && !this.bound.has(program)) {
      const index = gl.getUniformBlockIndex(program, POSITION_BLOCK);
      if (index !== gl.INVALID_INDEX) gl.uniformBlockBinding(program, index, this.bindingPoint);
      this.bound.add(program);
    }
    gl.bindBufferBase(gl.UNIFORM_BUFFER, this.bindingPoint, this.buffer);
  }

  dispose(): void {
    this.gl.deleteBuffer(this.buffer);
  }
}
