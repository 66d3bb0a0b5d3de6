import { Backoff } from './backoff';

// Keeps the frame loop on a steady cadence of display refreshes. A frame that does not fit in
// its refreshes shows one or more refreshes late, and frames that alternate between two and
// three refreshes judder more to the eye than a steady three. So when frames often take longer
// than the cadence, the loop waits for more refreshes between frames, a callback that comes
// early does nothing, and now and then one refresh less is tried again.

// A refresh until shorter intervals between callbacks show a faster display.
const DEFAULT_REFRESH_MS = 1000 / 60;
// Intervals shorter than this are not refreshes (a callback run at once, a timer).
const SHORTEST_REFRESH_MS = 4;
// Frames judged together, and how many of them may come late before the cadence grows: one in
// ten, so that a rare slow frame (a collection, a read-back) leaves the cadence alone.
const WINDOW_FRAMES = 30;
const LATE_FRAMES = 3;
const LONGEST_CADENCE = 6;
// A lower cadence is tried this long after it last failed, twice as long after each further
// failure.
const FIRST_TRY_MS = 4000;
const LONGEST_TRY_MS = 64000;

export class FramePacer {
  // Refreshes from one frame drawn to the next.
  cadence = 1;
  private refresh = DEFAULT_REFRESH_MS;
  private lastCallback = -1;
  private lastDrawn = 0;
  // Runs left that are not paced.
  private unpaced = 1;
  // Whether the last frame drawn still waits for its first callback, which tells what it took.
  private awaitingCost = false;
  private judged = 0;
  private late = 0;
  // Whether the frames judged run at a cadence being tried, one below what held.
  private trying = false;
  private readonly lowerTries = new Backoff(FIRST_TRY_MS, LONGEST_TRY_MS);

  // Whether the frame whose callback came at `timestamp` (milliseconds) is to be run.
  shouldRun(timestamp: number): boolean {
    if (this.unpaced > 0) {
      // The run at once after a restart is no display callback, so its time tells nothing of
      // the refresh or of the frame's cost; the first callback after it runs as it comes.
      this.unpaced--;
      this.lastCallback = this.unpaced === 0 ? timestamp : -1;
      if (this.unpaced === 0) this.drawn(timestamp);
      return true;
    }
    this.learnRefresh(timestamp);
    const refreshes = Math.round((timestamp - this.lastDrawn) / this.refresh);
    if (this.awaitingCost) {
      this.awaitingCost = false;
      this.judge(refreshes, timestamp);
    }
    return refreshes >= this.cadence ? this.drawn(timestamp) : false;
  }

  // After a pause, before the frame run at once: that frame and the next run, and the pause is
  // not a frame's cost.
  restart(): void {
    this.unpaced = 2;
    this.awaitingCost = false;
  }

  private drawn(timestamp: number): true {
    this.lastDrawn = timestamp;
    this.awaitingCost = true;
    return true;
  }

  private learnRefresh(timestamp: number): void {
    const interval = timestamp - this.lastCallback;
    if (this.lastCallback >= 0 && interval >= SHORTEST_REFRESH_MS && interval < this.refresh) this.refresh = interval;
    this.lastCallback = timestamp;
  }

  // One frame's cost, in refreshes up to its first callback.
  private judge(refreshes: number, now: number): void {
    this.judged++;
    if (refreshes > this.cadence) this.late++;
    if (this.late >= LATE_FRAMES) {
      // Frames do not fit: back to the cadence that held, or one more, which is tried lower
      // again after the first wait.
      if (!this.trying) this.lowerTries.succeeded();
      this.lowerTries.failed(now);
      this.cadence = Math.min(this.cadence + 1, LONGEST_CADENCE);
      this.trying = false;
      this.newWindow();
    } else if (this.judged >= WINDOW_FRAMES) {
      if (this.trying) this.lowerTries.succeeded();
      this.trying = false;
      if (this.cadence > 1 && this.lowerTries.ready(now)) {
        this.cadence--;
        this.trying = true;
      }
      this.newWindow();
    }
  }

  private newWindow(): void {
    this.judged = 0;
    this.late = 0;
  }
}
