import { existsSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { pressKeys } from '../harness/x11';
import { invokeInView } from '../harness/view_bridge';

// What a hostile or buggy page sends must never take the host down: each call is answered, and
// the application still saves its state and exits normally.
describe('the host under malformed bridge calls', () => {
  it('answers every malformed call with an error, keeps running and exits normally', async () => {
    const planted = '{ this is not JSON';
    const app = await App.launch({ files: { 'planted.json': planted } });

    for (const kind of [null, 5, []]) {
      expect(await invokeInView(app, 'plugin:event|listen', { event: 'x', handler: 1, target: { kind } })).toEqual({
        error: expect.stringMatching(/^invalid args `target` for command `listen`: `kind` must be a string, not /),
      });
    }
    // Values a page can make but JSON cannot carry, or that are nested absurdly deep.
    expect(await invokeInView(app, 'plugin:event|emit', { event: 'x', payload: { pageValue: 'lone-surrogate' } })).toEqual({
      error: expect.stringMatching(/^The bridge message is not valid JSON \(at byte \d+\)\.$/),
    });
    expect(await invokeInView(app, 'plugin:event|emit', { event: 'x', payload: { pageValue: 'cycle' } })).toEqual({
      error: 'A bridge message must be a value JSON can express.',
    });
    const rid = ((await invokeInView(app, 'plugin:store|load', { path: 'deep.json' })) as { ok: number }).ok;
    expect(
      await invokeInView(app, 'plugin:store|set', { rid, key: 'k', value: { pageValue: 'nested-array', depth: 10_000 } }),
    ).toEqual({ error: 'The bridge message nests arrays and objects deeper than 64 levels.' });
    expect(await invokeInView(app, 'plugin:store|save', { rid })).toEqual({ ok: null });
    expect(readFileSync(join(app.dataDir, 'deep.json'), 'utf8')).toBe('{}');

    // The host's own files are no stores.
    for (const [path, error] of [
      ['.window-state.json', 'The store path ".window-state.json" names the window-state file.'],
      ['webkit/mediakeys/SecureStop/salt', 'The store path "webkit/mediakeys/SecureStop/salt" lies in the web engine\'s storage.'],
      ['./webkit-cache/x', 'The store path "./webkit-cache/x" lies in the web engine\'s storage.'],
    ]) {
      expect(await invokeInView(app, 'plugin:store|load', { path })).toEqual({ error });
    }
    // A file that does not parse opens empty and is left alone at exit while nothing changed.
    expect(await invokeInView(app, 'plugin:store|load', { path: 'planted.json' })).toEqual({ ok: expect.any(Number) });

    // Still running: an ordinary call is answered.
    expect(await invokeInView(app, 'plugin:window|is_visible')).toEqual({ ok: true });
    await pressKeys(await app.xWindow(), 'ctrl+q');
    expect(await app.waitForExit()).toBe(0);
    expect(existsSync(join(app.dataDir, '.window-state.json'))).toBe(true);
    expect(JSON.parse(readFileSync(join(app.dataDir, '.window-state.json'), 'utf8'))).toHaveProperty('main');
    expect(readFileSync(join(app.dataDir, 'planted.json'), 'utf8')).toBe(planted);
    expect(statSync(join(app.dataDir, 'deep.json')).size).toBe(2);
  });
});
