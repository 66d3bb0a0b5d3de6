// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeHost } from './fake_host';
import { startTitlebar } from './start';
import type { TitlebarManager } from './titlebar_manager';

// One step of a scenario at an absolute time in milliseconds after load.
type Action =
  | `move ${number}` // pointer moves to this many CSS pixels below the top
  | 'leave' // the pointer leaves the document
  | 'enter'
  | 'focus'
  | 'blur'
  | 'hide' // the host's titlebar-hide
  | 'show' // titlebar-show
  | 'shown' // checks: bar visible
  | 'hidden'; // checks: bar hidden
type Step = [at: number, action: Action];

interface Scenario {
  name: string;
  steps: Step[];
  // Every visibility sent to the host, in order.
  sent: boolean[];
}

const FRAME = 16;

const scenarios: Scenario[] = [
  {
    name: 'an untouched window hides bar and buttons 3.5 s after load',
    steps: [
      [3499, 'shown'],
      [3500, 'hidden'],
    ],
    sent: [false],
  },
  {
    name: 'an untouched window hides even with the pointer resting on the bar',
    steps: [
      [100, 'move 10'],
      [3499, 'shown'],
      [3500, 'hidden'],
      [20000, 'hidden'],
    ],
    sent: [false],
  },
  {
    name: 'a pointer moving below the zone keeps the bar 2.5 s after the last move',
    steps: [
      [2000, 'move 300'],
      [3000, 'move 400'],
      [3000 + FRAME + 2400, 'shown'],
      [3000 + FRAME + 2500, 'hidden'],
    ],
    sent: [false],
  },
  {
    name: 'a move brings a hidden bar back and restarts the countdown',
    steps: [
      [3500, 'hidden'],
      [5000, 'move 300'],
      [5000 + FRAME, 'shown'],
      [5000 + FRAME + 2400, 'shown'],
      [5000 + FRAME + 2500, 'hidden'],
    ],
    sent: [false, true, false],
  },
  ...[10, 38, 40].map(
    (y): Scenario => ({
      name: `resting ${y} px below the top keeps the bar`,
      steps: [
        [2000, `move ${y}`],
        [60000, 'shown'],
      ],
      sent: [],
    }),
  ),
  {
    name: 'resting 41 px below the top does not',
    steps: [
      [2000, 'move 41'],
      [2000 + FRAME + 2500, 'hidden'],
    ],
    sent: [false],
  },
  {
    name: 'leaving the document starts the countdown at once',
    steps: [
      [2000, 'move 10'],
      [9000, 'leave'],
      [11499, 'shown'],
      [11500, 'hidden'],
    ],
    sent: [false],
  },
  {
    name: 'entering with the last move in the zone keeps the bar; the enter shows a hidden one',
    steps: [
      [2000, 'move 10'],
      [3000, 'leave'],
      [5500, 'hidden'],
      [6000, 'enter'],
      [6000, 'shown'],
      [30000, 'shown'],
    ],
    sent: [false, true],
  },
  {
    name: 'blur hides at once with the pointer below the zone; focus brings the bar back',
    steps: [
      [2000, 'move 300'],
      [3000, 'blur'],
      [3000, 'hidden'],
      [4000, 'focus'],
      [4000, 'shown'],
      [6499, 'shown'],
      [6500, 'hidden'],
    ],
    sent: [false, true, false],
  },
  {
    name: 'blur keeps the bar when the pointer was last in the zone',
    steps: [
      [2000, 'move 20'],
      [3000, 'blur'],
      [30000, 'shown'],
    ],
    sent: [],
  },
  {
    name: 'titlebar-hide hides at once and pointer and focus are ignored until titlebar-show',
    steps: [
      [2000, 'move 300'],
      [2500, 'hide'],
      [2500, 'hidden'],
      [3000, 'move 10'],
      [3100, 'focus'],
      [3200, 'enter'],
      [3300, 'move 300'],
      [3400, 'blur'],
      [20000, 'hidden'],
      [20000, 'show'],
      [20000, 'shown'],
      [22499, 'shown'],
      [22500, 'hidden'],
    ],
    sent: [false, true, false],
  },
  {
    name: 'titlebar-hide hides a hovered bar too; titlebar-show then keeps it while hovered',
    steps: [
      [2000, 'move 10'],
      [2500, 'hide'],
      [2500, 'hidden'],
      [3000, 'show'],
      [30000, 'shown'],
    ],
    sent: [false, true],
  },
  {
    name: 'a bar hidden before titlebar-hide stays hidden after titlebar-show until the pointer moves',
    steps: [
      [3500, 'hidden'],
      [4000, 'hide'],
      [5000, 'show'],
      [5000, 'hidden'],
      [9000, 'show'],
      [9000, 'hidden'],
      [10000, 'move 300'],
      [10000 + FRAME, 'shown'],
    ],
    sent: [false, true],
  },
  {
    name: 'a repeated titlebar-show restarts the countdown and sends nothing more',
    steps: [
      [2000, 'move 300'],
      [2500, 'hide'],
      [3000, 'show'],
      [5000, 'show'],
      [7499, 'shown'],
      [7500, 'hidden'],
    ],
    sent: [false, true, false],
  },
];

