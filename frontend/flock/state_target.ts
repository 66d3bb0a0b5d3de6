// One of the flock's two states as a single target with two textures, velocity first and
// position second, so that one pass can write a whole state. The textures stay the compute
// helper's: its own targets go on reading and writing them, and this target adds only a
// framebuffer. Three counts and frees such shared textures once, whichever target goes first,
// as long as the helper's targets were set up before this one (its init() does that).
import { WebGLRenderTarget, type WebGLRenderer } from 'three';

export function stateTarget(renderer: WebGLRenderer, velocity: WebGLRenderTarget, position: WebGLRenderTarget): WebGLRenderTarget {
  const target = new WebGLRenderTarget(velocity.width, velocity.height, { count: 2, depthBuffer: false });
  target.textures = [velocity.texture, position.texture];
  // Setting the framebuffer up gives both textures new, empty storage: done here, so that the
  // caller writes the state after it, not at some later first use.
  renderer.initRenderTarget(target);
  return target;
}
