// Entry of the main window's document (index.html): once the document is parsed, the title bar
// controller starts and the flock view boots.
import './styles.css';
import { bootstrap } from './flock/bootstrap';
import { startTitlebar } from './titlebar/start';
import { whenParsed } from './when_parsed';

whenParsed(() => {
  startTitlebar();
  void bootstrap();
});
