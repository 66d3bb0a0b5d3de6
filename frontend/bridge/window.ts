import { invoke } from './invoke';
import { hostInternals } from './internals';

// The window that shows this document. A view may only act on its own window.
export class CurrentWindow {
  readonly label: string;

  constructor() {
    this.label = hostInternals().windowLabel;
  }

  async close(): Promise<void> {
    await invoke('plugin:window|close', { label: this.label });
  }

  // Starts moving the window with the pointer press the page is reacting to.
  async startDragging(): Promise<void> {
    await invoke('plugin:window|start_dragging');
  }

  async toggleMaximize(): Promise<void> {
    await invoke('plugin:window|toggle_maximize');
  }
}

export function getCurrentWindow(): CurrentWindow {
  return new CurrentWindow();
}
