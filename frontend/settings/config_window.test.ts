// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HostInternals } from '../bridge/internals';
import page from '../config.html?raw';
import { ConfigWindow } from './config_window';

// The host as the view sees it: one settings store and the event and window operations. Every
// call is logged as "<operation> <JSON arguments>"; `failing` makes an operation reject.
class FakeHost {
  readonly calls: string[] = [];
  readonly failing = new Map<string, string>();
  file: string | undefined;

  constructor(public stored: unknown = undefined) {}

  readonly internals: HostInternals = {
    windowLabel: 'config',
    invoke: async (cmd, args) => {
      const { rid: _rid, ...rest } = args;
      this.calls.push(`${cmd.replace('plugin:', '')} ${JSON.stringify(rest)}`);
      const failure = this.failing.get(cmd);
      if (failure !== undefined) throw failure;
      switch (cmd) {
        case 'plugin:store|load':
          return 7;
        case 'plugin:store|get':
          return [this.stored ?? null, this.stored !== undefined];
        case 'plugin:store|set':
          this.stored = args.value;
          return null;
        case 'plugin:store|save':
          this.file = JSON.stringify(this.stored);
          return null;
        default:
          return null;
      }
    },
    registerCallback: () => 1,
    unregisterCallback: () => undefined,
  };

  // The calls after opening, without the store's load and get.
  get actions(): string[] {
    return this.calls.filter((call) => !/^store\|(load|get) /.test(call));
  }
}

const tick = async () => {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
};

const $ = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
const checkbox = () => $<HTMLInputElement>('strategicRoles');
const radio = (theme: string) =>
  document.querySelector<HTMLInputElement>(`input[name="theme"][value="${theme}"]`)!;
const checkedThemes = () =>
  Array.from(document.querySelectorAll<HTMLInputElement>('input[name="theme"]'))
    .filter((input) => input.checked)
    .map((input) => input.value);
const pageClasses = () => [document.documentElement.className, document.body.className];
const escape = () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));

// Listeners the windows of earlier tests left on the document and window are removed after each.
const listeners: [EventTarget, string, EventListenerOrEventListenerObject][] = [];
let host: FakeHost;

async function open(stored?: unknown, prepare?: (host: FakeHost) => void): Promise<ConfigWindow> {
  host = new FakeHost(stored);
  prepare?.(host);
  window.__PLUMORA_INTERNALS__ = host.internals;
  const configWindow = new ConfigWindow();
  await configWindow.ready;
  return configWindow;
}

beforeEach(() => {
  document.documentElement.innerHTML = page.replace(/^<!doctype html>/i, '');
  document.documentElement.className = '';
  for (const target of [document, window] as EventTarget[]) {
    const add = target.addEventListener.bind(target);
    vi.spyOn(target, 'addEventListener').mockImplementation((type, listener, options) => {
      if (listener) listeners.push([target, type, listener]);
      add(type, listener, options);
    });
  }
});

afterEach(() => {
  for (const [target, type, listener] of listeners.splice(0)) {
    target.removeEventListener(type, listener);
  }
  vi.restoreAllMocks();
  vi.useRealTimers();
  delete window.__PLUMORA_INTERNALS__;
});

