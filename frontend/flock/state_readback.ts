// A recent copy of the flock's state (positions and velocities) on the CPU, taken without making
// a frame wait: every half second, or sooner when asked, both state targets are read into
// pixel-pack buffers and collected in a later frame, once their fences say the GPU wrote them.
// The roles score the birds from it, and a flock rebuilt after a lost GPU context resumes from
// it. A read that fails is tried again later, with back-off.
import type { WebGLRenderTarget, WebGLRenderer } from 'three';
import { Backoff } from './backoff';
import { BIRD_COUNT, TEXTURE_WIDTH } from './constants';
import { TargetReadback } from './target_readback';

// Between the starts of two periodic reads: with a read taking a frame or two, the copy is
// never more than about 0.6 s old.
export const STATE_READBACK_INTERVAL_MS = 500;
// After a failed read: the first retry waits this long, each further one twice as long.
export const STATE_RETRY_FIRST_MS = 1000;
export const STATE_RETRY_LONGEST_MS = 30_000;

const STATE_FLOATS = BIRD_COUNT * 4;

// What the read-back needs from the flock view.
export interface StateSource {
  renderer(): WebGLRenderer | null;
  // The render targets the latest compute step wrote.
  positionTarget(): WebGLRenderTarget | null;
  velocityTarget(): WebGLRenderTarget | null;
}

export class StateReadback {
  // RGBA per bird, 64 × 64 texels; zeros until the first read.
  readonly positions = new Float32Array(STATE_FLOATS);
  readonly velocities = new Float32Array(STATE_FLOATS);
  // When the state in the arrays was current, on the view clock; null before the first read.
  takenAt: number | null = null;
  // Counts the reads taken up; a reader compares it with the value it saw before asking.
  generation = 0;

  private position: TargetReadback | null = null;
  private velocity: TargetReadback | null = null;
  private startedAt = -Infinity;
  private asked = false;
  private readonly backoff = new Backoff(STATE_RETRY_FIRST_MS, STATE_RETRY_LONGEST_MS);
  private readonly scratch = { positions: new Float32Array(STATE_FLOATS), velocities: new Float32Array(STATE_FLOATS) };

  constructor(private readonly source: StateSource) {}

  get pending(): boolean {
    return Boolean(this.position?.pending || this.velocity?.pending);
  }

  // Whether the last read failed; the next is due after the back-off.
  get failing(): boolean {
    return this.backoff.failing;
  }

  // Asks for a read of the state as it is now, whatever the interval: started at once, or the
  // one in flight (started this frame or a few before). False when no read will come soon (no
  // fences here, or reads failing): the caller then reads with readNow.
  request(now: number): boolean {
    if (!this.asynchronous()) return false;
    this.asked = true;
    this.update(now);
    return !this.failing;
  }

  // At the end of every frame step: takes up a read that has arrived, or starts one when it is
  // due. `now` is the view clock in milliseconds.
  update(now: number): void {
    try {
      if (this.pending) {
        this.collect();
        return;
      }
      if (!this.backoff.ready(now)) return;
      if (!this.asked && now - this.startedAt < STATE_READBACK_INTERVAL_MS) return;
      if (this.asynchronous()) this.start(now);
    } catch (error) {
      this.fail(now, error);
    }
  }

  // Reads both targets at once, waiting for the GPU; throws what the read throws, with the copy
  // left as it was.
  readNow(now: number): void {
    const renderer = this.source.renderer();
    const positionTarget = this.source.positionTarget();
    const velocityTarget = this.source.velocityTarget();
    if (!renderer || !positionTarget || !velocityTarget) throw new Error('the state targets are not available');
    this.cancel();
    renderer.readRenderTargetPixels(positionTarget, 0, 0, TEXTURE_WIDTH, TEXTURE_WIDTH, this.scratch.positions);
    renderer.readRenderTargetPixels(velocityTarget, 0, 0, TEXTURE_WIDTH, TEXTURE_WIDTH, this.scratch.velocities);
    this.startedAt = now;
    this.take(this.scratch.positions, this.scratch.velocities, now);
  }

  // Frees the pixel-pack buffers and fences; the copy stays, and later reads make new buffers.
  // On a lost context the deletions reach no GPU.
  release(): void {
    this.position?.dispose();
    this.velocity?.dispose();
    this.position = null;
    this.velocity = null;
  }

  // Whether the context has fences and pixel-pack buffers. Without them no periodic read runs
  // (it would stall the GPU twice a second).
  private asynchronous(): boolean {
    const gl = this.source.renderer()?.getContext() as Partial<WebGL2RenderingContext> | undefined;
    return typeof gl?.fenceSync === 'function' && typeof gl.getBufferSubData === 'function';
  }

  private start(now: number): void {
    const renderer = this.source.renderer();
    const positionTarget = this.source.positionTarget();
    const velocityTarget = this.source.velocityTarget();
    if (!renderer || !positionTarget || !velocityTarget) return;
    this.position ??= TargetReadback.create(renderer, TEXTURE_WIDTH, TEXTURE_WIDTH);
    this.velocity ??= TargetReadback.create(renderer, TEXTURE_WIDTH, TEXTURE_WIDTH);
    if (!this.position || !this.velocity) return;
    this.startedAt = now;
    this.asked = false;
    this.position.start(renderer, positionTarget);
    this.velocity.start(renderer, velocityTarget);
  }

  // Both reads were started in one frame; the copy changes once both have arrived.
  private collect(): void {
    if (this.position!.pending) this.position!.collect();
    if (this.velocity!.pending) this.velocity!.collect();
    if (this.pending) return;
    this.take(this.position!.data, this.velocity!.data, this.startedAt);
  }

  private take(positions: Float32Array, velocities: Float32Array, takenAt: number): void {
    this.positions.set(positions);
    this.velocities.set(velocities);
    this.takenAt = takenAt;
    this.generation++;
    this.asked = false;
    this.backoff.succeeded();
  }

  private fail(now: number, error: unknown): void {
    this.cancel();
    // The buffers may be what failed: the next try makes new ones.
    this.release();
    if (this.backoff.failed(now)) console.warn('Flock state read-back failed; trying again later:', error);
  }

  private cancel(): void {
    this.position?.cancel();
    this.velocity?.cancel();
  }
}
