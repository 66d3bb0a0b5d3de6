// The settings window as the tests open it: through its keyboard shortcut, like a user.
import type { App } from './app';
import { pressKeys } from './x11';

// The settings window's X window name, as a pattern for App.xWindow.
export const CONFIG_TITLE = '^Plumora Configuration$';

// Presses Ctrl+comma in the main window, switches WebDriver to the settings page and waits until
// its form is live (the stored record has been read). Answers the settings window's X id.
export async function openSettings(app: App, mainId: string): Promise<string> {
  await pressKeys(mainId, 'ctrl+comma');
  const id = await app.xWindow(CONFIG_TITLE);
  await app.switchToPage('config.html');
  await app.browser.$('#applyButton:not([disabled])').waitForExist();
  return id;
}
