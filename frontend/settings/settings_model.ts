// The user's settings as the main view holds them: read once from the settings store at start,
// then kept up to date by the `config-changed` events of the settings window.
import { listen, Store } from '../bridge';

export interface Settings {
  strategicRoles: boolean;
  theme: string;
  // Fields the view does not know are carried along untouched.
  [field: string]: unknown;
}

export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  strategicRoles: true,
  theme: 'system',
});

export const SETTINGS_FILE = 'plumora-config.json';
export const SETTINGS_KEY = 'plumora-config';
export const SETTINGS_CHANGED_EVENT = 'config-changed';

// What a settings change acts on: the flock view.
export interface SettingsTarget {
  setStrategicRolesEnabled(enabled: boolean): void;
  applyTheme(theme: string): void;
}

// How the model reaches the host; tests give it their own.
export interface SettingsClient {
  // The stored record, or undefined when the store holds none.
  readStoredSettings(): Promise<unknown>;
  // Calls `handler` with the payload of every `config-changed` event, whoever sent it.
  onSettingsChanged(handler: (payload: unknown) => void): Promise<unknown>;
}

export const bridgeSettingsClient: SettingsClient = {
  async readStoredSettings() {
    const store = await Store.load(SETTINGS_FILE);
    return store.get<unknown>(SETTINGS_KEY);
  },
  onSettingsChanged(handler) {
    return listen<unknown>(SETTINGS_CHANGED_EVENT, (event) => handler(event.payload));
  },
};

// A record or change can only be laid over the settings when it is a plain object.
function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export class SettingsModel {
  private settings: Settings = { ...DEFAULT_SETTINGS };

  // `target` answers the flock view once it exists, else null.
  constructor(
    private readonly target: () => SettingsTarget | null,
    private readonly client: SettingsClient = bridgeSettingsClient,
  ) {}

  get currentSettings(): Settings {
    return this.settings;
  }

  // Never fails: without a stored record the defaults stay.
  async loadSettings(): Promise<void> {
    try {
      const stored = await this.client.readStoredSettings();
      if (isRecord(stored)) this.settings = { ...this.settings, ...stored };
    } catch (error) {
      console.warn('Failed to load configuration, using defaults:', error);
    }
  }

  // Starts the subscription and returns at once; without it the start-up settings stay.
  listenForSettingsChanges(): void {
    this.client
      .onSettingsChanged((payload) => this.handleSettingsChange(payload as Partial<Settings>))
      .catch((error: unknown) => console.error(error));
  }

  // Merges a (possibly partial) record and applies what changed: roles first, then the theme.
  // The main view never saves; the settings window does.
  handleSettingsChange(change: Partial<Settings>): void {
    if (!isRecord(change)) return;
    const previous = { ...this.settings };
    this.settings = { ...this.settings, ...change };
    const view = this.target();
    if (!view) return;
    if (previous.strategicRoles !== this.settings.strategicRoles) {
      view.setStrategicRolesEnabled(Boolean(this.settings.strategicRoles));
    }
    if (previous.theme !== this.settings.theme) {
      view.applyTheme(this.settings.theme);
    }
  }
}