describe('the document', () => {
  it('has every control with its texts, roles and tooltips', () => {
    expect(document.title).toBe('Plumora Configuration');
    expect(document.body.classList.contains('config-window')).toBe(true);
    expect(document.querySelector('.config-container > .config-section h2')?.textContent).toBe(
      'Settings',
    );
    expect(document.querySelector('label[for="strategicRoles"]')?.textContent).toBe(
      'Strategic Roles',
    );
    expect(checkbox().type).toBe('checkbox');
    expect(checkbox().closest('.toggle-switch')?.querySelector('.toggle-slider')).not.toBeNull();
    expect(checkbox().getAttribute('aria-describedby')).toBe('strategicRoles-desc');
    expect($('strategicRoles-desc').textContent).toBe(
      'Shows different colored birds for strategic leaders, consultants, and change champions.',
    );
    expect($('theme-label').textContent).toBe('Theme');
    const group = document.querySelector('.radio-group')!;
    expect(group.getAttribute('role')).toBe('radiogroup');
    expect(group.getAttribute('aria-labelledby')).toBe('theme-label');
    expect(group.getAttribute('aria-describedby')).toBe('theme-desc');
    expect(
      Array.from(group.querySelectorAll('.radio-option')).map((option) => {
        const input = option.querySelector('input')!;
        return [input.name, input.value, input.id, option.querySelector('.radio-label')?.textContent];
      }),
    ).toEqual([
      ['theme', 'light', 'themeLight', 'Light'],
      ['theme', 'dark', 'themeDark', 'Dark'],
      ['theme', 'system', 'themeSystem', 'System'],
    ]);
    expect($('theme-desc').textContent).toBe('Controls the appearance of the application.');
    expect(
      Array.from(document.querySelectorAll('.button-row > .config-button')).map((button) => [
        button.id,
        button.classList[1],
        button.textContent,
        button.getAttribute('title'),
      ]),
    ).toEqual([
      ['resetButton', 'reset', 'Reset', 'Reset to initial simulation conditions'],
      ['cancelButton', 'cancel', 'Cancel', 'Cancel and close without saving'],
      ['applyButton', 'apply', 'Apply', 'Apply and save settings'],
    ]);
  });

  it('allows only its own origin', () => {
    const policy = document
      .querySelector('meta[http-equiv="Content-Security-Policy"]')
      ?.getAttribute('content');
    expect(policy).toContain("default-src 'self'");
    expect(policy).toContain("script-src 'self';");
    expect(policy).toContain("object-src 'none'");
    expect(policy).toContain("frame-src 'none'");
    expect(policy).toContain("media-src 'none'");
  });
});

describe('opening', () => {
  it.each([
    ['no record', undefined, true, ['system'], ['', 'config-window']],
    ['only a dark theme', { theme: 'dark' }, true, ['dark'], ['dark', 'config-window dark']],
    ['roles off, light', { strategicRoles: false, theme: 'light' }, false, ['light'], ['light', 'config-window light']],
    ['an unknown theme', { theme: 'sepia' }, true, [], ['', 'config-window']],
    ['a value that is not a record', 'dark', true, ['system'], ['', 'config-window']],
  ])('with %s shows it', async (_, stored, roles, themes, classes) => {
    await open(stored);
    expect(checkbox().checked).toBe(roles);
    expect(checkedThemes()).toEqual(themes);
    expect(pageClasses()).toEqual(classes);
    expect(host.calls).toEqual([
      'store|load {"path":"plumora-config.json"}',
      'store|get {"key":"plumora-config"}',
    ]);
  });

  it('shows the defaults and logs when the record cannot be read', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await open({ theme: 'dark', strategicRoles: false }, (h) =>
      h.failing.set('plugin:store|get', 'disk gone'),
    );
    expect(error).toHaveBeenCalledWith('Failed to load config:', 'disk gone');
    expect(checkbox().checked).toBe(true);
    expect(checkedThemes()).toEqual(['system']);
  });

  it('keeps the controls inert until the record has been read', async () => {
    host = new FakeHost({ strategicRoles: false });
    window.__PLUMORA_INTERNALS__ = host.internals;
    const configWindow = new ConfigWindow();
    expect(checkbox().disabled).toBe(true);
    checkbox().click();
    escape();
    await configWindow.ready;
    expect(host.actions).toEqual([]);
    expect(checkbox().checked).toBe(false);
    for (const control of document.querySelectorAll<HTMLInputElement>('input, button')) {
      expect(control.disabled).toBe(false);
    }
  });

  it('stays blank and inert when the store cannot be opened', async () => {
    host = new FakeHost({ theme: 'dark' });
    host.failing.set('plugin:store|load', 'no data folder');
    window.__PLUMORA_INTERNALS__ = host.internals;
    await expect(new ConfigWindow().ready).rejects.toBe('no data folder');
    $('applyButton').click();
    escape();
    await tick();
    expect(host.calls).toEqual(['store|load {"path":"plumora-config.json"}']);
    expect(checkedThemes()).toEqual([]);
    expect($<HTMLButtonElement>('applyButton').disabled).toBe(true);
  });
});

