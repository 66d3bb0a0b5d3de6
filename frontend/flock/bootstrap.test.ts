// @vitest-environment jsdom
// The main document's start routine, without a host: the settings fall back to defaults.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { bootstrap } from './bootstrap';
import { FlockSimulation } from './flock_simulation';
import { createFlockDocument, installObservers, stubCanvasContexts } from './test_fakes';

let log: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  installObservers();
  log = vi.spyOn(console, 'log').mockImplementation(() => undefined);
  error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  delete window.flockInstance;
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('bootstrap', () => {
  it('logs a missing flock container and leaves the page without a flock', async () => {
    document.body.innerHTML = '<div id="app"></div>';
    await bootstrap();
    expect(error).toHaveBeenCalledWith('Failed to initialize flock:', new Error('Flock container ".flock" not found'));
    expect(window.flockInstance).toBeUndefined();
  });

  it('hands the settings to the new flock before init and reports a failed init', async () => {
    createFlockDocument({ width: 800, height: 600 });
    stubCanvasContexts({ webgl2: false, webgl: false });
    const roles = vi.spyOn(FlockSimulation.prototype, 'setStrategicRolesEnabled');
    const theme = vi.spyOn(FlockSimulation.prototype, 'applyTheme');
    await bootstrap();

    expect(log).toHaveBeenCalledWith('Applying configuration before init:', { strategicRoles: true, theme: 'system' });
    expect(roles).toHaveBeenCalledWith(true);
    expect(theme).toHaveBeenCalledWith('system');
    expect(roles.mock.invocationCallOrder[0]).toBeLessThan(theme.mock.invocationCallOrder[0]!);
    // Said once, by the flock, which also shows it in the window (the settings, without a
    // host, say why they fell back to defaults).
    expect(error.mock.calls.map(([text]) => String(text).split(':')[0])).toEqual(['The host bridge is not available in this page.', 'No flock']);
    expect(document.querySelector('.flock-failure')).not.toBeNull();
    expect(log.mock.calls.some(([text]) => text === 'Flock simulation initialized with config:')).toBe(false);
    expect(window.flockInstance).toBeInstanceOf(FlockSimulation);

    const destroy = vi.spyOn(window.flockInstance!, 'destroy');
    window.dispatchEvent(new Event('beforeunload'));
    expect(destroy).toHaveBeenCalledTimes(1);
  });
});
