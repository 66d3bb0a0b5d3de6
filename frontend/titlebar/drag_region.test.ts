// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DragRegion } from './drag_region';
import { FakeHost } from './fake_host';

describe('DragRegion', () => {
  let host: FakeHost;
  let elements: Record<'bar' | 'name' | 'flock', HTMLElement>;
  let region: DragRegion;

  beforeEach(() => {
    document.body.innerHTML = '<div id="titlebar"><div id="app-name">Plumora</div></div><div id="app"></div>';
    host = new FakeHost().install();
    elements = {
      bar: document.getElementById('titlebar')!,
      name: document.getElementById('app-name')!,
      flock: document.getElementById('app')!,
    };
    region = new DragRegion(elements.bar);
  });

  afterEach(() => {
    region.destroy();
    vi.restoreAllMocks();
  });

  // Presses and releases at screen (50, 10) unless told otherwise.
  const press = (target: HTMLElement, init: MouseEventInit = {}) =>
    target.dispatchEvent(
      new MouseEvent('mousedown', { bubbles: true, button: 0, buttons: 1, detail: 1, screenX: 50, screenY: 10, ...init }),
    );
  const move = (screenX: number, screenY: number, buttons = 1) =>
    document.body.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, screenX, screenY, buttons }));
  const release = (target: HTMLElement, init: MouseEventInit = {}) =>
    target.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, button: 0, screenX: 50, screenY: 10, ...init }));
  const sent = () => host.calls.map((call) => call.cmd);

  it('marks the bar with an empty drag-region value', () => {
    expect(elements.bar.getAttribute('data-drag-region')).toBe('');
  });

  it.each([
    { what: 'a primary press beside the name, then a move, moves the window', on: 'bar', init: {}, drags: true },
    { what: 'a press on the name "Plumora" does not', on: 'name', init: {}, drags: false },
    { what: 'a press below the bar does not', on: 'flock', init: {}, drags: false },
    { what: 'a secondary press does not', on: 'bar', init: { button: 2, buttons: 2 }, drags: false },
  ] as const)('$what', ({ on, init, drags }) => {
    press(elements[on], init);
    move(70, 30, init.buttons ?? 1);
    move(90, 50, init.buttons ?? 1);
    expect(sent()).toEqual(drags ? ['plugin:window|start_dragging'] : []);
  });

  it('waits for the pointer to travel the threshold before moving the window', () => {
    press(elements.bar);
    move(53, 7);
    expect(sent()).toEqual([]);
    move(54, 10);
    expect(sent()).toEqual(['plugin:window|start_dragging']);
  });

  it('leaves a click, and a press released outside the page, with the page', () => {
    press(elements.bar);
    release(elements.bar);
    move(90, 50, 0);
    press(elements.bar);
    move(90, 50, 0); // the button came up where the page did not see it
    expect(sent()).toEqual([]);
  });

  it('toggles the zoom on the release of a double click that did not move', () => {
    press(elements.bar);
    release(elements.bar);
    press(elements.bar, { detail: 2 });
    expect(sent()).toEqual([]);
    release(elements.bar);
    expect(sent()).toEqual(['plugin:window|toggle_maximize']);
  });

  it('toggles once for clicks that run on within the double-click time: the third and fourth count as nothing', () => {
    for (const detail of [1, 2, 3, 4]) {
      press(elements.bar, { detail });
      release(elements.bar);
    }
    expect(sent()).toEqual(['plugin:window|toggle_maximize']);
  });

  it.each([
    { what: 'moved between press and release', between: () => move(51, 10), at: {} },
    { what: 'released elsewhere', between: () => undefined, at: { screenX: 51 } },
    { what: 'moved away and back', between: () => (move(90, 30), move(50, 10)), at: {} },
  ])('neither zooms nor moves when the pointer $what', ({ between, at }) => {
    press(elements.bar);
    release(elements.bar);
    press(elements.bar, { detail: 2 });
    between();
    release(elements.bar, at);
    expect(sent()).toEqual([]);
  });

  it('does not zoom on a double click on the name', () => {
    press(elements.name);
    release(elements.name);
    press(elements.name, { detail: 2 });
    release(elements.name);
    expect(sent()).toEqual([]);
  });

  it('logs a refused window operation', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    host.failing.add('plugin:window|start_dragging');
    press(elements.bar);
    move(90, 50);
    await vi.waitFor(() => expect(errors).toHaveBeenCalled());
    expect(errors).toHaveBeenCalledWith('Failed to start dragging the window:', 'Command plugin:window|start_dragging failed');
  });
});
