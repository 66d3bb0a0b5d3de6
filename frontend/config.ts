// Entry of the settings window's document (config.html).
import './styles.css';
