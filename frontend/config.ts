// Entry of the settings window's document (config.html).
import './styles.css';
import './settings/config.css';
import { ConfigWindow } from './settings/config_window';
import { whenParsed } from './when_parsed';

whenParsed(() => {
  new ConfigWindow();
});