describe('editing', () => {
  it('previews the roles switch at once; Cancel brings the opening values back and stores nothing', async () => {
    await open({ strategicRoles: true, theme: 'dark', speed: 2 });
    checkbox().click();
    expect(host.actions).toEqual([
      'event|emit {"event":"config-changed","payload":{"strategicRoles":false,"theme":"dark","speed":2}}',
    ]);

    $('cancelButton').click();
    await tick();
    expect(host.actions.slice(1)).toEqual([
      'event|emit {"event":"config-changed","payload":{"strategicRoles":true,"theme":"dark","speed":2}}',
      'event|emit {"event":"titlebar-show","payload":{}}',
      'window|close {"label":"config"}',
    ]);
    expect(host.file).toBeUndefined();
  });

  it('recolours the window for "Light" and previews it; Escape reverts', async () => {
    await open({ theme: 'dark' });
    radio('light').click();
    expect(pageClasses()).toEqual(['light', 'config-window light']);
    expect(host.actions).toEqual([
      'event|emit {"event":"config-changed","payload":{"strategicRoles":true,"theme":"light"}}',
    ]);

    escape();
    await tick();
    expect(host.actions.slice(1)).toEqual([
      'event|emit {"event":"config-changed","payload":{"strategicRoles":true,"theme":"dark"}}',
      'event|emit {"event":"titlebar-show","payload":{}}',
      'window|close {"label":"config"}',
    ]);
  });

  it('"System" takes the window\'s own theme classes away', async () => {
    await open({ theme: 'light' });
    radio('system').click();
    expect(pageClasses()).toEqual(['', 'config-window']);
  });

  it('Reset shows and previews the defaults; a later Cancel returns to the opening values', async () => {
    await open({ strategicRoles: false, theme: 'dark' });
    $('resetButton').click();
    await tick();
    expect(checkbox().checked).toBe(true);
    expect(checkedThemes()).toEqual(['system']);
    expect(pageClasses()).toEqual(['', 'config-window']);
    expect(host.actions).toEqual([
      'event|emit {"event":"config-changed","payload":{"strategicRoles":true,"theme":"system"}}',
    ]);

    $('cancelButton').click();
    await tick();
    expect(host.actions.slice(1)).toEqual([
      'event|emit {"event":"config-changed","payload":{"strategicRoles":false,"theme":"dark"}}',
      'event|emit {"event":"titlebar-show","payload":{}}',
      'window|close {"label":"config"}',
    ]);
    expect(host.file).toBeUndefined();
  });

  it('logs a preview that cannot be sent and goes on editing', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await open(undefined, (h) => h.failing.set('plugin:event|emit', 'bridge down'));
    checkbox().click();
    await tick();
    expect(error).toHaveBeenCalledWith('Failed to apply config immediately:', 'bridge down');
    expect(checkbox().checked).toBe(false);
  });

  it('sends titlebar-show when the page unloads, however the window closes', async () => {
    await open();
    window.dispatchEvent(new Event('unload'));
    expect(host.actions).toEqual(['event|emit {"event":"titlebar-show","payload":{}}']);
  });
});

describe('Apply', () => {
  it('stores exactly the edited record, then announces it, shows the title bar and closes', async () => {
    await open({ strategicRoles: true, theme: 'system', flockSize: 4096, extra: { a: 1 } });
    checkbox().click();
    radio('dark').click();
    $('applyButton').click();
    await tick();

    const record = '{"strategicRoles":false,"theme":"dark","flockSize":4096,"extra":{"a":1}}';
    expect(host.actions.slice(2)).toEqual([
      `store|set {"key":"plumora-config","value":${record}}`,
      'store|save {}',
      `event|emit {"event":"config-changed","payload":${record}}`,
      'event|emit {"event":"titlebar-show","payload":{}}',
      'window|close {"label":"config"}',
    ]);
    expect(host.file).toBe(record);
  });

  it('writes an unknown theme back unchanged', async () => {
    await open({ strategicRoles: true, theme: 'sepia' });
    $('applyButton').click();
    await tick();
    expect(host.file).toBe('{"strategicRoles":true,"theme":"sepia"}');
  });

  it.each([
    ['the write', 'plugin:store|set'],
    ['the save', 'plugin:store|save'],
  ])('keeps the window open with a 3 s message when %s fails; a second failure restarts it', async (_, op) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.useFakeTimers();
    await open(undefined, (h) => h.failing.set(op, 'disk full'));
    const messages = () =>
      Array.from(document.querySelectorAll('.error-message')).map((note) => note.textContent);

    $('applyButton').click();
    await tick();
    expect(error).toHaveBeenCalledWith('Failed to save config:', 'disk full');
    expect(messages()).toEqual(['Failed to save configuration. Please try again.']);
    // In the settings card, after everything in it.
    expect(document.querySelector('.config-section')?.lastElementChild?.className).toBe(
      'error-message',
    );
    expect(host.actions.filter((call) => !call.startsWith('store|'))).toEqual([]);

    vi.advanceTimersByTime(2000);
    $('applyButton').click();
    await tick();
    expect(messages()).toHaveLength(1);
    vi.advanceTimersByTime(2999);
    expect(messages()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(messages()).toEqual([]);

    // The user may try again once the store works.
    host.failing.clear();
    $('applyButton').click();
    await tick();
    expect(host.actions.at(-1)).toBe('window|close {"label":"config"}');
  });

  it('goes on to close when its events cannot be sent, warning for each', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await open(undefined, (h) => h.failing.set('plugin:event|emit', 'bridge down'));
    $('applyButton').click();
    await tick();
    expect(warn.mock.calls).toEqual([
      ['Failed to emit event "config-changed":', 'bridge down'],
      ['Failed to emit event "titlebar-show":', 'bridge down'],
    ]);
    expect(host.actions.at(-1)).toBe('window|close {"label":"config"}');
  });
});

