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
const PRIMARY_BUTTON_HELD = 1; // in MouseEvent.buttons
const DOUBLE_CLICK = 2; // MouseEvent.detail of a double click's second press
// How far (in screen pixels) a held press must travel before the window follows it.
export const DRAG_THRESHOLD_PX = 4;

interface Press {
  x: number;
  y: number;
  // The second press of a double click zooms on its release instead of moving the window. Only
  // the second: clicks that follow within the double-click time carry on counting (3, 4, …) and
  // would otherwise undo the zoom they belong to.
  zoom: boolean;
}

// Moves the window when the region is pressed with the primary button and the pointer moves, and
// toggles its zoom on a double click: on the second click's release, and only if the pointer
// stayed where it was pressed.
//
// The window manager takes the pointer over once a move starts and the page sees no release, so
// the move waits for the pointer to travel: a plain click or a double click stays with the page.
export class DragRegion {
  private press: Press | null = null;

  private readonly onMouseDown = (event: MouseEvent): void => {
    this.press = null;
    if (event.button !== PRIMARY_BUTTON || event.target !== this.element) return;
    this.press = { x: event.screenX, y: event.screenY, zoom: event.detail === DOUBLE_CLICK };
  };

  private readonly onMouseMove = (event: MouseEvent): void => {
    const press = this.press;
    if (!press || this.isAtPress(event)) return;
    if (press.zoom || (event.buttons & PRIMARY_BUTTON_HELD) === 0) {
      this.press = null;
      return;
    }
    if (Math.max(Math.abs(event.screenX - press.x), Math.abs(event.screenY - press.y)) < DRAG_THRESHOLD_PX) {
      return;
    }
    this.press = null;
    this.target.startDragging().catch((error: unknown) => {
      console.error('Failed to start dragging the window:', error);
    });
  };

  private readonly onMouseUp = (event: MouseEvent): void => {
    const zoom = this.press !== null && this.press.zoom && event.button === PRIMARY_BUTTON && this.isAtPress(event);
    this.press = null;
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
    return this.press !== null && event.screenX === this.press.x && event.screenY === this.press.y;
  }
}
