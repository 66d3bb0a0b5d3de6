// Under a compositing window manager on X11 (mutter), where GTK draws its shadow around the
// frame: the main window covers its page and its border, nothing more, in the light theme and,
// once the settings window has applied it, in the dark one; its chrome turns dark with it.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { App } from '../harness/app';
import { expectFrameAtPage, meanLumaOf, type Rect, type Screen } from '../harness/desktop_frame';
import { startMutter, mutterInstalled, type CompositedDisplay } from '../harness/mutter';
import { activateAction } from '../harness/wayland';
import { waitUntil } from '../harness/wait';

// A second display and window manager: run on request (scripts/test.sh's compositor leg).
const wanted = process.env.PLUMORA_MUTTER === '1' && mutterInstalled();
if (!wanted) console.warn('compositor-frame: skipped (set PLUMORA_MUTTER=1, with mutter installed)');

describe.skipIf(!wanted)('under mutter on X11', () => {
  let desktop: CompositedDisplay;
  let empty: Screen;
  beforeAll(async () => {
    desktop = await startMutter();
    empty = await desktop.screenshot();
  });
  afterAll(() => desktop?.stop());

  it('draws no band around the frame, light and dark', async () => {
    const settings = JSON.stringify({ 'plumora-config': { strategicRoles: true, theme: 'light' } });
    const app = await App.launch({
      files: { 'plumora-config.json': settings },
      env: { DISPLAY: desktop.display, GDK_BACKEND: 'x11', WAYLAND_DISPLAY: undefined },
    });
    const mainHandle = await app.browser.getWindowHandle();
    const shoot = () => desktop.screenshot();
    const light = await expectFrameAtPage(app, shoot, empty);
    const strip = (frame: Rect) => ({ x: frame.x + 4, y: frame.y + 4, width: 140, height: 30 });
    expect(meanLumaOf(light.screen, strip(light.frame))).toBeGreaterThan(160);

    await activateAction(app, 'menu-item', 'prefs');
    await app.switchToPage('config.html');
    await app.browser.$('#applyButton:not([disabled])').waitForExist();
    await app.browser.$('label.radio-option:has(#themeDark)').click();
    await app.browser.$('#applyButton').click();
    await app.browser.switchToWindow(mainHandle);
    await waitUntil('the main window turns dark', () => app.browser.execute(() => document.body.classList.contains('dark')));
    // The page has turned dark; the compositor shows it a frame or more later.
    const darkEnough = (screen: Screen, frame: Rect) => meanLumaOf(screen, strip(frame)) < 100;
    const dark = await expectFrameAtPage(app, shoot, empty, darkEnough);
    expect(meanLumaOf(dark.screen, strip(dark.frame))).toBeLessThan(100);
  });
});
