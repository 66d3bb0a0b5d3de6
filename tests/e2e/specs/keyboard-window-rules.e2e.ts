// Keyboard, focus and window rules in the real application: the menu from the keyboard, window
// shortcuts, the settings window's place above the main window and its form's keyboard rules,
// and the accessible names a screen reader reads through AT-SPI.
import { execFile } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { accessibleTree, showing, showingBecomes } from '../harness/atspi';
import { mainFrame, settingsChrome } from '../harness/chrome';
import { CONFIG_TITLE, openSettings } from '../harness/settings_window';
import { invokeInView } from '../harness/view_bridge';
import { framesPass, STEP_LIMIT_MS, waitFor, waitUntil } from '../harness/wait';
import {
  activate,
  activeWindow,
  click,
  isMaximized,
  pressKeys,
  readPixels,
  windowGeometry,
  windowsOf,
  xdotool,
  type Geometry,
} from '../harness/x11';

const run = promisify(execFile);

async function rootProperty(name: string): Promise<string> {
  return (await run('xprop', ['-root', name], { timeout: STEP_LIMIT_MS })).stdout;
}

// Client windows from the bottom of the stack to the top, as decimal ids (like xdotool's).
async function stackingOrder(): Promise<string[]> {
  const ids = /#\s*(.*)/.exec((await rootProperty('_NET_CLIENT_LIST_STACKING')).trim())?.[1] ?? '';
  return ids.split(',').map((id) => String(Number.parseInt(id.trim(), 16)));
}

async function isFullscreen(id: string): Promise<boolean> {
  return (await run('xprop', ['-id', id, '_NET_WM_STATE'], { timeout: STEP_LIMIT_MS })).stdout.includes('FULLSCREEN');
}

const pageSize = (app: App) => app.browser.execute(() => [innerWidth, innerHeight].join());
const focusedId = (app: App) => app.browser.execute(() => document.activeElement?.id ?? '');
// Key events reach the page a moment after xdotool returns, later on a busy machine: the focus
// is read once it has moved.
const focusMovedFrom = (app: App, previous: string) =>
  waitFor(`the focus to leave ${previous}`, async () => {
    const id = await focusedId(app);
    return id !== previous ? id : undefined;
  });
const expectFocus = (app: App, id: string) =>
  waitUntil(`the focus on ${id}`, async () => (await focusedId(app)) === id);
const settingsGone = (app: App) => async () => (await windowsOf(app.pid(), CONFIG_TITLE)).length === 0;

// The menus of the strip's menu button, as they show once it is open.
const MENUS: [string, string][] = [
  ['Plumora', ''],
  ['Window', ''],
  ['Help', ''],
];

describe('the menu from the keyboard and the names a screen reader reads', () => {
  it('F10 shows the strip and opens the menu with its shortcuts; Escape closes it; the buttons are named', async () => {
    const app = await App.launch({ accessibility: true });
    const mainId = await app.xWindow();
    // Untouched, the title bar and the strip leave after 3.5 s.
    await waitUntil('the title bar fades', () =>
      app.browser.execute(() => document.getElementById('titlebar')!.classList.contains('fade-out')),
    );
    await showingBecomes(app, { 'toggle button': [] });

    await pressKeys(mainId, 'F10');
    await showingBecomes(app, {
      menu: MENUS,
      // The first menu is selected, so its items show, each with its shortcut.
      'menu item': [
        ['Preferences...', ';;<Primary>comma'],
        ['Hide Plumora', ';;<Primary>h'],
        ['Show All', ''],
        ['Quit', ';;<Primary>q'],
      ],
      'push button': [
        ['Close', ''],
        ['Minimize', ''],
        ['Maximize', ''],
      ],
      'toggle button': [['Main Menu', '']],
    });
    // Its tooltip stays away while the menu is open.
    const menuButton = (await accessibleTree(app, false)).find((node) => node.name === 'Main Menu')!;
    expect(menuButton.states).not.toContain('has tooltip');

    await xdotool('key', 'Escape');
    await waitUntil('the menu closes', async () => (await showing(app, 'menu')).length === 0);
    // The strip follows the faded title bar again.
    await waitUntil('the strip leaves', async () => (await showing(app, 'toggle button')).length === 0);

    await invokeInView(app, 'plugin:window|toggle_maximize');
    await waitUntil('maximized', () => isMaximized(mainId));
    await pressKeys(mainId, 'F10');
    await showingBecomes(app, {
      menu: MENUS,
      'push button': [
        ['Close', ''],
        ['Minimize', ''],
        ['Restore', ''],
      ],
    });
    await xdotool('key', 'Escape');
  });

  it('the settings page exposes its controls with their roles, names and descriptions', async () => {
    const app = await App.launch({ accessibility: true });
    await openSettings(app, await app.xWindow());
    const page = await waitFor('the settings document', async () => {
      const nodes = await accessibleTree(app);
      const at = nodes.findIndex((node) => node.role === 'document web' && node.name === 'Plumora Configuration');
      return at >= 0 && nodes.some((node) => node.role === 'push button' && node.name === 'Apply')
        ? nodes.slice(at + 1).filter((node) => node.depth > nodes[at]!.depth)
        : undefined;
    });
    const controls = page
      .filter((node) => ['heading', 'check box', 'panel', 'radio button', 'push button'].includes(node.role))
      .map((node) => [node.role, node.name, node.description]);
    expect(controls).toEqual([
      ['heading', 'Settings', ''],
      ['check box', 'Strategic Roles', 'Shows different colored birds for strategic leaders, consultants, and change champions.'],
      ['panel', 'Theme', 'Controls the appearance of the application.'],
      ['radio button', 'Light', ''],
      ['radio button', 'Dark', ''],
      ['radio button', 'System', ''],
      ['push button', 'Reset', 'Reset to initial simulation conditions'],
      ['push button', 'Cancel', 'Cancel and close without saving'],
      ['push button', 'Apply', 'Apply and save settings'],
    ]);
    // The first control has the keyboard when the window opens.
    expect(page.find((node) => node.role === 'check box')!.states).toContain('focused');
  });
});

