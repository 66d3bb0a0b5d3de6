// Entry of the settings window's document (config.html).
import './styles.css';
import './settings/config.css';
import { forwardConsoleToHost } from './bridge/console_forward';
import { ConfigWindow } from './settings/config_window';
import { whenParsed } from './when_parsed';

// First, so that whatever goes wrong from here on reaches the host's log too.
forwardConsoleToHost();

whenParsed(() => {
  new ConfigWindow();
});
