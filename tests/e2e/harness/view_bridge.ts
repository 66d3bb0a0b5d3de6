// Calls into the host bridge from the page WebDriver is switched to, as the views do, and
// records the events a view receives.
import type { App } from './app';

export type Reply = { ok: unknown } | { error: string };

let nextSlot = 0;

// What a page keeps of a reply. (Not an object with an `error` member: WebKit's driver takes a
// script result of that shape for a failure of the script.)
type PageReply = ['ok', unknown] | ['error', string];

// A value WebDriver cannot carry into a page, built there instead: an array nested `depth` deep,
// a string holding a lone surrogate, an object holding itself (which JSON cannot express).
export type PageValue =
  | { pageValue: 'nested-array'; depth: number }
  | { pageValue: 'lone-surrogate' }
  | { pageValue: 'cycle' };

// One command through window.__PLUMORA_INTERNALS__: its reply, or the text it was refused with.
// The call is started by one script and its outcome read back by later ones. Top-level arguments
// given as a PageValue are built in the page.
export async function invokeInView(app: App, cmd: string, args: Record<string, unknown> = {}): Promise<Reply> {
  const slot = `r${nextSlot++}`;
  await app.browser.execute(
    (key: string, command: string, commandArgs: Record<string, unknown>) => {
      const page = window as unknown as { __PLUMORA_INTERNALS__: HostInternals; __replies?: Record<string, PageReply> };
      const replies = (page.__replies ??= {});
      const built = (value: unknown): unknown => {
        const wanted = value as { pageValue?: string; depth?: number } | null;
        switch (wanted?.pageValue) {
          case 'nested-array': {
            let nested: unknown = 0;
            for (let i = 0; i < wanted.depth!; i++) nested = [nested];
            return nested;
          }
          case 'lone-surrogate':
            return 'x\ud800';
          case 'cycle': {
            const cycle: Record<string, unknown> = {};
            cycle.self = cycle;
            return cycle;
          }
          default:
            return value;
        }
      };
      const pageArgs = Object.fromEntries(Object.entries(commandArgs).map(([name, value]) => [name, built(value)]));
      page.__PLUMORA_INTERNALS__.invoke(command, pageArgs).then(
        (value) => {
          replies[key] = ['ok', value ?? null];
        },
        (error: unknown) => {
          replies[key] = ['error', error instanceof Error ? error.message : String(error)];
        },
      );
    },
    slot,
    cmd,
    args,
  );
  let reply: PageReply | null = null;
  await app.browser.waitUntil(
    async () => {
      reply = await app.browser.execute(
        (key: string) => (window as unknown as { __replies?: Record<string, PageReply> }).__replies?.[key] ?? null,
        slot,
      );
      return reply !== null;
    },
    { interval: 100, timeoutMsg: `no reply to ${cmd}` },
  );
  const [kind, value] = reply!;
  return kind === 'ok' ? { ok: value } : { error: value };
}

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
