import { Backoff } from './backoff';

// Keeps the frame loop to a steady interval between frames. A frame that takes longer than the
// interval shows late, and frames that alternate between two and three display refreshes
// judder more to the eye than a steady three. So when frames often come late, the interval
// grows by a refresh, a callback that comes before it is due does nothing, and now and then a
// refresh less is tried again.
//
// A refresh is what a callback that ran nothing waits for the next one: a display refresh where
// the display paces the callbacks, a few milliseconds where nothing does (a virtual display).
// Only the second and later callbacks in a row that ran nothing show it: where a timer ticks
// apart from the frames, the first callback after a frame comes when the frame is done, and the
// wait after it is only what is left of the timer's tick.

// The refresh until callbacks that ran nothing show it.
const DEFAULT_REFRESH_MS = 1000 / 60;
// Waits of the last callbacks that ran nothing, after one that ran nothing too; the refresh is
// their median.
const REFRESH_SAMPLES = 9;
// Frames judged together, and how many of them may come late before the interval grows: one in
// ten, so that a rare slow frame (a collection, a read-back) leaves the interval alone.
const WINDOW_FRAMES = 30;
const LATE_FRAMES = 3;
const LONGEST_INTERVAL_MS = 100;
// A callback this long after a frame follows a page that was hidden or throttled, not the
// frame's cost: it is not judged, so that a throttled spell leaves no long interval behind.
const PAUSE_MS = 250;
// A shorter interval is tried this long after it last failed, twice as long after each further
// failure.
const FIRST_TRY_MS = 4000;
const LONGEST_TRY_MS = 64000;

export class FramePacer {
  // Milliseconds kept from one frame run to the next; 0: every callback runs a frame.
  interval = 0;
  private refresh = DEFAULT_REFRESH_MS;
  private readonly refreshSamples: number[] = [];
  // The last callback that ran nothing, and how many in a row did since the last frame run.
  private lastSkipped = 0;
  private skippedInRow = 0;
  private lastRun = 0;
  // Runs left that are not paced.
  private unpaced = 1;
  // Whether the last frame run still waits for its first callback, which tells what it took.
  private awaitingCost = false;
  private judged = 0;
  private late = 0;
  // Whether the frames judged run at an interval being tried, a refresh below one that held.
  private trying = false;
  private readonly shorterTries = new Backoff(FIRST_TRY_MS, LONGEST_TRY_MS);

  // Whether the frame whose callback came at `timestamp` (milliseconds) is to be run.
  shouldRun(timestamp: number): boolean {
    if (this.unpaced > 0) {
      // The run at once after a restart is no display callback, so its time tells nothing of
      // the refresh or of the frame's cost; the first callback after it runs as it comes.
      this.unpaced--;
      if (this.unpaced === 0) this.ran(timestamp);
      return true;
    }
    if (this.skippedInRow >= 2) this.learnRefresh(timestamp - this.lastSkipped);
    const elapsed = timestamp - this.lastRun;
    if (this.awaitingCost) {
      this.awaitingCost = false;
      this.judge(elapsed, timestamp);
    }
    if (elapsed >= (this.refreshes() - 0.5) * this.refresh) return this.ran(timestamp);
    this.lastSkipped = timestamp;
    this.skippedInRow++;
    return false;
  }

  // After a pause, before the frame run at once: that frame and the next run, and the pause is
  // not a frame's cost.
  restart(): void {
    this.unpaced = 2;
    this.awaitingCost = false;
    this.skippedInRow = 0;
  }

  private ran(timestamp: number): true {
    this.lastRun = timestamp;
    this.skippedInRow = 0;
    this.awaitingCost = true;
    return true;
  }

  private learnRefresh(wait: number): void {
    const samples = this.refreshSamples;
    samples.push(wait);
    if (samples.length > REFRESH_SAMPLES) samples.shift();
    const sorted = [...samples].sort((a, b) => a - b);
    this.refresh = sorted[sorted.length >> 1]!;
  }

  // One frame's cost: the time from its run to the first callback after it.
  private judge(cost: number, now: number): void {
    if (cost > PAUSE_MS) return;
    this.judged++;
    const refreshes = this.refreshes();
    if (cost > (refreshes + 0.5) * this.refresh) this.late++;
    if (this.late >= LATE_FRAMES) {
      // Frames do not fit: back to the interval that held, or a refresh more, which is tried
      // shorter again after the first wait.
      if (!this.trying) this.shorterTries.succeeded();
      this.shorterTries.failed(now);
      this.interval = Math.min((refreshes + 1) * this.refresh, LONGEST_INTERVAL_MS);
      this.trying = false;
      this.newWindow();
    } else if (this.judged >= WINDOW_FRAMES) {
      if (this.trying) this.shorterTries.succeeded();
      this.trying = false;
      if (this.interval > 0 && this.shorterTries.ready(now)) {
        this.interval = Math.max(refreshes - 1, 0) * this.refresh;
        this.trying = true;
      }
      this.newWindow();
    }
  }

  // The interval in whole refreshes: frames run on refreshes, and an interval between two of
  // them (kept from a refresh learned earlier) would have them alternate between both.
  private refreshes(): number {
    return Math.round(this.interval / this.refresh);
  }

  private newWindow(): void {
    this.judged = 0;
    this.late = 0;
  }
}
