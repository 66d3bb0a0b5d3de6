import { afterEach, describe, expect, it } from 'vitest';
import { AfterFrame } from './after_frame';

const nextTasks = () => new Promise((resolve) => setTimeout(resolve, 10));

describe('AfterFrame', () => {
  let after: AfterFrame;
  afterEach(() => after.dispose());

  it('runs work after the current task, work already waiting first, and none cancelled or disposed of', async () => {
    after = new AfterFrame();
    const ran: string[] = [];
    after.schedule(() => ran.push('first'));
    expect(ran).toEqual([]);
    await nextTasks();
    expect(ran).toEqual(['first']);

    // A second frame before the first one's task: both steps run, in order, once each.
    after.schedule(() => ran.push('second'));
    after.schedule(() => ran.push('third'));
    expect(ran).toEqual(['first', 'second']);
    await nextTasks();
    expect(ran).toEqual(['first', 'second', 'third']);

    // A stopped loop and a destroyed view take no step.
    after.schedule(() => ran.push('cancelled'));
    after.cancel();
    await nextTasks();
    after.schedule(() => ran.push('disposed'));
    after.dispose();
    await nextTasks();
    expect(ran).toEqual(['first', 'second', 'third']);
  });
});
