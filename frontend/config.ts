// Entry of the settings window's document (config.html).
import './styles.css';
import './settings/config.css';
import { ConfigWindow } from './settings/config_window';

function whenParsed(run: () => void): void {
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', run, { once: true });
  } else {
    run();
  }
}

whenParsed(() => {
  new ConfigWindow();
});
