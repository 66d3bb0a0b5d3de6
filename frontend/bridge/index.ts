export { invoke } from './invoke';
export type { InvokeArgs } from './invoke';
export { emit, listen } from './event';
export type { EventCallback, HostEvent, UnlistenFn } from './event';
export { Store } from './store';
export { CurrentWindow, getCurrentWindow } from './window';
