// When to try again something that failed: after `first`, then twice as long after each further
// failure, never longer than `longest`, and at once again after a success. Never gives up.
// The clock is the caller's: milliseconds, steps, anything that grows.
export class Backoff {
  private delay = 0;
  private nextTry = -Infinity;
  private failures = 0;

  constructor(
    private readonly first: number,
    private readonly longest: number,
  ) {}

  // Whether a try is due at `now`.
  ready(now: number): boolean {
    return now >= this.nextTry;
  }

  get failing(): boolean {
    return this.failures > 0;
  }

  // Counts a failure at `now`; true for the first of a run, which is worth a warning.
  failed(now: number): boolean {
    this.delay = this.failures === 0 ? this.first : Math.min(this.delay * 2, this.longest);
    this.failures++;
    this.nextTry = now + this.delay;
    return this.failures === 1;
  }

  succeeded(): void {
    this.failures = 0;
    this.delay = 0;
    this.nextTry = -Infinity;
  }
}
