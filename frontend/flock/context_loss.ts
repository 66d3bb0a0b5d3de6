// Follows the WebGL context of the flock's canvas. A driver reset, a switch of GPUs or a suspend
// can take the context away; the browser then hands back a fresh, empty one if the page asked for
// it by preventing the loss's default action. Between the two the view must leave the GPU alone.
export interface ContextLossHandlers {
  // The context is gone: every GPU object of the view is now invalid.
  lost(): void;
  // A new context is ready (three's renderer has already set itself up on it).
  restored(): void;
}

export class ContextLossWatch {
  private lostNow = false;

  private readonly onLost = (event: Event): void => {
    // Without this the browser never restores the context.
    event.preventDefault();
    if (this.lostNow) return;
    this.lostNow = true;
    this.handlers.lost();
  };

  private readonly onRestored = (): void => {
    if (!this.lostNow) return;
    this.lostNow = false;
    this.handlers.restored();
  };

  // Listen after the renderer has: its own handlers then run first, and on a restore three has
  // rebuilt its state before ours rebuilds the flock.
  constructor(
    private readonly canvas: HTMLCanvasElement,
    private readonly handlers: ContextLossHandlers,
  ) {
    canvas.addEventListener('webglcontextlost', this.onLost);
    canvas.addEventListener('webglcontextrestored', this.onRestored);
  }

  get isLost(): boolean {
    return this.lostNow;
  }

  dispose(): void {
    this.canvas.removeEventListener('webglcontextlost', this.onLost);
    this.canvas.removeEventListener('webglcontextrestored', this.onRestored);
  }
}