describe('closing', () => {
  it('falls back to the page closing itself when the host refuses', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const close = vi.spyOn(window, 'close').mockImplementation(() => undefined);
    await open(undefined, (h) => h.failing.set('plugin:window|close', 'not allowed'));
    $('cancelButton').click();
    await tick();
    expect(warn).toHaveBeenCalledWith(
      'Failed to close current config window via webviewWindow:',
      'not allowed',
    );
    expect(close).toHaveBeenCalledOnce();
  });

  it('warns when the fallback throws too', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const failure = new Error('scripts may not close this window');
    vi.spyOn(window, 'close').mockImplementation(() => {
      throw failure;
    });
    await open(undefined, (h) => h.failing.set('plugin:window|close', 'not allowed'));
    escape();
    await tick();
    expect(warn).toHaveBeenLastCalledWith('Fallback window.close() failed:', failure);
  });
});

describe('the keyboard', () => {
  // A key pressed on the focused element; answers whether the page took it over.
  const press = (key: string, shiftKey = false) => {
    const event = new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true });
    (document.activeElement ?? document.body).dispatchEvent(event);
    return event.defaultPrevented;
  };

  it('starts at the first control once the record has been read, not before', async () => {
    host = new FakeHost({ theme: 'light' });
    window.__PLUMORA_INTERNALS__ = host.internals;
    const configWindow = new ConfigWindow();
    expect(document.activeElement).toBe(document.body);
    await configWindow.ready;
    expect(document.activeElement).toBe(checkbox());
  });

  it('cycles Tab through the form: only its ends wrap, a radio group is one stop', async () => {
    await open({ theme: 'dark' });
    const cases: [string, boolean, HTMLElement, boolean, HTMLElement][] = [
      // focused, Shift, then: taken over, focused after
      ['Apply', false, $('applyButton'), true, checkbox()],
      ['the switch', true, checkbox(), true, $('applyButton')],
      ['the switch', false, checkbox(), false, checkbox()],
      ['the checked radio', true, radio('dark'), false, radio('dark')],
      ['another radio of the group', true, radio('light'), false, radio('light')],
      ['Reset', false, $('resetButton'), false, $('resetButton')],
      ['nothing', false, document.body, true, checkbox()],
      ['nothing', true, document.body, true, $('applyButton')],
    ];
    for (const [name, shift, from, takenOver, to] of cases) {
      if (from === document.body) (document.activeElement as HTMLElement | null)?.blur();
      else from.focus();
      expect(press('Tab', shift), `${shift ? 'Shift+' : ''}Tab on ${name}`).toBe(takenOver);
      expect(document.activeElement, `${shift ? 'Shift+' : ''}Tab on ${name}`).toBe(to);
    }
  });

  it('applies on Enter unless a button has the focus', async () => {
    await open({ theme: 'dark' });
    $('cancelButton').focus();
    expect(press('Enter')).toBe(false);
    await tick();
    expect(host.actions).toEqual([]);

    radio('light').focus();
    radio('light').click();
    expect(press('Enter')).toBe(true);
    await tick();
    expect(host.stored).toEqual({ strategicRoles: true, theme: 'light' });
    expect(host.actions.at(-1)).toBe('window|close {"label":"config"}');
  });
});
