// The user's settings as the main view holds them. (Placeholder: defaults only, until the
// settings store lands; the signatures are final.)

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

// What a settings change acts on: the flock view.
export interface SettingsTarget {
  setStrategicRolesEnabled(enabled: boolean): void;
  applyTheme(theme: string): void;
}

export class SettingsModel {
  private settings: Settings = { ...DEFAULT_SETTINGS };

  // `target` answers the flock view once it exists, else null.
  constructor(private readonly target: () => SettingsTarget | null) {}

  get currentSettings(): Settings {
    return this.settings;
  }

  async loadSettings(): Promise<void> {}

  listenForSettingsChanges(): void {}

  handleSettingsChange(change: Partial<Settings>): void {
    void change;
    void this.target;
  }
}
