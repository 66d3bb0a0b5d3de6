import { invoke, listen } from '../bridge';
import { DragRegion } from './drag_region';

const FADE_OUT_CLASS = 'fade-out';

// The main window's own title bar: it fades after a while without activity, together with the
// window buttons, returns on activity, and is held hidden while the settings window is open
// (titlebar-hide … titlebar-show).
export class TitlebarManager {
  readonly titlebar: HTMLElement;
  fadeTimeout: ReturnType<typeof setTimeout> | null = null;
  isVisible = true;
  readonly inactivityDelay = 2500;
  // The hover zone reaches below the drawn bar (36 px and its border) so that a pointer resting
  // just under it still keeps it.
  readonly titlebarHeight = 40;
  isMouseOverTitlebar = false;
  lastMouseY = 0;
  isForceHidden = false;
  previousVisibilityState = true;
  ticking = false;
  // The bar's drag region (created by init) and the start-up timer (startFadeAfter).
  private dragRegion: DragRegion | null = null;
  private startTimer: ReturnType<typeof setTimeout> | null = null;

  private readonly onMouseMove = (event: MouseEvent): void => this.handleMouseMove(event);
  // Leaving or entering the document shows as an out or over event with no element on the other
  // side.
  private readonly onMouseOut = (event: MouseEvent): void => {
    if (event.relatedTarget === null) this.handleMouseLeave();
  };
  private readonly onMouseOver = (event: MouseEvent): void => {
    if (event.relatedTarget === null) this.handleMouseEnter();
  };
  private readonly onFocus = (): void => this.handleFocus();
  private readonly onBlur = (): void => this.handleBlur();

  constructor(titlebar: HTMLElement) {
    this.titlebar = titlebar;
    this.init();
  }

  init(): void {
    document.addEventListener('mousemove', this.onMouseMove, { passive: true });
    document.addEventListener('mouseout', this.onMouseOut);
    document.addEventListener('mouseover', this.onMouseOver);
    window.addEventListener('focus', this.onFocus);
    window.addEventListener('blur', this.onBlur);

    // The bar moves the window; a double click on it zooms it.
    this.dragRegion = new DragRegion(this.titlebar);

    Promise.all([
      listen('titlebar-hide', () => this.handleForceHide()),
      listen('titlebar-show', () => this.handleForceShow()),
    ]).catch((error: unknown) => {
      console.error('Failed to listen for title bar events:', error);
    });

    this.startFadeTimeout();
  }

  // Removes the page-event handlers (the drag region's too) and the timers. The host-event
  // subscriptions stay.
  destroy(): void {
    this.clearFadeTimeout();
    if (this.startTimer !== null) {
      clearTimeout(this.startTimer);
      this.startTimer = null;
    }
    this.dragRegion?.destroy();
    this.dragRegion = null;
    document.removeEventListener('mousemove', this.onMouseMove);
    document.removeEventListener('mouseout', this.onMouseOut);
    document.removeEventListener('mouseover', this.onMouseOver);
    window.removeEventListener('focus', this.onFocus);
    window.removeEventListener('blur', this.onBlur);
  }

  showTitlebar(): void {
    if (this.isForceHidden || this.isVisible) return;
    this.isVisible = true;
    this.titlebar.classList.remove(FADE_OUT_CLASS);
    this.setWindowButtonsVisible(true);
  }

  hideTitlebar(): void {
    if (this.isForceHidden || this.isMouseOverTitlebar || !this.isVisible) return;
    this.conceal();
  }

  // Hides whatever the pointer and the forced state say.
  forceHideTitlebar(): void {
    if (this.isVisible) this.conceal();
  }

  clearFadeTimeout(): void {
    if (this.fadeTimeout !== null) {
      clearTimeout(this.fadeTimeout);
      this.fadeTimeout = null;
    }
  }

  startFadeTimeout(): void {
    this.clearFadeTimeout();
    if (this.isForceHidden || this.isMouseOverTitlebar) return;
    this.fadeTimeout = setTimeout(() => {
      this.fadeTimeout = null;
      this.hideTitlebar();
    }, this.inactivityDelay);
  }

  // Runs forceStartFadeTimeout after `delay` ms, unless destroy comes first.
  startFadeAfter(delay: number): void {
    if (this.startTimer !== null) clearTimeout(this.startTimer);
    this.startTimer = setTimeout(() => {
      this.startTimer = null;
      this.forceStartFadeTimeout();
    }, delay);
  }

  // After start-up: hides even a hovered bar once the delay has passed, unless activity
  // replaces the timer first.
  forceStartFadeTimeout(): void {
    this.clearFadeTimeout();
    this.fadeTimeout = setTimeout(() => {
      this.fadeTimeout = null;
      this.forceHideTitlebar();
    }, this.inactivityDelay);
  }

  // Moves come fast: record the position and do the work at most once per animation frame.
  handleMouseMove(event: MouseEvent): void {
    this.lastMouseY = event.clientY;
    if (this.ticking) return;
    this.ticking = true;
    requestAnimationFrame(() => {
      this.processMouseMove();
      this.ticking = false;
    });
  }

  processMouseMove(): void {
    const wasOver = this.isMouseOverTitlebar;
    this.isMouseOverTitlebar = this.isInHoverZone();
    this.showTitlebar();
    if (!wasOver && this.isMouseOverTitlebar) {
      this.clearFadeTimeout();
    } else if (wasOver && !this.isMouseOverTitlebar) {
      this.startFadeTimeout();
    }
    // Every processed move below the zone restarts the idle countdown.
    if (!this.isMouseOverTitlebar) this.startFadeTimeout();
  }

  handleMouseLeave(): void {
    this.isMouseOverTitlebar = false;
    this.startFadeTimeout();
  }

  handleMouseEnter(): void {
    this.showTitlebar();
    // The last recorded move may be older than the entry.
    this.isMouseOverTitlebar = this.isInHoverZone();
    if (!this.isMouseOverTitlebar) this.startFadeTimeout();
  }

  handleFocus(): void {
    this.showTitlebar();
    if (!this.isMouseOverTitlebar) this.startFadeTimeout();
  }

  // Losing focus hides at once, unless the pointer is in the zone.
  handleBlur(): void {
    this.hideTitlebar();
  }

  handleForceHide(): void {
    this.previousVisibilityState = this.isVisible;
    this.isForceHidden = true;
    this.clearFadeTimeout();
    if (this.isVisible) this.conceal();
  }

  // Also runs again when the settings window sends a second titlebar-show on unload.
  handleForceShow(): void {
    this.isForceHidden = false;
    if (this.previousVisibilityState) {
      this.showTitlebar();
      if (!this.isMouseOverTitlebar) this.startFadeTimeout();
    } else {
      this.hideTitlebar();
    }
  }

  private isInHoverZone(): boolean {
    return this.lastMouseY <= this.titlebarHeight;
  }

  private conceal(): void {
    this.isVisible = false;
    this.titlebar.classList.add(FADE_OUT_CLASS);
    this.setWindowButtonsVisible(false);
  }

  // Not awaited: the last call the host handles decides the buttons' state.
  private setWindowButtonsVisible(visible: boolean): void {
    invoke('set_traffic_light_visibility', { visible }).catch((error: unknown) => {
      console.error('Failed to set the window buttons visibility:', error);
    });
  }
}
