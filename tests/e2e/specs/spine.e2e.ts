import { describe, expect, it } from 'vitest';
import { App } from '../harness/app';

describe('the application spine', () => {
  it('starts with a main window showing index.html from the app scheme', async () => {
    const app = await App.launch();
    const page = await app.browser.execute(() => ({
      href: location.href,
      title: document.title,
      width: window.innerWidth,
      height: window.innerHeight,
    }));
    expect(page).toEqual({ href: 'plumora://app/index.html', title: 'Plumora', width: 1024, height: 768 });
    console.log(app.consoleLines());
  });
});
