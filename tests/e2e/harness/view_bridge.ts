// Calls into the host bridge from the page WebDriver is switched to, as the views do.
import type { App } from './app';

export type Reply = { ok: unknown } | { error: string };

interface Internals {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  registerCallback(fn: (event: unknown) => void): number;
}

let nextSlot = 0;

// What a page keeps of a reply. (Not an object with an `error` member: WebKit's driver takes a
// script result of that shape for a failure of the script.)
type PageReply = ['ok', unknown] | ['error', string];

// One command through window.__PLUMORA_INTERNALS__: its reply, or the text it was refused with.
// The call is started by one script and its outcome read back by later ones.
export async function invokeInView(app: App, cmd: string, args: Record<string, unknown> = {}): Promise<Reply> {
  const slot = `r${nextSlot++}`;
  await app.browser.execute(
    (key: string, command: string, commandArgs: Record<string, unknown>) => {
      const page = window as unknown as { __PLUMORA_INTERNALS__: Internals; __replies?: Record<string, PageReply> };
      const replies = (page.__replies ??= {});
      page.__PLUMORA_INTERNALS__.invoke(command, commandArgs).then(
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
    { timeout: 20_000, interval: 100, timeoutMsg: `no reply to ${cmd}` },
  );
  const [kind, value] = reply!;
  return kind === 'ok' ? { ok: value } : { error: value };
}

// Subscribes the current page to `events`; every delivery is kept in window.__recordedEvents.
export async function recordEvents(app: App, events: string[]): Promise<void> {
  for (const event of events) {
    const handler = await app.browser.execute(() => {
      const page = window as unknown as { __PLUMORA_INTERNALS__: Internals; __recordedEvents?: unknown[] };
      const recorded = (page.__recordedEvents ??= []);
      return page.__PLUMORA_INTERNALS__.registerCallback((delivery) => recorded.push(delivery));
    });
    const reply = await invokeInView(app, 'plugin:event|listen', { event, target: { kind: 'Any' }, handler });
    if (!('ok' in reply)) throw new Error(`could not subscribe to ${event}: ${reply.error}`);
  }
}

// What the current page's recorders received so far.
export async function recordedEvents(app: App): Promise<{ event: string; payload: unknown }[]> {
  return app.browser.execute(
    () => ((window as unknown as { __recordedEvents?: { event: string; payload: unknown }[] }).__recordedEvents ?? []),
  );
}
