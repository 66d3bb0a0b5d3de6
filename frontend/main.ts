// Entry of the main window's document (index.html).
import './styles.css';

console.info('Plumora main view loaded');
