// Keyboard rules of the settings form: the first control has the focus once the form is live,
// Tab and Shift+Tab cycle through the form's own controls only (never out of the page, where the
// focus would land on nothing visible), and Enter applies unless a button has the focus (a
// button then acts as itself).
const CONTROLS = 'input:not([disabled]), button:not([disabled])';

// A radio group is one stop, whichever of its radios has the focus.
function sameStop(stop: HTMLElement, active: Element | null): boolean {
  if (stop === active) return true;
  return (
    stop instanceof HTMLInputElement &&
    active instanceof HTMLInputElement &&
    stop.type === 'radio' &&
    active.type === 'radio' &&
    stop.name === active.name
  );
}

export class FormKeyboard {
  constructor(
    private readonly form: HTMLElement,
    private readonly apply: () => void,
  ) {}

  // Keys go through the document; call once.
  bind(): void {
    document.addEventListener('keydown', (event) => this.handleKey(event));
  }

  focusFirst(): void {
    this.stops()[0]?.focus();
  }

  // The Tab stops in order: every enabled control, with a group of radios as one stop (its
  // checked radio, or its first when none is checked), as the engine itself orders them.
  private stops(): HTMLElement[] {
    const stops: HTMLElement[] = [];
    const groups = new Set<string>();
    const controls = this.form.querySelectorAll<HTMLInputElement | HTMLButtonElement>(CONTROLS);
    for (const control of controls) {
      if (control instanceof HTMLInputElement && control.type === 'radio') {
        if (groups.has(control.name)) continue;
        groups.add(control.name);
        const radios = Array.from(controls).filter(
          (other): other is HTMLInputElement =>
            other instanceof HTMLInputElement && other.type === 'radio' && other.name === control.name,
        );
        stops.push(radios.find((radio) => radio.checked) ?? radios[0]!);
      } else {
        stops.push(control);
      }
    }
    return stops;
  }

  private handleKey(event: KeyboardEvent): void {
    if (event.defaultPrevented || event.altKey || event.ctrlKey || event.metaKey) return;
    if (event.key === 'Tab') this.cycle(event);
    else if (event.key === 'Enter' && !event.shiftKey && !event.isComposing) this.enter(event);
  }

  private cycle(event: KeyboardEvent): void {
    const stops = this.stops();
    if (stops.length === 0) return;
    const at = stops.findIndex((stop) => sameStop(stop, document.activeElement));
    const first = stops[0]!;
    const last = stops[stops.length - 1]!;
    // Inside the cycle the engine moves the focus itself; only the ends wrap around.
    if (event.shiftKey && (at === 0 || at === -1)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (at === stops.length - 1 || at === -1)) {
      event.preventDefault();
      first.focus();
    }
  }

  private enter(event: KeyboardEvent): void {
    if (document.activeElement instanceof HTMLButtonElement) return;
    event.preventDefault();
    this.apply();
  }
}
