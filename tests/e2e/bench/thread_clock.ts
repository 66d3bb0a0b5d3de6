// CPU time per thread of the application's web process, read from /proc: how the benchmarks
// tell the page's work from the software rasteriser's, which wall-clock times on a busy machine
// do not.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import type { App } from '../harness/app';

// CPU time of the web process's threads, in ms: its main thread (the page), the software
// rasteriser's threads, the rest. Null where /proc does not tell.
export interface ThreadTimes {
  page: number;
  rasteriser: number;
  other: number;
}

export class ThreadClock {
  private constructor(private readonly pid: number) {}

  static of(app: App): ThreadClock | null {
    try {
      const children = execFileSync('pgrep', ['-P', String(app.pid()), 'WebKitWebProces']).toString().trim().split('\n');
      const clock = new ThreadClock(Number(children[0]));
      clock.read();
      return clock;
    } catch {
      return null;
    }
  }

  // The software rasteriser's threads at the last read: every pass, the draw and the
  // compositing wait on them.
  rasteriserThreads = 0;

  read(): ThreadTimes {
    const times: ThreadTimes = { page: 0, rasteriser: 0, other: 0 };
    this.rasteriserThreads = 0;
    for (const task of readdirSync(`/proc/${this.pid}/task`)) {
      try {
        const name = readFileSync(`/proc/${this.pid}/task/${task}/comm`, 'utf8').trim();
        const ms = Number(readFileSync(`/proc/${this.pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]) / 1e6;
        const group = task === String(this.pid) ? 'page' : name.startsWith('llvmpipe') ? 'rasteriser' : 'other';
        times[group] += ms;
        if (group === 'rasteriser') this.rasteriserThreads++;
      } catch {
        // a thread that ended meanwhile
      }
    }
    return times;
  }
}

// `after` - `before`, per unit.
export function perUnit(before: ThreadTimes, after: ThreadTimes, units: number): ThreadTimes {
  return {
    page: (after.page - before.page) / units,
    rasteriser: (after.rasteriser - before.rasteriser) / units,
    other: (after.other - before.other) / units,
  };
}
