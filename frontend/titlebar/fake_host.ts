import type { HostInternals } from '../bridge/internals';

// Stands in for the host behind window.__PLUMORA_INTERNALS__ in unit tests: records every call,
// keeps the views' event listeners and delivers host events to them.
export class FakeHost {
  readonly calls: { cmd: string; args: Record<string, unknown> }[] = [];
  readonly failing = new Set<string>();
  private readonly callbacks = new Map<number, (event: unknown) => void>();
  private readonly listeners = new Map<string, number[]>();
  private nextId = 1;

  readonly internals: HostInternals = {
    windowLabel: 'main',
    invoke: async (cmd, args) => {
      this.calls.push({ cmd, args });
      if (this.failing.has(cmd)) throw `Command ${cmd} failed`;
      if (cmd === 'plugin:event|listen') {
        const event = args['event'] as string;
        this.listeners.set(event, [...(this.listeners.get(event) ?? []), args['handler'] as number]);
        return this.nextId++;
      }
      return null;
    },
    registerCallback: (fn) => {
      const id = this.nextId++;
      this.callbacks.set(id, fn);
      return id;
    },
    unregisterCallback: (id) => {
      this.callbacks.delete(id);
    },
  };

  install(): this {
    window.__PLUMORA_INTERNALS__ = this.internals;
    return this;
  }

  emit(event: string, payload: unknown = null): void {
    for (const handler of this.listeners.get(event) ?? []) {
      this.callbacks.get(handler)?.({ event, id: handler, payload });
    }
  }

  commands(cmd: string): Record<string, unknown>[] {
    return this.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
  }
}
