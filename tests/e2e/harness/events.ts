// Records host events as a view receives them, through the view's own bridge client.
export interface RecordedEvent {
  event: string;
  payload: unknown;
}

// The bridge the host injects into every page (the views' client wraps it).
export interface HostInternals {
  readonly windowLabel: string;
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  registerCallback(fn: (event: unknown) => void): number;
}

declare global {
  interface Window {
    __PLUMORA_INTERNALS__?: HostInternals;
    __recordedEvents?: RecordedEvent[];
  }
}

// Subscribes the current WebDriver window's view to `names`; resolves once the host has the listeners.
export async function recordEvents(browser: WebdriverIO.Browser, names: string[]): Promise<void> {
  const failure = await browser.executeAsync((events: string[], done: (error: string | null) => void) => {
    const internals = window.__PLUMORA_INTERNALS__!;
    const seen: RecordedEvent[] = (window.__recordedEvents = []);
    Promise.all(
      events.map((event) => {
        const handler = internals.registerCallback((delivery) => {
          const { payload } = delivery as RecordedEvent;
          seen.push({ event, payload });
        });
        return internals.invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler });
      }),
    ).then(
      () => done(null),
      (error: unknown) => done(String(error)),
    );
  }, names);
  if (failure !== null) throw new Error(`could not listen to ${names.join(', ')}: ${failure}`);
}

// What the current WebDriver window's view has received so far, in order.
export async function recordedEvents(browser: WebdriverIO.Browser): Promise<RecordedEvent[]> {
  return browser.execute(() => window.__recordedEvents ?? []);
}
