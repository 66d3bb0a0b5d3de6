import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { invokeInView, recordEvents, recordedEvents } from '../harness/view_bridge';
import { isDark, steadyInk } from '../harness/ink';
import { readPixels, type Geometry } from '../harness/x11';

describe('the view bridge in the real application', () => {
  it('hides the calling window\'s buttons and brings them back', async () => {
    const app = await App.launch();
    const page = await app.browser.execute(() => ({ x: window.screenX, y: window.screenY, width: window.innerWidth }));
    // The window buttons at the top-left corner, the menu button at the top-right one.
    const strips: Geometry[] = [
      { x: page.x, y: page.y, width: 140, height: 40 },
      { x: page.x + page.width - 80, y: page.y, width: 80, height: 40 },
    ];
    const read = () => Promise.all(strips.map((strip) => readPixels(strip)));
    const setVisible = (visible: unknown) => invokeInView(app, 'set_traffic_light_visibility', { visible });

    // The title bar's own idle fade may hide the buttons at any time; the shown state is what a
    // call with `visible` true leaves. Birds fly under the strips too, so the buttons' ink is
    // what stays dark over three reads apart.
    let ink: Set<number>[] = [];
    await app.browser.waitUntil(
      async () => {
        ink = [];
        for (const strip of strips) {
          ink.push(
            await steadyInk(async () => {
              await setVisible(true);
              return readPixels(strip);
            }),
          );
        }
        return ink.every((pixels) => pixels.size > 0);
      },
      { interval: 200, timeoutMsg: 'no buttons drawn' },
    );
    // The share of the buttons' ink that is dark now, per strip.
    const inked = (pixels: number[][][]) =>
      pixels.map((strip, s) => [...ink[s]!].filter((i) => isDark(strip[i]!)).length / ink[s]!.size);

    // Applied and read back until the pixels settle (a redraw takes a moment). Showing is applied
    // again on every try, in case the title bar faded them out in between.
    const expectButtons = async (visible: boolean) => {
      await app.browser.waitUntil(
        async () => {
          if (visible) await setVisible(true);
          const share = inked(await read());
          return share.every((part) => (visible ? part >= 0.9 : part <= 0.1));
        },
        { interval: 200, timeoutMsg: `buttons not ${visible ? 'shown' : 'hidden'}` },
      );
    };

    expect(await setVisible(false)).toEqual({ ok: null });
    await expectButtons(false);
    expect(await setVisible(false)).toEqual({ ok: null });
    await expectButtons(false);
    // A refused call changes nothing.
    expect(await setVisible('no')).toEqual({
      error: 'invalid args `visible` for command `set_traffic_light_visibility`: invalid type: string "no", expected a boolean',
    });
    await expectButtons(false);
    expect(await setVisible(true)).toEqual({ ok: null });
    await expectButtons(true);
  });

  it('carries a config-changed from the settings window to the main view and refuses what views may not do', async () => {
    const app = await App.launch();
    await recordEvents(app.browser, ['config-changed']);
    expect(await invokeInView(app, 'open_config_window')).toEqual({ ok: null });
    await app.switchToPage('config.html');

    const record = { strategicRoles: false, theme: 'light', note: 'kept' };
    expect(await invokeInView(app, 'plugin:event|emit', { event: 'config-changed', payload: record })).toEqual({ ok: null });
    expect(await invokeInView(app, 'plugin:event|emit', { event: 'config changed' })).toEqual({
      error: 'Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.',
    });
    for (const [cmd, args] of [
      ['plugin:window|set_size', { value: { Logical: { width: 10, height: 10 } } }],
      ['plugin:window|set_position', { value: { Logical: { x: 0, y: 0 } } }],
      ['plugin:opener|open_url', { url: 'https://example.com/' }],
      ['plugin:webview|create_webview_window', { options: { label: 'x', url: 'https://example.com/' } }],
    ] as const) {
      expect(await invokeInView(app, cmd, args)).toEqual({ error: `Command ${cmd} not allowed by ACL` });
    }
    expect(await invokeInView(app, 'plugin:window|close', { label: 'main' })).toEqual({
      error: 'A view may close only its own window.',
    });
    expect(await invokeInView(app, 'nope')).toEqual({ error: 'Command nope not found' });

    await app.switchToPage('index.html');
    await app.browser.waitUntil(async () => (await recordedEvents(app.browser)).length > 0);
    expect(await recordedEvents(app.browser)).toContainEqual(expect.objectContaining({ event: 'config-changed', payload: record }));
    // The main view's own listener applied it to the flock.
    const flock = await app.browser.execute(() => {
      const instance = (window as unknown as { flockInstance?: { rolesEnabled: boolean; currentTheme: string } }).flockInstance;
      return instance ? { roles: instance.rolesEnabled, theme: instance.currentTheme } : null;
    });
    expect(flock).toEqual({ roles: false, theme: 'light' });
  });
});
