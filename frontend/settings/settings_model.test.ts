import { afterEach, describe, expect, it, vi } from 'vitest';
import { SettingsModel, type SettingsClient, type SettingsTarget } from './settings_model';

// A host whose store holds `stored` (or whose read fails) and whose change events the test sends.
function fakeClient(stored: () => Promise<unknown>) {
  let deliver: ((payload: unknown) => void) | null = null;
  const client: SettingsClient = {
    readStoredSettings: stored,
    onSettingsChanged: async (handler) => {
      deliver = handler;
    },
  };
  return {
    client,
    send(payload: unknown) {
      if (!deliver) throw new Error('nobody listens');
      deliver(payload);
    },
  };
}

// A flock view that records the calls it receives, in order.
function recordingView() {
  const calls: string[] = [];
  const view: SettingsTarget = {
    setStrategicRolesEnabled: (enabled) => calls.push(`roles:${enabled}`),
    applyTheme: (theme) => calls.push(`theme:${theme}`),
  };
  return { view, calls };
}

afterEach(() => vi.restoreAllMocks());

describe('loadSettings', () => {
  it.each([
    ['no stored record', undefined, { strategicRoles: true, theme: 'system' }],
    ['only a dark theme', { theme: 'dark' }, { strategicRoles: true, theme: 'dark' }],
    ['both fields', { strategicRoles: false, theme: 'light' }, { strategicRoles: false, theme: 'light' }],
    [
      'extra fields are kept',
      { theme: 'dark', accent: 'teal' },
      { strategicRoles: true, theme: 'dark', accent: 'teal' },
    ],
    ['a stored value that is not a record', 'dark', { strategicRoles: true, theme: 'system' }],
  ])('merges %s over the defaults', async (_name, stored, expected) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const model = new SettingsModel(() => null, fakeClient(async () => stored).client);
    await model.loadSettings();
    expect(model.currentSettings).toEqual(expected);
    expect(warn).not.toHaveBeenCalled();
  });

  it('keeps the defaults and warns when the store cannot be read', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const failing = fakeClient(() => Promise.reject('The store path is empty.'));
    const model = new SettingsModel(() => null, failing.client);
    await model.loadSettings();
    expect(model.currentSettings).toEqual({ strategicRoles: true, theme: 'system' });
    expect(warn).toHaveBeenCalledWith('Failed to load configuration, using defaults:', 'The store path is empty.');
  });
});

describe('live changes', () => {
  async function running(stored: unknown = { strategicRoles: true, theme: 'system' }) {
    const host = fakeClient(async () => stored);
    const { view, calls } = recordingView();
    let target: SettingsTarget | null = view;
    const model = new SettingsModel(() => target, host.client);
    await model.loadSettings();
    model.listenForSettingsChanges();
    await Promise.resolve();
    return { host, model, calls, dropView: () => (target = null) };
  }

  it.each([
    ['the same values', { strategicRoles: true, theme: 'system' }, []],
    ['only a theme', { theme: 'light' }, ['theme:light']],
    ['both settings, roles first', { theme: 'dark', strategicRoles: false }, ['roles:false', 'theme:dark']],
    ['an extra field only', { accent: 'teal' }, []],
    ['roles as 0', { strategicRoles: 0 }, ['roles:false']],
    ['roles as an empty string', { strategicRoles: '' }, ['roles:false']],
    ['roles as null', { strategicRoles: null }, ['roles:false']],
    ['roles as "yes"', { strategicRoles: 'yes' }, ['roles:true']],
    ['a payload that is no record', null, []],
  ])('%s', async (_name, change, expected) => {
    const { host, calls } = await running();
    host.send(change);
    expect(calls).toEqual(expected);
  });

  it('compares with the previous values, so a repeated change calls nothing', async () => {
    const { host, calls } = await running();
    host.send({ strategicRoles: false, theme: 'dark' });
    host.send({ strategicRoles: false, theme: 'dark' });
    host.send({ strategicRoles: true });
    expect(calls).toEqual(['roles:false', 'theme:dark', 'roles:true']);
  });

  it('only records a change that arrives before the view exists', async () => {
    const { host, model, calls, dropView } = await running();
    dropView();
    host.send({ theme: 'dark', accent: 'teal' });
    expect(calls).toEqual([]);
    expect(model.currentSettings).toEqual({ strategicRoles: true, theme: 'dark', accent: 'teal' });
  });

  it('replaces the record instead of editing it', async () => {
    const { host, model } = await running();
    const before = model.currentSettings;
    host.send({ theme: 'light' });
    expect(before.theme).toBe('system');
    expect(model.currentSettings).not.toBe(before);
  });

  it('logs a failed subscription as an error and keeps the start-up settings', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const client: SettingsClient = {
      readStoredSettings: async () => ({ theme: 'dark' }),
      onSettingsChanged: () => Promise.reject('Command plugin:event|listen not allowed by ACL'),
    };
    const model = new SettingsModel(() => null, client);
    await model.loadSettings();
    model.listenForSettingsChanges();
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith('Command plugin:event|listen not allowed by ACL'));
    expect(model.currentSettings).toEqual({ strategicRoles: true, theme: 'dark' });
  });
});
