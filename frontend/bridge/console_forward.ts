// Sends the page's console errors and warnings, and its uncaught errors, to the host, which
// writes them to its standard error under the window's label (and limits how many per second).
// The console keeps printing them as before.
import { invoke } from './invoke';

export const LOG_PAGE_MESSAGE = 'log_page_message';
// The host refuses a message of more than 4096 bytes; this many UTF-16 units never exceed that
// in UTF-8.
export const MAX_MESSAGE_UNITS = 1300;

type Level = 'error' | 'warn';
type Send = (level: Level, message: string) => Promise<unknown>;

const sendToHost: Send = (level, message) => invoke(LOG_PAGE_MESSAGE, { level, message });

function describe(value: unknown): string {
  if (value instanceof Error) return `${value.name}: ${value.message}`;
  if (typeof value === 'string') return value;
  try {
    const json = JSON.stringify(value);
    if (json !== undefined) return json;
  } catch {
    // A cycle or a BigInt: the plain text below.
  }
  return String(value);
}

// One line of text for the console arguments `values`, at most MAX_MESSAGE_UNITS long.
export function formatConsoleArguments(values: readonly unknown[]): string {
  const text = values.map(describe).join(' ');
  return text.length > MAX_MESSAGE_UNITS ? `${text.slice(0, MAX_MESSAGE_UNITS - 1)}…` : text;
}

// Wraps console.error and console.warn of `target` and listens for uncaught errors and
// rejections on `win`; returns the function that undoes it. A message the host cannot take
// (no bridge, an error) is not reported again: that would loop.
export function forwardConsoleToHost(target: Console = console, win: Window = window, send: Send = sendToHost): () => void {
  const originals = { error: target.error, warn: target.warn };
  let sending = false;
  const forward = (level: Level, values: readonly unknown[]): void => {
    if (sending) return;
    sending = true;
    try {
      send(level, formatConsoleArguments(values)).catch(() => undefined);
    } catch {
      // No host bridge in this page.
    } finally {
      sending = false;
    }
  };
  target.error = (...values: unknown[]) => {
    originals.error.apply(target, values);
    forward('error', values);
  };
  target.warn = (...values: unknown[]) => {
    originals.warn.apply(target, values);
    forward('warn', values);
  };
  const onError = (event: ErrorEvent): void => forward('error', ['Uncaught', event.error ?? event.message]);
  const onRejection = (event: PromiseRejectionEvent): void => forward('error', ['Unhandled rejection:', event.reason]);
  win.addEventListener('error', onError);
  win.addEventListener('unhandledrejection', onRejection);
  return () => {
    target.error = originals.error;
    target.warn = originals.warn;
    win.removeEventListener('error', onError);
    win.removeEventListener('unhandledrejection', onRejection);
  };
}
