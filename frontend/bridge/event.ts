import { invoke } from './invoke';
import { hostInternals } from './internals';

// One delivery of an event to a listener.
export interface HostEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type EventCallback<T> = (event: HostEvent<T>) => void;
export type UnlistenFn = () => void;

// Subscribes to `event` from any source (views and host). Resolves once the host has the listener.
export async function listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  const internals = hostInternals();
  const callback = internals.registerCallback((delivery) => handler(delivery as HostEvent<T>));
  let eventId: number;
  try {
    eventId = await invoke<number>('plugin:event|listen', {
      event,
      target: { kind: 'Any' },
      handler: callback,
    });
  } catch (error) {
    internals.unregisterCallback(callback);
    throw error;
  }
  return () => {
    internals.unregisterCallback(callback);
    void invoke('plugin:event|unlisten', { event, eventId }).catch(() => undefined);
  };
}

// Emits `event` to every listener of the application. An absent payload arrives as null.
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit', { event, payload: payload ?? null });
}