describe('TitlebarManager', () => {
  let host: FakeHost;
  let bar: HTMLElement;
  let manager: TitlebarManager;

  beforeEach(() => {
    vi.useFakeTimers({ now: 0, toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'Date'] });
    document.body.innerHTML = '<div id="titlebar"><div id="app-name">Plumora</div></div>';
    host = new FakeHost().install();
    manager = startTitlebar()!;
    bar = document.getElementById('titlebar')!;
  });

  afterEach(() => {
    manager.destroy();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  const visibilitySent = () => host.commands('set_traffic_light_visibility').map((args) => args['visible']);

  const perform = (action: Action): void => {
    if (action.startsWith('move ')) {
      document.dispatchEvent(new MouseEvent('mousemove', { clientY: Number(action.slice(5)), bubbles: true }));
      return;
    }
    switch (action) {
      case 'leave':
        document.body.dispatchEvent(new MouseEvent('mouseout', { relatedTarget: null, bubbles: true }));
        return;
      case 'enter':
        document.body.dispatchEvent(new MouseEvent('mouseover', { relatedTarget: null, bubbles: true }));
        return;
      case 'focus':
        window.dispatchEvent(new FocusEvent('focus'));
        return;
      case 'blur':
        window.dispatchEvent(new FocusEvent('blur'));
        return;
      case 'hide':
        host.emit('titlebar-hide', null);
        return;
      case 'show':
        host.emit('titlebar-show', {});
        return;
      case 'shown':
        expect(bar.classList.contains('fade-out'), `shown at ${Date.now()} ms`).toBe(false);
        return;
      case 'hidden':
        expect(bar.classList.contains('fade-out'), `hidden at ${Date.now()} ms`).toBe(true);
        return;
    }
  };

  it.each(scenarios)('$name', async ({ steps, sent }) => {
    await vi.advanceTimersByTimeAsync(0); // the host-event subscriptions complete
    for (const [at, action] of steps) {
      await vi.advanceTimersByTimeAsync(at - Date.now());
      perform(action);
    }
    await vi.advanceTimersByTimeAsync(0);
    expect(visibilitySent()).toEqual(sent);
  });

  it('publishes itself and subscribes to the two host events', async () => {
    await vi.advanceTimersByTimeAsync(0);
    expect(window.titlebarManager).toBe(manager);
    expect(host.commands('plugin:event|listen').map((args) => [args['event'], args['target']])).toEqual([
      ['titlebar-hide', { kind: 'Any' }],
      ['titlebar-show', { kind: 'Any' }],
    ]);
  });

  it('makes one update and at most one command for several moves in one frame, with the latest position', async () => {
    await vi.advanceTimersByTimeAsync(3500);
    const frames = vi.spyOn(window, 'requestAnimationFrame');
    for (const y of [500, 400, 300, 10]) perform(`move ${y}`);
    expect(frames).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(FRAME);
    expect(visibilitySent()).toEqual([false, true]);
    // The update used the last position (in the zone): no countdown runs.
    await vi.advanceTimersByTimeAsync(60000);
    expect(bar.classList.contains('fade-out')).toBe(false);
    expect(visibilitySent()).toEqual([false, true]);
  });

  it('logs a failed visibility command and keeps its own state', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    host.failing.add('set_traffic_light_visibility');
    await vi.advanceTimersByTimeAsync(3500);
    expect(bar.classList.contains('fade-out')).toBe(true);
    expect(manager.isVisible).toBe(false);
    expect(errors).toHaveBeenCalledWith(expect.any(String), 'Command set_traffic_light_visibility failed');
  });

  it('stops listening to the page, the drag region included, and drops its timers when destroyed', async () => {
    manager.destroy();
    await vi.advanceTimersByTimeAsync(3500);
    perform('move 300');
    perform('blur');
    bar.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, buttons: 1, detail: 1, screenX: 50, screenY: 10 }));
    document.body.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, screenX: 80, screenY: 10, buttons: 1 }));
    await vi.advanceTimersByTimeAsync(10000);
    // Only the two host-event subscriptions of the start were ever sent.
    expect(host.calls.map((call) => call.cmd)).toEqual(['plugin:event|listen', 'plugin:event|listen']);
    expect(bar.hasAttribute('data-drag-region')).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('startTitlebar', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('creates nothing without a title bar', () => {
    document.body.innerHTML = '<div id="app"></div>';
    const host = new FakeHost().install();
    window.titlebarManager = undefined;
    expect(startTitlebar()).toBeNull();
    expect(window.titlebarManager).toBeUndefined();
    expect(host.calls).toEqual([]);
  });

  it('logs a failed subscription; the bar then ignores the settings window', async () => {
    vi.useFakeTimers({ now: 0, toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'Date'] });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    document.body.innerHTML = '<div id="titlebar"><div id="app-name">Plumora</div></div>';
    const host = new FakeHost().install();
    host.failing.add('plugin:event|listen');
    const manager = startTitlebar()!;
    await vi.advanceTimersByTimeAsync(0);
    expect(errors).toHaveBeenCalledWith('Failed to listen for title bar events:', 'Command plugin:event|listen failed');
    host.emit('titlebar-hide');
    expect(manager.isForceHidden).toBe(false);
    manager.destroy();
  });
});
