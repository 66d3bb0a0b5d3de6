import { getCurrentWindow } from '../bridge';

// What a drag region asks of its window.
export interface DragTarget {
  startDragging(): Promise<void>;
  toggleMaximize(): Promise<void>;
}

// The attribute that marks an element as its window's drag region. With the empty value only
// presses on the element itself count, not those on its children.
export const DRAG_REGION_ATTRIBUTE = 'data-drag-region';

const PRIMARY_BUTTON = 0;

// Moves the window when the region is pressed with the primary button, and toggles its zoom on a
// double click: on the second click's release, and only if the pointer stayed where it was
// pressed.
export class DragRegion {
  private pendingZoom: { x: number; y: number } | null = null;

  private readonly onMouseDown = (event: MouseEvent): void => {
    this.pendingZoom = null;
    if (event.button !== PRIMARY_BUTTON || event.target !== this.element) return;
    if (event.detail >= 2) {
      this.pendingZoom = { x: event.screenX, y: event.screenY };
      return;
    }
    this.target.startDragging().catch((error: unknown) => {
      console.error('Failed to start dragging the window:', error);
    });
  };

  private readonly onMouseMove = (event: MouseEvent): void => {
    if (this.pendingZoom && !this.isAtPress(event)) this.pendingZoom = null;
  };

  private readonly onMouseUp = (event: MouseEvent): void => {
    const zoom = this.pendingZoom !== null && event.button === PRIMARY_BUTTON && this.isAtPress(event);
    this.pendingZoom = null;
    if (!zoom) return;
    this.target.toggleMaximize().catch((error: unknown) => {
      console.error('Failed to toggle the window zoom:', error);
    });
  };

  constructor(
    private readonly element: HTMLElement,
    private readonly target: DragTarget = getCurrentWindow(),
  ) {
    element.setAttribute(DRAG_REGION_ATTRIBUTE, '');
    element.addEventListener('mousedown', this.onMouseDown);
    // The release and moves may happen off the region; the document still sees them.
    document.addEventListener('mousemove', this.onMouseMove, { passive: true });
    document.addEventListener('mouseup', this.onMouseUp);
  }

  destroy(): void {
    this.element.removeEventListener('mousedown', this.onMouseDown);
    document.removeEventListener('mousemove', this.onMouseMove);
    document.removeEventListener('mouseup', this.onMouseUp);
    this.element.removeAttribute(DRAG_REGION_ATTRIBUTE);
  }

  private isAtPress(event: MouseEvent): boolean {
    return this.pendingZoom !== null && event.screenX === this.pendingZoom.x && event.screenY === this.pendingZoom.y;
  }
}
