// What the host injects at the start of every document of its windows.
export interface HostInternals {
  readonly windowLabel: string;
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  registerCallback(fn: (event: unknown) => void): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    __PLUMORA_INTERNALS__?: HostInternals;
  }
}

export function hostInternals(): HostInternals {
  const internals = window.__PLUMORA_INTERNALS__;
  if (!internals) throw 'The host bridge is not available in this page.';
  return internals;
}
