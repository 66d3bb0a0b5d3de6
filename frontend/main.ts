// Entry of the main window's document (index.html): once the document is parsed, the title bar
// controller starts and the flock view boots.
import './styles.css';
import { bootstrap } from './flock/bootstrap';
import { startTitlebar } from './titlebar/start';

function whenParsed(run: () => void): void {
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', run, { once: true });
  } else {
    run();
  }
}

whenParsed(() => {
  startTitlebar();
  void bootstrap();
});
