// Waiting for conditions rather than for fixed times: the machine may be busy.

// How long one step may take before a test gives up on it. It bounds no behaviour (a limit the
// product promises is checked where it is promised); it only has to outlast the slowest run of
// a working build. Beside a spinning core on two cores the display server waits for the CPU for
// most of its time: single steps were seen taking 30-37 s there, and some steps run several
// programs against it. A failing run pays it once per failure.
export const STEP_LIMIT_MS = 60_000;

export const pause = (ms: number): Promise<void> => new Promise((resolve) => setTimeout(resolve, ms));

// The waits of the running test: when each began, what it waited for, and how it ended, if it
// has. A failed test keeps them beside its screenshot (harness/screenshots.ts), so the artifacts
// show where its time went, up to a wait still running when the test ran out of time.
interface WaitRecord {
  began: number;
  what: string;
  ended?: { outcome: 'done' | 'timed out' | 'failed' | 'held up'; at: number };
}
export const waitLog: WaitRecord[] = [];

// The test process itself may be held up: while the application still ran in a session of its
// own, the kernel left the test process runnable without the CPU for minutes (see spawnInGroup).
// Lateness of a timer due every second, beyond a second, is counted, and the waits below do not
// count it against their limit; the log notes holds of more than 5 s, with the CPU time the
// process had meanwhile (busy, or kept waiting). It tells a stalled test process from a stalled
// application.
const TICK_MS = 1_000;
let lastTick = Date.now();
let lastCpu = process.cpuUsage();
let heldUpMs = 0;
const lateness = (now: number) => Math.max(0, now - lastTick - 2 * TICK_MS);
setInterval(() => {
  const now = Date.now();
  const cpu = process.cpuUsage(lastCpu);
  heldUpMs += lateness(now);
  if (now - lastTick > 6_000) {
    const what = `the test process itself (${Math.round((cpu.user + cpu.system) / 1000)} ms of CPU meanwhile)`;
    waitLog.push({ began: lastTick, what, ended: { outcome: 'held up', at: now } });
  }
  lastTick = now;
  lastCpu = process.cpuUsage();
}, TICK_MS).unref();

// How long the test process has been held up so far, the hold going on now included.
const heldUp = (): number => heldUpMs + lateness(Date.now());

// A limit `ms` from now that does not count holds of the test process: whether it has passed.
export function deadline(ms: number): () => boolean {
  const end = Date.now() + ms;
  const heldBefore = heldUp();
  return () => Date.now() > end + heldUp() - heldBefore;
}

export function waitLogText(): string {
  return waitLog
    .map(({ began, what, ended }) => {
      const outcome = ended ? `${ended.at - began} ms, ${ended.outcome}` : `still waiting after ${Date.now() - began} ms`;
      return `${new Date(began).toISOString()} ${what}: ${outcome}\n`;
    })
    .join('');
}

// Polls `probe` until it answers a value (anything but undefined) and answers that value.
export async function waitFor<T>(
  what: string,
  probe: () => T | undefined | Promise<T | undefined>,
  timeoutMs = STEP_LIMIT_MS,
): Promise<T> {
  const record: WaitRecord = { began: Date.now(), what };
  waitLog.push(record);
  const log = (outcome: 'done' | 'timed out' | 'failed') => (record.ended = { outcome, at: Date.now() });
  const passed = deadline(timeoutMs);
  for (;;) {
    let value: T | undefined;
    try {
      value = await probe();
    } catch (error) {
      log('failed');
      throw error;
    }
    if (value !== undefined) {
      log('done');
      return value;
    }
    if (passed()) {
      log('timed out');
      throw new Error(`timed out waiting for ${what}`);
    }
    await pause(100);
  }
}

// Polls `probe` until it answers true.
export async function waitUntil(what: string, probe: () => boolean | Promise<boolean>, timeoutMs = STEP_LIMIT_MS): Promise<void> {
  await waitFor(what, async () => ((await probe()) ? true : undefined), timeoutMs);
}

// Resolves once the page in `browser` has drawn `frames` more animation frames. For a negative
// check: what a page was asked before it drew them has been taken up by then, and a page that
// had been replaced, reloaded or frozen meanwhile would not answer from the same document
// (`marker` is a property the caller set on its window: it must still be there).
export async function framesPass(browser: WebdriverIO.Browser, frames = 30, marker?: string): Promise<void> {
  const same = await browser.executeAsync(
    (count: number, name: string | null, done: (same: boolean) => void) => {
      let left = count;
      const tick = () => (--left <= 0 ? done(name === null || (window as any)[name] === true) : requestAnimationFrame(tick));
      requestAnimationFrame(tick);
    },
    frames,
    marker ?? null,
  );
  if (!same) throw new Error(`the page lost its marker ${marker} while drawing ${frames} frames`);
}
