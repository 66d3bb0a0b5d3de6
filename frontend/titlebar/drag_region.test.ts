// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DragRegion } from './drag_region';
import { FakeHost } from './fake_host';

describe('DragRegion', () => {
  let host: FakeHost;
  let bar: HTMLElement;
  let name: HTMLElement;
  let region: DragRegion;

  beforeEach(() => {
    document.body.innerHTML = '<div id="titlebar"><div id="app-name">Plumora</div></div><div id="app"></div>';
    host = new FakeHost().install();
    bar = document.getElementById('titlebar')!;
    name = document.getElementById('app-name')!;
    region = new DragRegion(bar);
  });

  afterEach(() => {
    region.destroy();
    vi.restoreAllMocks();
  });

  const press = (target: HTMLElement, init: MouseEventInit = {}) =>
    target.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 1, screenX: 50, screenY: 10, ...init }));
  const move = (screenX: number, screenY: number) =>
    document.body.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, screenX, screenY }));
  const release = (target: HTMLElement, init: MouseEventInit = {}) =>
    target.dispatchEvent(new MouseEvent('mouseup', { bubbles: true, button: 0, screenX: 50, screenY: 10, ...init }));
  const sent = () => host.calls.map((call) => call.cmd);

  it('marks the bar with an empty drag-region value', () => {
    expect(bar.getAttribute('data-drag-region')).toBe('');
  });

  it.each([
    { what: 'a primary press beside the name moves the window', target: 'bar', init: {}, drags: true },
    { what: 'a press on the name "Plumora" does not', target: 'name', init: {}, drags: false },
    { what: 'a press below the bar does not', target: 'app', init: {}, drags: false },
    { what: 'a secondary press does not', target: 'bar', init: { button: 2 }, drags: false },
  ])('$what', ({ target, init, drags }) => {
    const element = target === 'bar' ? bar : target === 'name' ? name : document.getElementById('app')!;
    press(element, init);
    expect(sent()).toEqual(drags ? ['plugin:window|start_dragging'] : []);
  });

  it('toggles the zoom on the release of a double click that did not move', () => {
    press(bar);
    press(bar, { detail: 2 });
    expect(sent()).toEqual(['plugin:window|start_dragging']);
    release(bar);
    expect(sent()).toEqual(['plugin:window|start_dragging', 'plugin:window|toggle_maximize']);
  });

  it.each([
    { what: 'moved between press and release', between: () => move(60, 10), at: {} },
    { what: 'released elsewhere', between: () => undefined, at: { screenX: 51 } },
    { what: 'moved away and back', between: () => (move(90, 30), move(50, 10)), at: {} },
  ])('does not zoom when the pointer $what', ({ between, at }) => {
    press(bar);
    press(bar, { detail: 2 });
    between();
    release(bar, at);
    expect(sent()).toEqual(['plugin:window|start_dragging']);
  });

  it('does not zoom on a double click on the name', () => {
    press(name);
    press(name, { detail: 2 });
    release(name);
    expect(sent()).toEqual([]);
  });

  it('logs a refused window operation', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    host.failing.add('plugin:window|start_dragging');
    press(bar);
    await vi.waitFor(() => expect(errors).toHaveBeenCalled());
    expect(errors).toHaveBeenCalledWith('Failed to start dragging the window:', 'Command plugin:window|start_dragging failed');
  });
});
