import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';

// What the main view's flock was given, once it runs.
async function flockSettings(app: App): Promise<{ theme: string; roles: boolean }> {
  await app.browser.waitUntil(
    () =>
      app.browser.execute(() => {
        const flock = (window as unknown as { flockInstance?: object }).flockInstance;
        return flock !== undefined;
      }),
    { timeoutMsg: 'no flock view' },
  );
  return app.browser.execute(() => {
    const flock = (window as unknown as { flockInstance: { currentTheme: string; rolesEnabled: boolean } })
      .flockInstance;
    return { theme: flock.currentTheme, roles: flock.rolesEnabled };
  });
}

function startupLines(app: App): string[] {
  return app.consoleLines().filter((line) => /configuration|config/i.test(line));
}

describe('settings at start-up', () => {
  it.each([
    ['a record holding only a dark theme', '{"plumora-config": {"theme": "dark"}}', { theme: 'dark', roles: true }],
    ['a corrupt file', '{"plumora-config": {"theme": "da', { theme: 'system', roles: true }],
  ])('starts the flock from %s', async (_name, file, expected) => {
    const app = await App.launch({ files: { 'plumora-config.json': file } });
    expect(await flockSettings(app)).toEqual(expected);
    await app.browser.waitUntil(async () => startupLines(app).some((line) => line.includes('Applying configuration before init:')), {});
    expect(app.consoleLines().filter((line) => line.startsWith('WARN') || line.startsWith('ERROR'))).toEqual([]);
  });
});
