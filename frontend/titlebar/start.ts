import { TitlebarManager } from './titlebar_manager';

declare global {
  interface Window {
    titlebarManager?: TitlebarManager;
  }
}

// One second after load the idle timer is replaced by one that hides even a hovered bar, so an
// untouched window loses its bar and buttons 3.5 s after load.
const START_FADE_DELAY_MS = 1000;

// Creates the title bar controller when the document has a title bar.
export function startTitlebar(): TitlebarManager | null {
  const titlebar = document.getElementById('titlebar');
  if (!titlebar) return null;
  const manager = new TitlebarManager(titlebar);
  window.titlebarManager = manager;
  manager.startFadeAfter(START_FADE_DELAY_MS);
  return manager;
}
