import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { pressKeys } from '../harness/x11';
import { invokeInView } from '../harness/view_bridge';

const DEFAULT_FILE =
  '{\n  "plumora-config": {\n    "strategicRoles": true,\n    "theme": "system"\n  }\n}';

describe('the settings store in the real application', () => {
  it('writes what a view sets and saves, byte for byte, and only inside the data folder', async () => {
    const app = await App.launch();
    const loaded = await invokeInView(app, 'plugin:store|load', { path: 'plumora-config.json' });
    expect(loaded).toEqual({ ok: expect.any(Number) });
    const rid = (loaded as { ok: number }).ok;
    // The main view opened the same file at start: one store, one handle.
    expect(await invokeInView(app, 'plugin:store|load', { path: './plumora-config.json' })).toEqual({ ok: rid });

    const record = { theme: 'system', strategicRoles: true };
    expect(await invokeInView(app, 'plugin:store|set', { rid, key: 'plumora-config', value: record })).toEqual({ ok: null });
    expect(await invokeInView(app, 'plugin:store|save', { rid })).toEqual({ ok: null });
    expect(readFileSync(join(app.dataDir, 'plumora-config.json'), 'utf8')).toBe(DEFAULT_FILE);
    expect(await invokeInView(app, 'plugin:store|get', { rid, key: 'plumora-config' })).toEqual({ ok: [record, true] });

    expect(await invokeInView(app, 'plugin:store|load', { path: '../escape.json' })).toEqual({
      error: 'The store path "../escape.json" leaves the application\'s data folder.',
    });
    expect(await invokeInView(app, 'plugin:store|get', { rid: 4242, key: 'plumora-config' })).toEqual({
      error: 'The resource id 4242 is invalid.',
    });
    expect(existsSync(join(app.dataDir, '..', 'escape.json'))).toBe(false);
  });

  it('saves a change made just before quitting', async () => {
    const app = await App.launch();
    const rid = ((await invokeInView(app, 'plugin:store|load', { path: 'plumora-config.json' })) as { ok: number }).ok;
    // A store without auto-save: only the save at exit can write it.
    const exitOnly = ((await invokeInView(app, 'plugin:store|load', { path: 'exit-only.json', options: { autoSave: false } })) as {
      ok: number;
    }).ok;
    const record = { strategicRoles: false, theme: 'dark' };
    await invokeInView(app, 'plugin:store|set', { rid: exitOnly, key: 'plumora-config', value: record });
    await invokeInView(app, 'plugin:store|set', { rid, key: 'plumora-config', value: record });
    await pressKeys(await app.xWindow(), 'ctrl+q');
    expect(await app.waitForExit()).toBe(0);

    const expected = '{\n  "plumora-config": {\n    "strategicRoles": false,\n    "theme": "dark"\n  }\n}';
    expect(readFileSync(join(app.dataDir, 'plumora-config.json'), 'utf8')).toBe(expected);
    expect(readFileSync(join(app.dataDir, 'exit-only.json'), 'utf8')).toBe(expected);
  });
});
