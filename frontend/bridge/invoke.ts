import { hostInternals } from './internals';

export type InvokeArgs = Record<string, unknown>;

function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

// Calls a host command. Resolves with its JSON reply; rejects with the host's error text.
export async function invoke<T>(cmd: string, args: InvokeArgs = {}): Promise<T> {
  try {
    return (await hostInternals().invoke(cmd, args)) as T;
  } catch (error) {
    throw errorText(error);
  }
}