describe('window rules', () => {
  it('the settings window ignores F11 and Ctrl+M, stays above the main window; Ctrl+W closes one window after the other', async () => {
    const app = await App.launch();
    const mainHandle = await app.browser.getWindowHandle();
    const mainId = await app.xWindow();
    const configId = await openSettings(app, mainId);
    const before = await windowGeometry(configId);

    const focusedBefore = await focusedId(app);
    await pressKeys(configId, 'F11');
    await pressKeys(configId, 'ctrl+m');
    // A key after them that has an effect: once Tab has moved the focus, the window has handled
    // F11 and Ctrl+M; what they asked of the window manager is then answered within a few frames.
    // Typed at whatever has the keyboard: a window that had wrongly gone would not receive it.
    await xdotool('key', '--clearmodifiers', 'Tab');
    await focusMovedFrom(app, focusedBefore);
    await framesPass(app.browser, 10);
    expect(await isFullscreen(configId)).toBe(false);
    expect(await windowsOf(app.pid(), CONFIG_TITLE)).toEqual([configId]);
    expect(await windowGeometry(configId)).toEqual(before);

    // It belongs to the main window: a click on the main window leaves it on top.
    const transient = (await run('xprop', ['-id', configId, 'WM_TRANSIENT_FOR'])).stdout;
    expect(Number.parseInt(/#\s*(0x[0-9a-f]+)/i.exec(transient)?.[1] ?? '0', 16)).toBe(Number(mainId));
    await app.browser.switchToWindow(mainHandle);
    const main = await mainFrame(app, mainId);
    await click(main.x + 60, main.y + main.height - 60);
    await waitUntil('the main window is active', async () => (await activeWindow()) === mainId);
    const order = await stackingOrder();
    expect(order.indexOf(configId)).toBeGreaterThan(order.indexOf(mainId));

    // Hidden with the rest of the application, it comes back when the main window is activated.
    await pressKeys(mainId, 'ctrl+h');
    await waitUntil('every window is hidden', async () => (await windowsOf(app.pid())).length === 0);
    await activate(mainId);
    await waitUntil('the settings window comes back with the main window', async () =>
      (await windowsOf(app.pid(), CONFIG_TITLE)).length === 1,
    );

    await pressKeys(configId, 'ctrl+w');
    await waitUntil('the settings window closes', settingsGone(app));
    await pressKeys(mainId, 'ctrl+w');
    expect(await app.waitForExit()).toBe(0);
    const state = JSON.parse(readFileSync(join(app.dataDir, '.window-state.json'), 'utf8'));
    expect(state.config).toMatchObject({ fullscreen: false });
    expect(state.main).toMatchObject({ fullscreen: false });
  });

  it('in full screen the strip offers only what works there; Escape leaves full screen', async () => {
    const app = await App.launch({ accessibility: true });
    const mainId = await app.xWindow();
    await pressKeys(mainId, 'F11');
    await waitUntil('full screen', async () => (await pageSize(app)) === '1600,1200');
    await pressKeys(mainId, 'F10');
    await showingBecomes(app, {
      menu: MENUS,
      'push button': [
        ['Close', ''],
        ['Leave Full Screen', ''],
      ],
    });
    await xdotool('key', 'Escape');
    await waitUntil('the menu closes', async () => (await showing(app, 'menu')).length === 0);
    expect(await pageSize(app)).toBe('1600,1200');
    await pressKeys(mainId, 'Escape');
    await waitUntil('back from full screen', async () => (await pageSize(app)) === '1024,768');
  });

  it('set_traffic_light_visibility hides and shows the settings window\'s close button', async () => {
    const app = await App.launch();
    const configId = await openSettings(app, await app.xWindow());
    const { headerBar } = await settingsChrome(configId);
    // The close button at the right end of the header bar.
    const corner = { x: headerBar.x + headerBar.width - 40, y: headerBar.y, width: 40, height: headerBar.height };
    // (The window's edge stays: the icon's ink is what comes and goes.)
    const marks = async () => inkPixels(corner);
    const shown = await marks();
    expect(shown).toBeGreaterThan(30);
    expect(await invokeInView(app, 'set_traffic_light_visibility', { visible: false })).toEqual({ ok: null });
    await waitUntil('the close button disappears', async () => (await marks()) < shown / 3);
    expect(await invokeInView(app, 'set_traffic_light_visibility', { visible: true })).toEqual({ ok: null });
    await waitUntil('the close button returns', async () => (await marks()) === shown);
  });
});

// Pixels far from the most common colour of the rectangle: an icon's ink on its background.
async function inkPixels(rect: Geometry): Promise<number> {
  const pixels = await readPixels(rect);
  const counts = new Map<string, number>();
  for (const pixel of pixels) counts.set(pixel.join(), (counts.get(pixel.join()) ?? 0) + 1);
  const background = [...counts].sort((a, b) => b[1] - a[1])[0]![0].split(',').map(Number);
  return pixels.filter((pixel) => pixel.reduce((sum, v, i) => sum + Math.abs(v - background[i]!), 0) > 150).length;
}

describe('the settings form and the keyboard', () => {
  it('starts at the switch, cycles Tab through its controls, keeps an outline on the theme options, selects no text, and applies on Enter', async () => {
    const app = await App.launch();
    const mainId = await app.xWindow();
    const configId = await openSettings(app, mainId);
    await expectFocus(app, 'strategicRoles');

    const cycle: string[] = ['strategicRoles'];
    for (let i = 0; i < 6; i++) {
      await pressKeys(configId, 'Tab');
      cycle.push(await focusMovedFrom(app, cycle.at(-1)!));
    }
    expect(cycle.slice(1)).toEqual(['themeSystem', 'resetButton', 'cancelButton', 'applyButton', 'strategicRoles', 'themeSystem']);
    await pressKeys(configId, 'shift+Tab');
    expect(await focusMovedFrom(app, 'themeSystem')).toBe('strategicRoles');
    await pressKeys(configId, 'shift+Tab');
    expect(await focusMovedFrom(app, 'strategicRoles')).toBe('applyButton');

    // Arrow keys move the choice (and its preview); the option holding the focus keeps the outline.
    await pressKeys(configId, 'shift+Tab', 'shift+Tab', 'shift+Tab');
    await expectFocus(app, 'themeSystem');
    const { page } = await settingsChrome(configId);
    let previous = 'themeSystem';
    for (const [key, focused] of [['Left', 'themeDark'], ['Left', 'themeLight'], ['Right', 'themeDark']] as const) {
      await pressKeys(configId, key);
      expect(await focusMovedFrom(app, previous)).toBe(focused);
      previous = focused;
      await waitUntil(`an outline around ${focused}`, async () => (await outlinePixels(app, page, focused)) > 40);
    }

    // Ctrl+A selects nothing the user could see: read once the page has had the key, whose
    // selection would come with it.
    await app.browser.execute(() => {
      const seen = window as unknown as { ctrlASeen: boolean };
      seen.ctrlASeen = false;
      addEventListener('keydown', (event) => (seen.ctrlASeen ||= event.ctrlKey && event.key === 'a'), { capture: true });
    });
    await pressKeys(configId, 'ctrl+a');
    await waitUntil('the page to have Ctrl+A', () => app.browser.execute(() => (window as unknown as { ctrlASeen: boolean }).ctrlASeen));
    await framesPass(app.browser, 2);
    expect(await app.browser.execute(() => getSelection()?.toString().trim() ?? '')).toBe('');

    await pressKeys(configId, 'Return');
    await waitUntil('the settings window closes', settingsGone(app));
    expect(JSON.parse(readFileSync(join(app.dataDir, 'plumora-config.json'), 'utf8'))).toEqual({
      'plumora-config': { strategicRoles: true, theme: 'dark' },
    });
  });

  it('a failed save shows its message inside the card, clear of the heading, and logs the reason', async () => {
    const app = await App.launch();
    const configId = await openSettings(app, await app.xWindow());
    // A folder where the settings file should be: the save cannot replace it.
    const file = join(app.dataDir, 'plumora-config.json');
    rmSync(file, { force: true });
    mkdirSync(file);
    await app.browser.$('#applyButton').click();
    await waitUntil('the message shows', () => app.browser.execute(() => document.querySelector('.error-message') !== null));
    const rect = async (selector: string) => {
      const [left, top, right, bottom] = await app.browser.execute((query: string) => {
        const box = document.querySelector(query)!.getBoundingClientRect();
        return [box.left, box.top, box.right, box.bottom];
      }, selector);
      return { left: left!, top: top!, right: right!, bottom: bottom!, height: bottom! - top! };
    };
    const boxes = { card: await rect('.config-section'), heading: await rect('.config-section h2'), message: await rect('.error-message') };
    // Reset wears the same red: its pixels are not the message's.
    const reset = await rect('#resetButton');
    const inReset = ([x, y]: number[]) => x! >= reset.left - 4 && x! <= reset.right + 4 && y! >= reset.top - 4 && y! <= reset.bottom + 4;
    // The message's own red pixels, on the screen. The page repaints late on a busy machine and
    // the message lasts 3 s: every try of Apply shows it anew.
    const { page } = await settingsChrome(configId);
    const red = await waitFor(
      'the message on the screen',
      async () => {
        await app.browser.execute(() => document.getElementById('applyButton')!.click());
        const pixels = await readPixels(page);
        const found = pixels
          .flatMap((pixel, i) =>
            Math.abs(pixel[0]! - 0xee) < 12 && Math.abs(pixel[1]! - 0x44) < 12 && Math.abs(pixel[2]! - 0x33) < 12
              ? [[i % page.width, Math.floor(i / page.width)]]
              : [],
          )
          .filter((point) => !inReset(point));
        return found.length > 1000 ? found : undefined;
      },
    );
    const xs = red.map(([x]) => x!);
    const ys = red.map(([, y]) => y!);
    const drawn = { left: Math.min(...xs), right: Math.max(...xs), top: Math.min(...ys), bottom: Math.max(...ys) };
    expect(drawn.left).toBeGreaterThanOrEqual(boxes.card.left);
    expect(drawn.right).toBeLessThanOrEqual(boxes.card.right);
    expect(drawn.top).toBeGreaterThanOrEqual(boxes.heading.bottom);
    expect(drawn.bottom).toBeLessThanOrEqual(boxes.card.bottom);
    // One line of text: the box is no taller than its padding and one line.
    expect(boxes.message.height).toBeLessThanOrEqual(16 + 2 * 21);
    await waitUntil('the reason is logged', async () =>
      app.consoleLines().some((line) => line.startsWith('ERROR Failed to save config:') && /directory/i.test(line)),
    );
  });
});

// Pixels of the focus colour in a ring 1 to 4 px outside the option's box.
async function outlinePixels(app: App, page: Geometry, id: string): Promise<number> {
  const box = await app.browser.execute(
    (radio: string) => document.getElementById(radio)!.closest('.radio-option')!.getBoundingClientRect().toJSON() as DOMRect,
    id,
  );
  const rect = { x: page.x + Math.floor(box.left) - 5, y: page.y + Math.floor(box.top) - 5, width: Math.ceil(box.width) + 10, height: Math.ceil(box.height) + 10 };
  const pixels = await readPixels(rect);
  let count = 0;
  pixels.forEach(([r, g, b], i) => {
    const x = (i % rect.width) - 5;
    const y = Math.floor(i / rect.width) - 5;
    const outside = x < 0 || y < 0 || x >= box.width || y >= box.height;
    // #007acc (light) or #0078d4 (dark)
    if (outside && r! < 30 && g! > 100 && g! < 140 && b! > 190) count += 1;
  });
  return count;
}
