// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { MAX_MESSAGE_UNITS, forwardConsoleToHost, formatConsoleArguments } from './console_forward';

function fakeConsole() {
  return { error: vi.fn(), warn: vi.fn(), log: vi.fn() } as unknown as Console & Record<'error' | 'warn' | 'log', ReturnType<typeof vi.fn>>;
}

let undo: (() => void) | null = null;
afterEach(() => {
  undo?.();
  undo = null;
});

describe('console forwarding', () => {
  it('sends errors and warnings to the host and still prints them; other levels stay in the page', () => {
    const target = fakeConsole();
    const original = { error: target.error, warn: target.warn };
    const send = vi.fn(() => Promise.resolve(null));
    undo = forwardConsoleToHost(target, window, send);

    target.error('Failed to build:', new TypeError('no WebGL 2'));
    target.warn('slow', { frames: 3 });
    target.log('chatter');

    expect(original.error).toHaveBeenCalledWith('Failed to build:', expect.any(TypeError));
    expect(original.warn).toHaveBeenCalledWith('slow', { frames: 3 });
    expect(send.mock.calls).toEqual([
      ['error', 'Failed to build: TypeError: no WebGL 2'],
      ['warn', 'slow {"frames":3}'],
    ]);
    undo();
    undo = null;
    expect(target.error).toBe(original.error);
  });

  it('sends uncaught errors and rejections', () => {
    const send = vi.fn(() => Promise.resolve(null));
    undo = forwardConsoleToHost(fakeConsole(), window, send);
    window.dispatchEvent(new ErrorEvent('error', { message: 'boom', error: new Error('boom') }));
    const rejection = new Event('unhandledrejection') as Event & { reason: unknown };
    rejection.reason = 'lost';
    window.dispatchEvent(rejection);
    expect(send.mock.calls).toEqual([
      ['error', 'Uncaught Error: boom'],
      ['error', 'Unhandled rejection: lost'],
    ]);
  });

  it('survives a page without a host and a host that refuses, without reporting that again', async () => {
    const target = fakeConsole();
    const original = target.error;
    const throwing = vi.fn(() => {
      throw 'The host bridge is not available in this page.';
    });
    undo = forwardConsoleToHost(target, window, throwing);
    expect(() => target.error('one')).not.toThrow();
    undo();

    const refusing = vi.fn(() => Promise.reject('invalid args'));
    undo = forwardConsoleToHost(target, window, refusing);
    target.error('two');
    await Promise.resolve();
    expect(refusing).toHaveBeenCalledTimes(1);
    expect(original).toHaveBeenCalledTimes(2);
  });

  it('shortens long messages and copes with values JSON cannot write', () => {
    const cyclic: Record<string, unknown> = {};
    cyclic['self'] = cyclic;
    expect(formatConsoleArguments(['a', 1, null, cyclic])).toBe('a 1 null [object Object]');
    const long = formatConsoleArguments(['x'.repeat(5000)]);
    expect(long).toHaveLength(MAX_MESSAGE_UNITS);
    expect(long.endsWith('…')).toBe(true);
    expect(new TextEncoder().encode('€'.repeat(MAX_MESSAGE_UNITS)).length).toBeLessThanOrEqual(4096);
  });
});
