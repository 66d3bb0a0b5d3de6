// The settings window's controller: shows the stored settings, previews every change in the main
// window, and on Apply stores them; Cancel or Escape takes the preview back.
import { emit, getCurrentWindow, Store } from '../bridge';
import { FormKeyboard } from './form_keyboard';
import { DEFAULT_SETTINGS, type Settings } from './settings_model';

const STORE_FILE = 'plumora-config.json';
const STORE_KEY = 'plumora-config';
const ERROR_LIFETIME_MS = 3000;
const SAVE_FAILED_TEXT = 'Failed to save configuration. Please try again.';

interface ConfigElements {
  strategicRoles: HTMLInputElement;
  themeRadios: HTMLInputElement[];
  resetButton: HTMLButtonElement;
  cancelButton: HTMLButtonElement;
  applyButton: HTMLButtonElement;
}

// A new record made of the fields of `base` overlaid by those of `over` (which win).
function merged(base: Settings, over: unknown = {}): Settings {
  // A stored value that is not a record (text, number, list) has no fields to take.
  const fields = over !== null && typeof over === 'object' && !Array.isArray(over) ? over : {};
  return { ...base, ...fields };
}

function required<T extends Element>(id: string): T {
  const element = document.getElementById(id);
  if (!element) throw new Error(`The settings document has no element #${id}.`);
  return element as unknown as T;
}

export class ConfigWindow {
  private readonly defaultConfig: Settings = { ...DEFAULT_SETTINGS };
  private originalConfig: Settings | null = null;
  private currentConfig: Settings | null = null;
  private elements: Partial<ConfigElements> = {};
  private store: Store | null = null;
  private readonly keyboard = new FormKeyboard(
    document.querySelector<HTMLElement>('.config-container') ?? document.body,
    () => void this.applyConfig(),
  );
  // Settles when the window is ready for editing; rejects when the store cannot be opened.
  readonly ready: Promise<void>;

  constructor() {
    this.ready = this.init();
  }

  async init(): Promise<void> {
    // Without the store there is nothing to edit: the form stays blank and inert.
    this.store = await Store.load(STORE_FILE);
    this.cacheElements();
    const loading = this.loadConfig();
    this.bindEvents();
    await loading;
    this.applyWindowTheme();
  }

  async loadConfig(): Promise<void> {
    try {
      const stored = await this.store!.get<unknown>(STORE_KEY);
      this.currentConfig = merged(this.defaultConfig, stored);
      this.originalConfig = merged(this.currentConfig);
    } catch (error) {
      console.error('Failed to load config:', error);
      this.currentConfig = merged(this.defaultConfig);
      this.originalConfig = merged(this.currentConfig);
    }
    this.updateForm();
    // The controls stay disabled until there is a record to edit; then the keyboard starts at
    // the first of them.
    this.setFormEnabled(true);
    this.keyboard.focusFirst();
  }

  async resetConfig(): Promise<void> {
    if (!this.currentConfig) return;
    this.currentConfig = merged(this.defaultConfig);
    this.updateForm();
    this.applyWindowTheme();
    await this.previewConfig();
  }

  async cancelConfig(): Promise<void> {
    if (!this.originalConfig) return;
    this.currentConfig = merged(this.originalConfig);
    await this.previewConfig();
    await this.emitEvent('titlebar-show', {});
    await this.closeWindow();
  }

  async applyConfig(): Promise<void> {
    if (!this.currentConfig || !this.store) return;
    try {
      await this.store.set(STORE_KEY, this.currentConfig);
      await this.store.save();
    } catch (error) {
      console.error('Failed to save config:', error);
      this.showError(SAVE_FAILED_TEXT);
      return;
    }
    await this.emitEvent('config-changed', this.currentConfig);
    await this.emitEvent('titlebar-show', {});
    await this.closeWindow();
  }

  private cacheElements(): void {
    this.elements = {
      strategicRoles: required<HTMLInputElement>('strategicRoles'),
      themeRadios: Array.from(document.querySelectorAll<HTMLInputElement>('input[name="theme"]')),
      resetButton: required<HTMLButtonElement>('resetButton'),
      cancelButton: required<HTMLButtonElement>('cancelButton'),
      applyButton: required<HTMLButtonElement>('applyButton'),
    };
  }

  private setFormEnabled(enabled: boolean): void {
    const { strategicRoles, themeRadios = [], resetButton, cancelButton, applyButton } =
      this.elements;
    for (const control of [strategicRoles, ...themeRadios, resetButton, cancelButton, applyButton]) {
      if (control) control.disabled = !enabled;
    }
  }

  private updateForm(): void {
    if (!this.currentConfig) return;
    const { strategicRoles, themeRadios = [] } = this.elements;
    if (strategicRoles) strategicRoles.checked = Boolean(this.currentConfig.strategicRoles);
    // A theme outside the three checks none of them.
    for (const radio of themeRadios) radio.checked = radio.value === this.currentConfig.theme;
  }

  // The settings window's own colours; "system" leaves them to the system preference.
  private applyWindowTheme(): void {
    const theme = this.currentConfig?.theme;
    for (const element of [document.body, document.documentElement]) {
      element.classList.remove('light', 'dark');
      if (theme === 'light' || theme === 'dark') element.classList.add(theme);
    }
  }

  private bindEvents(): void {
    const { strategicRoles, themeRadios = [], resetButton, cancelButton, applyButton } =
      this.elements;
    strategicRoles?.addEventListener('change', () => {
      if (!this.currentConfig) return;
      this.currentConfig.strategicRoles = strategicRoles.checked;
      void this.previewConfig();
    });
    for (const radio of themeRadios) {
      radio.addEventListener('change', () => {
        if (!this.currentConfig || !radio.checked) return;
        this.currentConfig.theme = radio.value;
        this.applyWindowTheme();
        void this.previewConfig();
      });
    }
    resetButton?.addEventListener('click', () => void this.resetConfig());
    cancelButton?.addEventListener('click', () => void this.cancelConfig());
    applyButton?.addEventListener('click', () => void this.applyConfig());
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') void this.cancelConfig();
    });
    this.keyboard.bind();
    // However the window closes (its close button included), the main title bar comes back.
    window.addEventListener('unload', () => void this.emitEvent('titlebar-show', {}));
  }

  private async previewConfig(): Promise<void> {
    try {
      await emit('config-changed', this.currentConfig);
    } catch (error) {
      console.error('Failed to apply config immediately:', error);
    }
  }

  private async emitEvent(name: string, payload: unknown = {}): Promise<void> {
    try {
      await emit(name, payload);
    } catch (error) {
      console.warn(`Failed to emit event "${name}":`, error);
    }
  }

  private async closeWindow(): Promise<void> {
    try {
      await getCurrentWindow().close();
      return;
    } catch (error) {
      console.warn('Failed to close current config window via webviewWindow:', error);
    }
    try {
      window.close();
    } catch (error) {
      console.warn('Fallback window.close() failed:', error);
    }
  }

  // The message shows inside the settings card, below its heading.
  private showError(message: string): void {
    document.querySelector('.error-message')?.remove();
    const note = document.createElement('div');
    note.className = 'error-message';
    note.setAttribute('role', 'alert');
    note.textContent = message;
    (document.querySelector('.config-section') ?? document.body).appendChild(note);
    // Only this message goes: a newer one has already replaced it and runs its own 3 s.
    setTimeout(() => {
      if (note.isConnected) note.remove();
    }, ERROR_LIFETIME_MS);
  }
}
