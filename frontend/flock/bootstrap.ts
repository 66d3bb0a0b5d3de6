// Start routine of the main document: load the settings, then build the one flock view, hand
// it the settings and wait for it to run.
import { SettingsModel } from '../settings/settings_model';
import { FlockFailure } from './flock_failure';
import { FlockSimulation } from './flock_simulation';
import { markStartup } from './startup_marks';

declare global {
  interface Window {
    flockInstance?: FlockSimulation;
  }
}

let flockInstance: FlockSimulation | null = null;

export async function bootstrap(): Promise<void> {
  try {
    const settings = new SettingsModel(() => flockInstance);
    const loading = settings.loadSettings();

    flockInstance = new FlockSimulation('.flock');
    window.flockInstance = flockInstance;
    // The GPU context is made while the host answers.
    flockInstance.prepareRenderer();
    markStartup('renderer prepared');
    await loading;
    markStartup('settings loaded');
    settings.listenForSettingsChanges();

    console.log('Applying configuration before init:', settings.currentSettings);
    flockInstance.setStrategicRolesEnabled(Boolean(settings.currentSettings.strategicRoles));
    flockInstance.applyTheme(settings.currentSettings.theme);

    await flockInstance.init();
    console.log('Flock simulation initialized with config:', settings.currentSettings);
  } catch (error) {
    // A flock that failed has said so in the window and the log already.
    if (!(error instanceof FlockFailure)) console.error('Failed to initialize flock:', error);
  }
}

// The flock's GPU resources go with the document.
window.addEventListener('beforeunload', () => flockInstance?.destroy());
