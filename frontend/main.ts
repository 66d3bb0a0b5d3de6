// Entry of the main window's document (index.html): once the document is parsed, the title bar
// controller starts and the flock view boots.
import './styles.css';
import { installAutomationHooks } from './automation';
import { bootstrap } from './flock/bootstrap';
import { forwardConsoleToHost } from './bridge/console_forward';
import { markStartup } from './flock/startup_marks';
import { startTitlebar } from './titlebar/start';
import { whenParsed } from './when_parsed';

markStartup('script evaluated');

// First, so that whatever goes wrong from here on reaches the host's log too.
forwardConsoleToHost();
// Known when building: the shipped bundle has neither the call nor the hooks.
if (import.meta.env.MODE === 'automation') installAutomationHooks();

whenParsed(() => {
  startTitlebar();
  void bootstrap();
});
